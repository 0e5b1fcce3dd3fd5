// Pieces shared by the evaluation files.
#pragma once

#include "engine/expr/exp_evaluate.h"

namespace veldor::engine {

void SetBooleanResult(TExpToken& result, bool value);
// NULL with zero bytes.
void SetNullResult(TExpToken& result);
void EvaluateArithmetic(std::uint8_t op, const TExpToken& left, const TExpToken& right,
                        TExpToken& result);
void EvaluateFunction(const TExpToken* node, TExpToken& result, const TExpEvaluateContext& e);
void EvaluatePredicate(const TExpToken* node, TExpToken& result, const TExpEvaluateContext& e);

}  // namespace veldor::engine
