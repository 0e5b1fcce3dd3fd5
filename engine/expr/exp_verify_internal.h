// Pieces shared by the verification files.
#pragma once

#include "engine/expr/exp_verify.h"

#include <string>

namespace veldor::engine {

// A boolean value whose parent is none, NOT, AND or OR is used as a condition.
bool IsBooleanContext(const TExpToken* parent);
[[noreturn]] void VerifyFail(const TExpVerifyContext& v, const std::string& message);
void ConvertDateTimeOperand(const TExpVerifyContext& v, const TExpToken* target,
                            TExpToken* operand);
void VerifyFunction(const TExpVerifyContext& v, TExpToken* parent, TExpToken* node, bool transform);
void VerifyPredicate(const TExpVerifyContext& v, TExpToken* node, bool transform);

}  // namespace veldor::engine
