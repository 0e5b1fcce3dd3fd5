// Hidden internal fields: the count columns the SQL engine appends to a
// result table for each average it computes. They come after every visible
// field, are never shown to clients and are not carried into copies.
#pragma once

#include <string_view>

namespace veldor::engine {

constexpr std::string_view kHiddenAverageCountName = "Sys__Avg__Count";

// "Sys__Avg__Count" followed by digits only, in any case.
bool IsHiddenFieldName(std::string_view name);

}  // namespace veldor::engine
