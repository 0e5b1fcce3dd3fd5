// Preparing verified trees for filtering: constant folding into a column's
// type, the string and LIKE rewrites into partial comparisons, and the
// removal of comparisons with NULL. Also the small tree queries the filter
// and query layers use.
#pragma once

#include "engine/expr/exp_evaluate.h"

namespace veldor::engine {

// Converts a constant value to the column's type into `out` (which takes the
// column's type, subtype, size and scale). True only when the conversion is
// exact: reading the result back gives the same value.
bool ConvertConstant(const TExpToken& value, const TExpToken& column, TExpToken& out);

// Evaluates a constant subtree (no record). A NULL or string result, or one
// already of the column's type, is returned as it is; otherwise it is folded
// into the column's type when that conversion is exact, and left in its own
// type when not (the comparison then runs across the two types).
TExpTokenPtr EvaluateConstant(const TExpToken* columnSide, const TExpToken* constantSide,
                              void* context, TExpColumnValue callback, TLanguageID language,
                              TSortID sort);

// A copy of a verified tree prepared for repeated evaluation as a filter.
TExpTokenPtr BuildNextFilterExpression(const TExpToken* node, void* context,
                                       TExpColumnValue callback, TLanguageID language, TSortID sort,
                                       bool caseInsensitive, bool noPartialCompare);

// Removes comparisons with the NULL constant. Returns true when the whole
// tree is dropped; `node` is then null and its nodes are back in the pool.
// An AND or OR with one side dropped is replaced by the other side.
bool StripNullComparisons(TExpToken*& node);

bool ContainsOrs(const TExpToken* node);
bool ContainsNots(const TExpToken* node);
bool ContainsFields(const TExpToken* node);
bool ContainsAggregates(const TExpToken* node);

// Checks a default, minimum or maximum text of a field of the given type
// (under the language settings in force).
bool VerifyExpression(std::string_view text, std::uint8_t type);

}  // namespace veldor::engine
