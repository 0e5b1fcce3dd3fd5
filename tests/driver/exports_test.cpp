// The driver library exports exactly the ODBC entry points and ConfigDSN.
#include "tests/support/odbc_config.h"
#include "tests/support/run_command.h"

#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

using namespace veldor::test;

namespace {

// Compares the symbols the driver library really exports with a fixed list, in both directions: a
// missing entry point fails the test, and so does a stray extra symbol. The list is a set, so its
// order has no meaning, but adding or removing an entry point in the library requires the same
// change here.
const std::set<std::string> kExpectedExports = {
    "ConfigDSN",        "SQLAllocConnect",     "SQLAllocEnv",         "SQLAllocHandle",
    "SQLAllocStmt",     "SQLBindCol",          "SQLBindParam",        "SQLBindParameter",
    "SQLBrowseConnect", "SQLBulkOperations",   "SQLCancel",           "SQLCloseCursor",
    "SQLColAttribute",  "SQLColumnPrivileges", "SQLColumns",          "SQLConnect",
    "SQLCopyDesc",      "SQLDataSources",      "SQLDescribeCol",      "SQLDescribeParam",
    "SQLDisconnect",    "SQLDriverConnect",    "SQLDrivers",          "SQLEndTran",
    "SQLError",         "SQLExecDirect",       "SQLExecute",          "SQLExtendedFetch",    "SQLFetch",
    "SQLFetchScroll",   "SQLForeignKeys",      "SQLFreeConnect",      "SQLFreeEnv",
    "SQLFreeHandle",    "SQLFreeStmt",         "SQLGetConnectAttr",   "SQLGetConnectOption",
    "SQLGetCursorName", "SQLGetData",          "SQLGetDescField",     "SQLGetDescRec",
    "SQLGetDiagField",  "SQLGetDiagRec",       "SQLGetEnvAttr",       "SQLGetInfo",
    "SQLGetStmtAttr",   "SQLGetTypeInfo",      "SQLMoreResults",      "SQLNativeSql",
    "SQLNumParams",     "SQLNumResultCols",    "SQLParamData",        "SQLParamOptions",
    "SQLPrepare",       "SQLPrimaryKeys",      "SQLProcedureColumns", "SQLProcedures",
    "SQLPutData",       "SQLRowCount",         "SQLSetConnectAttr",   "SQLSetConnectOption",
    "SQLSetCursorName", "SQLSetDescField",     "SQLSetDescRec",       "SQLSetEnvAttr",
    "SQLSetParam",      "SQLSetPos",           "SQLSetScrollOptions", "SQLSetStmtAttr",
    "SQLSetStmtOption", "SQLSpecialColumns",   "SQLStatistics",       "SQLTablePrivileges",
    "SQLTables",        "SQLTransact",
};

TEST(Exports, LibraryExportsExactlyTheEntryPoints) {
    // Defined dynamic symbols, without the version node and sanitizer hooks.
    const CommandResult nm =
        RunCommand("nm -D --defined-only '" + DriverLibraryPath() + "' | awk '{print $3}'");
    // Checked before parsing, so that command output is not mistaken for symbol names when the
    // command failed.
    ASSERT_EQ(nm.exitCode, 0) << nm.output;
    std::set<std::string> exported;
    std::istringstream lines(nm.output);
    for (std::string name; std::getline(lines, name);) {
        // With a start position of 0, rfind can match only at the beginning, so this skips names
        // that start with two underscores and keeps those that merely contain them.
        if (name.empty() || name.rfind("__", 0) == 0) continue;
        exported.insert(name);
    }
    // Whole sets are compared, so a failure prints both.
    EXPECT_EQ(exported, kExpectedExports);
}

}  // namespace
