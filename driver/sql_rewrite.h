// The rewrite the driver applies to statement text before the engine sees
// it, so that the names query tools build from the catalog answers reach
// the engine as plain table names:
// - a quoted empty catalog or a quoted backslash before a period (`"".`,
//   `"\".`: the catalog qualifier built from the identifier quote and the
//   catalog separator) is dropped;
// - a ".DAT" extension (any letter case) at the end of a table name is
//   dropped, for names written plain (`customer.dat`) or quoted
//   (`"customer.dat"`).
// A table name is the name after FROM (and after each "," of its list),
// JOIN, INTO, UPDATE, TABLE, and ON in CREATE INDEX, with an optional
// MEMORY before it. Nothing else changes: literals, comments, column
// references such as `t.dat` and every blank stay exactly as written.
#pragma once

#include <string>
#include <string_view>

namespace veldor::odbc {

std::string RewriteStatementText(std::string_view text);

}  // namespace veldor::odbc
