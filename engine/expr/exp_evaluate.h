// Evaluation of a verified tree against one record. Each call returns a new
// pool node holding the value (class enCONST, no children); the caller owns
// it. Evaluation never changes the tree and raises nothing of its own:
// division by zero gives NULL, failed conversions give zero values.
//
// NULL rules: "=" is true for two NULLs and false for one; "<>" is its
// inverse; ordering comparisons see the stored values (a NULL is zero or
// the empty string); arithmetic with a NULL gives NULL; a NULL string
// concatenates as the empty string. Strings compare with CompareStrings
// under the given language and sort.
#pragma once

#include "engine/expr/exp_token.h"
#include "engine/text/language_list.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace veldor::engine {

// Puts the column's value for `record` into the node's value and sets IsNull
// (a BLOB is loaded whole, DataSize = its length + 1).
using TExpColumnValue = bool (*)(void* context, const void* record, TExpToken& node);

struct TExpEvaluateContext {
    const void* record = nullptr;
    void* context = nullptr;
    TExpColumnValue callback = nullptr;
    TLanguageID language = 0;
    TSortID sort = 0;
};

TExpTokenPtr EvaluateExpressionToken(const TExpToken* node, const void* record, void* context,
                                     TExpColumnValue callback, TLanguageID language, TSortID sort);
TExpTokenPtr EvaluateExpressionToken(const TExpToken* node, const TExpEvaluateContext& e);

void EvaluateUnary(std::uint8_t op, const TExpToken& operand, TExpToken& result);
void EvaluateBinary(std::uint8_t op, const TExpToken& left, const TExpToken& right,
                    TExpToken& result, TLanguageID language, TSortID sort);
void EvaluateCompare(std::uint8_t op, std::uint16_t partialLength, bool noCase,
                     const TExpToken& left, const TExpToken& right, TExpToken& result,
                     TLanguageID language, TSortID sort);

// -1, 0 or 1 comparing the stored values of two operands of compatible types.
int CompareValues(const TExpToken& left, const TExpToken& right, TLanguageID language,
                  TSortID sort);
// "=" with its NULL rules.
bool EqualValues(const TExpToken& left, const TExpToken& right, TLanguageID language, TSortID sort);
// A boolean value read as a condition (NULL counts as false).
bool IsTrue(const TExpToken& node);

// Nodes kept while one tree is evaluated as a condition over many records.
// Valid only while that tree lives; the column callback must set the whole
// value, as the cursor's does.
class TExpConditionScratch {
public:
    // The node that holds `column`'s value, copied from it on first use.
    TExpToken& Column(const TExpToken* column);
    TExpToken& Result();

private:
    std::vector<std::pair<const TExpToken*, TExpTokenPtr>> columns_;
    TExpTokenPtr result_;
};

// IsTrue of EvaluateExpressionToken(node, e), taking no node from the pool
// for comparisons of columns and constants and the logic above them.
bool EvaluateCondition(const TExpToken* node, const TExpEvaluateContext& e,
                       TExpConditionScratch& scratch);

}  // namespace veldor::engine
