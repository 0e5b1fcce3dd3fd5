// The names result columns carry. A column named by AS keeps its name (its
// last 30 characters); others are named after their column and calculation
// ("Sum Of Qty") or, for expressions, "Expression", "Sum Of Expr", ... A name
// already taken (case-insensitive) gets "_1", "_2", ... appended, cutting the
// front of the name to stay within 30 characters. The hidden count columns
// that averages add ("Sys__Avg__Count" and a number) are taken from the
// start, so no result column can collide with one.
#pragma once

#include "engine/sql/result_field.h"
#include "engine/storage/hidden_fields.h"

#include <string>
#include <string_view>
#include <vector>

namespace veldor::engine {

// "Sys__Avg__Count" followed by digits only, in any case.
bool IsHiddenResultName(std::string_view name);

// The name a result field asks for, before it is made unique.
std::string GetResultBaseName(const TResultField& field);

class TResultNames {
public:
    // Makes `base` unique among the names given out so far and keeps it.
    std::string GetUniqueResultName(std::string_view base);
    bool IsTaken(std::string_view name) const;

private:
    std::vector<std::string> names_;
};

}  // namespace veldor::engine
