// Verification of a parsed tree: every column is resolved through the
// caller's resolver, types are checked operator by operator, result types
// and sizes are set, string constants used against dates and times are
// converted once, and boolean values used as conditions become comparisons
// with TRUE. The tree changes in place; the first error raises `errorCode`
// with `errorTable` and a message ending in " in " + context.
#pragma once

#include "engine/expr/exp_token.h"

#include <cstdint>
#include <string>

namespace veldor::engine {

// Finds the column named by the node's FieldName and TableName; on success
// fills FieldNumber, DataType, SubType, DataSize, Scale (and SourceTable).
using TExpColumnResolver = bool (*)(void* context, TExpToken& node);

struct TExpVerifyContext {
    std::uint16_t errorCode = 0;
    std::string errorTable;
    std::string context;
    void* resolverContext = nullptr;
    TExpColumnResolver resolver = nullptr;
};

void VerifyExpressionToken(std::uint16_t errorCode, const std::string& errorTable,
                           const std::string& context, TExpToken* parent, TExpToken* node,
                           void* resolverContext, TExpColumnResolver resolver,
                           bool transformBooleans);
void VerifyExpressionToken(const TExpVerifyContext& verify, TExpToken* parent, TExpToken* node,
                           bool transformBooleans);

void VerifyDataTypeToken(std::uint16_t errorCode, const std::string& errorTable,
                         const std::string& context, TExpToken* node);

// The node's value moves into a new child, and the node becomes the
// comparison child = TRUE.
void TransformBooleanExpression(TExpToken* node);

// "expression", "column", "constant" or "function", as named in messages.
const char* ExpressionKind(const TExpToken& node);

}  // namespace veldor::engine
