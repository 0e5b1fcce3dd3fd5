// The language services the expression engine uses: the decimal separator
// of the settings in force, string comparison, LIKE matching and case
// mapping under a language and sort, and the date and time text routines.
#pragma once

namespace veldor::engine {

char GetExpressionDecimalSeparator();

}  // namespace veldor::engine
