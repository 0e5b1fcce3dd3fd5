// Statement states through the Driver Manager: preparing and executing,
// errors as diagnostics, re-execution, closing, column numbers and
// scrolling.
#include "tests/driver/statement_fixture.h"
#include "tests/support/run_command.h"

using namespace veldor::test;

namespace {

// Adds to the fixture the helpers for a prepared statement, its row count and its current row.
class StatementStates : public StatementTest {
protected:
    SQLRETURN Prepare(const std::string& sql) {
        return SQLPrepare(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    }

    SQLLEN Rows() {
        // ODBC uses -1 for an unknown count, so -2 shows that the driver wrote nothing.
        SQLLEN rows = -2;
        EXPECT_EQ(SQLRowCount(stmt, &rows), SQL_SUCCESS) << Diagnostic();
        return rows;
    }

    // Column I of the current row (row 1: 42, row 2: NULL).
    std::string CurrentI() {
        SQLINTEGER value = 0;
        SQLLEN indicator = 0;
        if (SQLGetData(stmt, 3, SQL_C_SLONG, &value, 0, &indicator) != SQL_SUCCESS) return "error";
        return indicator == SQL_NULL_DATA ? "NULL" : std::to_string(value);
    }

    // The name goes without an extension, as the command line tool is given it; callers put the
    // quotes around it.
    std::string TablePath(const std::string& name) { return (config.Dir().Path() / name).string(); }
};

// The prefix can stop after the SQLSTATE, as in "42S02 ", or take in the native code. Its closing
// blank keeps 11949 from matching a longer number.
struct ErrorCase {
    const char* name;
    const char* sql;
    const char* prefix;  // of "STATE native message"
};

// Engine errors reach the client with the engine's code and text, the
// SQLSTATE telling their class; the prepare fails and leaves nothing to run.
TEST_F(StatementStates, PrepareErrorsAreDiagnostics) {
    // The trailing statement is refused as a whole, so its DELETE never runs. The two bytes in the
    // last case are a Cyrillic letter in UTF-8, which the Windows-1252 table has no character for.
    const ErrorCase cases[] = {
        {"syntax", "SELEC * FROM ALLTYPES", "42000 11949 "},
        {"missing table", "SELECT * FROM NOSUCHTABLE", "42S02 "},
        {"trailing statement", "SELECT * FROM ALLTYPES; DELETE FROM ALLTYPES", "42000 11949 "},
        {"unmappable text", "SELECT * FROM ALLTYPES WHERE S = '\xD0\x98'", "22018 -1 "},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Prepare(c.sql), SQL_ERROR);
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // that the diagnostic begins with the prefix.
        EXPECT_EQ(Diagnostic().rfind(c.prefix, 0), 0u) << Diagnostic();
        // Nothing stays prepared: executing is a sequence error, not a crash.
        EXPECT_EQ(SQLExecute(stmt), SQL_ERROR);
        EXPECT_EQ(State(), "HY010");
        // Direct execution has to fail on the same text, and it leaves the statement unprepared
        // for the next case.
        EXPECT_EQ(Exec(c.sql), SQL_ERROR);
    }
}

TEST_F(StatementStates, MarkersNeedValuesAndColumnNumbersAreChecked) {
    // Preparing with a marker is fine; only executing it with no parameter bound fails.
    ASSERT_EQ(Prepare("SELECT * FROM ALLTYPES WHERE I = ?"), SQL_SUCCESS) << Diagnostic();
    EXPECT_EQ(SQLExecute(stmt), SQL_ERROR);
    EXPECT_EQ(State(), "07002");
    ASSERT_EQ(Exec("SELECT S, I FROM ALLTYPES"), SQL_SUCCESS) << Diagnostic();
    SQLSMALLINT count = 0;
    EXPECT_EQ(SQLNumResultCols(stmt, &count), SQL_SUCCESS);
    EXPECT_EQ(count, 2);
    SQLCHAR name[16] = {};
    // Column numbers start at 1. Column 0 is the bookmark column, which is refused here, and 3 is
    // one past the two selected.
    for (SQLUSMALLINT column : {0, 3}) {
        EXPECT_EQ(SQLDescribeCol(stmt, column, name, sizeof name, nullptr, nullptr, nullptr,
                                 nullptr, nullptr),
                  SQL_ERROR);
        EXPECT_EQ(State(), "07009");
        SQLLEN numeric = 0;
        EXPECT_EQ(SQLColAttribute(stmt, column, SQL_DESC_TYPE, nullptr, 0, nullptr, &numeric), SQL_ERROR);
        EXPECT_EQ(State(), "07009");
    }
    // SQLGetData needs a current row; without this fetch it would fail for that reason and not for
    // the column number.
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    char text[8] = {};
    EXPECT_EQ(SQLGetData(stmt, 3, SQL_C_CHAR, text, sizeof text, nullptr), SQL_ERROR);
    EXPECT_EQ(State(), "07009");
}

TEST_F(StatementStates, DescribesColumnsFromTheTypeMap) {
    ASSERT_EQ(Exec("SELECT S, D, TS FROM ALLTYPES"), SQL_SUCCESS) << Diagnostic();
    struct Expected {
        const char* name;
        SQLSMALLINT type;
        SQLULEN size;
        SQLSMALLINT digits;
    };
    // For D, 18 is the precision and 2 the scale. For TS, 23 is the length of "2001-02-01
    // 13:43:36.250" and 3 the digits of its fraction.
    const Expected expected[] = {{"S", SQL_VARCHAR, 20, 0},
                                 {"D", SQL_DECIMAL, 18, 2},
                                 {"TS", SQL_TYPE_TIMESTAMP, 23, 3}};
    for (SQLUSMALLINT column = 1; column <= 3; ++column) {
        SQLCHAR name[16] = {};
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        SQLSMALLINT nullable = 0;
        ASSERT_EQ(SQLDescribeCol(stmt, column, name, sizeof name, &nameLength, &type, &size,
                                 &digits, &nullable),
                  SQL_SUCCESS);
        // ODBC counts columns from 1, the array from 0.
        const Expected& e = expected[column - 1];
        EXPECT_EQ(std::string(reinterpret_cast<char*>(name)), e.name);
        EXPECT_EQ(type, e.type);
        EXPECT_EQ(size, e.size);
        EXPECT_EQ(digits, e.digits);
        EXPECT_EQ(nullable, SQL_NULLABLE);
    }
}

// Each execute runs the query again: rows another process added show up.
TEST_F(StatementStates, ExecuteRunsAgainAndCloseLetsTheTablesGo) {
    ASSERT_EQ(Prepare("SELECT I FROM NUMBERS WHERE I = 7"), SQL_SUCCESS) << Diagnostic();
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << Diagnostic();
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
    const std::string csv = (config.Dir().Path() / "more.csv").string();
    EXPECT_EQ(RunCommand("printf 'I\\n7\\n7\\n' > '" + csv + "'").exitCode, 0);
    // The open result keeps its tables: the tool cannot take them exclusively.
    EXPECT_NE(RunCommand(BuildBinDir() + "/veldor optimize '" + TablePath("NUMBERS") + "' 2>&1").exitCode, 0);
    // SQL_CLOSE drops the result but keeps the prepared text, so the executes further down need no
    // new prepare.
    EXPECT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
    // Closed, the statement is prepared again: the Driver Manager itself
    // refuses the fetch.
    EXPECT_EQ(SQLFetch(stmt), SQL_ERROR);
    EXPECT_EQ(State(), "HY010");
    // SQLCloseCursor reports an error when no cursor is open, unlike SQLFreeStmt with SQL_CLOSE.
    EXPECT_EQ(SQLCloseCursor(stmt), SQL_ERROR);
    EXPECT_EQ(State(), "24000");
    // The import runs in another process, after the close above. Its two rows turn the count of 0
    // into 2 at the next execute.
    const CommandResult imported = RunCommand(BuildBinDir() + "/veldor import '" + TablePath("NUMBERS") +
                                          "' '" + csv + "' --format csv 2>&1");
    EXPECT_EQ(imported.exitCode, 0) << imported.output;
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << Diagnostic();
    EXPECT_EQ(Rows(), 2);
    // No close comes between this execute and the one before it. It has to succeed all the same
    // and give a result that starts at its first row.
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << Diagnostic();
    EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
}

// The offset counts only for the relative and absolute moves; the other steps pass 0.
struct ScrollStep {
    SQLSMALLINT orientation;
    SQLLEN offset;
    SQLRETURN rc;
    const char* value;  // column I after the move; "" when the move failed
};

TEST_F(StatementStates, ScrollsByEveryOrientation) {
    ASSERT_EQ(Exec("SELECT * FROM ALLTYPES"), SQL_SUCCESS) << Diagnostic();
    // The steps build on one another, so none can be moved or dropped alone. Running off an end
    // leaves the cursor just outside the two rows: after ABSOLUTE 3 it stands behind row 2, so
    // RELATIVE -2 lands on row 1, and after the third NEXT a PRIOR gives row 2. ABSOLUTE -1 counts
    // from the end and is row 2.
    const ScrollStep steps[] = {
        {SQL_FETCH_PRIOR, 0, SQL_NO_DATA, ""},      {SQL_FETCH_NEXT, 0, SQL_SUCCESS, "42"},
        {SQL_FETCH_NEXT, 0, SQL_SUCCESS, "NULL"},   {SQL_FETCH_NEXT, 0, SQL_NO_DATA, ""},
        {SQL_FETCH_PRIOR, 0, SQL_SUCCESS, "NULL"},  {SQL_FETCH_RELATIVE, -1, SQL_SUCCESS, "42"},
        {SQL_FETCH_RELATIVE, 0, SQL_SUCCESS, "42"}, {SQL_FETCH_ABSOLUTE, -1, SQL_SUCCESS, "NULL"},
        {SQL_FETCH_ABSOLUTE, 3, SQL_NO_DATA, ""},   {SQL_FETCH_RELATIVE, -2, SQL_SUCCESS, "42"},
        {SQL_FETCH_ABSOLUTE, 0, SQL_NO_DATA, ""},   {SQL_FETCH_LAST, 0, SQL_SUCCESS, "NULL"},
        {SQL_FETCH_FIRST, 0, SQL_SUCCESS, "42"},
    };
    int step = 0;
    for (const ScrollStep& s : steps) {
        SCOPED_TRACE("step " + std::to_string(step++));
        EXPECT_EQ(SQLFetchScroll(stmt, s.orientation, s.offset), s.rc) << Diagnostic();
        // After SQL_NO_DATA there is no current row to read.
        if (s.rc == SQL_SUCCESS) {
            EXPECT_EQ(CurrentI(), s.value);
        }
    }
    // Bookmarks are not offered, so this orientation is refused as a fetch type out of range.
    EXPECT_EQ(SQLFetchScroll(stmt, SQL_FETCH_BOOKMARK, 0), SQL_ERROR);
    EXPECT_EQ(State(), "HY106");
}

}  // namespace
