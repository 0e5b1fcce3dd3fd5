// Every syntax message of SELECT and of the statement level, one row each:
// the text that provokes it and the whole message it raises.
#include "tests/sql/sql_test_support.h"

#include <gtest/gtest.h>

#include <string>

using namespace veldor::engine;
using namespace veldor::engine::sqltest;

namespace {

// Runs a table of faulty statements through the parser and compares the full text of the error
// each one raises. A table row becomes one parameterized test with its own statement fixture, so
// nothing carries over from one row to the next. Two cases need more than a line of SQL and stand
// apart as plain tests: the table limit, whose text is built in a loop, and a mismatch of
// parameter values, which arises when values are bound after a successful prepare. ErrorOf yields
// an empty string when the text is accepted.
struct MessageCase {
    const char* sql;
    const char* message;
};

// GoogleTest finds this operator through the argument's namespace and uses it to print the
// parameter of a failing row. Without it the struct would be shown as raw bytes, that is, two
// pointers.
std::ostream& operator<<(std::ostream& out, const MessageCase& c) {
    return out << c.sql;
}

class SqlMessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(SqlMessageTest, RaisesTheMessage) {
    TStatementFixture fixture;
    EXPECT_EQ(fixture.ErrorOf(GetParam().sql), GetParam().message);
}

// The token quoted in a message has lost its own delimiters: [r] is reported as 'r' and 'pw' as
// 'pw'. It is the token where parsing stopped, which may come later than expected: in "t b c" the
// b is accepted as a correlation name, so c is reported. The duplicate row shows that correlation
// names are compared without regard to case and quoted in the later spelling. The sort row depends
// on its language: the same sort is accepted after 'German (Standard)'.
const MessageCase kMessages[] = {
    // Statement kinds.
    {"CREATE VIEW v", "TABLE or INDEX keyword expected, instead found 'VIEW'"},
    {"ALTER INDEX i", "TABLE keyword expected, instead found 'INDEX'"},
    {"DROP VIEW v", "TABLE or INDEX keyword expected, instead found 'VIEW'"},
    {"EXPLAIN SELECT a FROM t",
     "SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, or DROP keyword expected, instead found "
     "'EXPLAIN'"},
    {"", "SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, or DROP keyword expected, instead found "
         "''"},
    // SELECT's table.
    {"SELECT a AS 5 FROM t", "Symbol or string expected after AS keyword, instead found '5'"},
    {"SELECT a FROM t AS (", "Symbol or string expected after AS keyword, instead found '('"},
    {"SELECT a AS x.( FROM t",
     "Symbol or string expected after table correlation name, instead found '('"},
    {"SELECT a INTO MEMORY 5 FROM t",
     "Result table name expected in INTO MEMORY clause, instead found '5'"},
    {"SELECT a INTO [r] FROM t", "Result table name expected in INTO clause, instead found 'r'"},
    {"SELECT a; FROM t", "FROM keyword expected, instead found ';'"},
    {"SELECT a FROM 5", "Table name expected after FROM keyword, instead found '5'"},
    {"SELECT a FROM t JOIN 5 ON a = b", "Table name expected after JOIN keyword, instead found '5'"},
    {"SELECT a FROM t JOIN u WHERE a = b", "ON keyword expected in JOIN clause, instead found 'WHERE'"},
    {"SELECT a FROM t INNER u ON a = b",
     "JOIN keyword expected after INNER keyword, instead found 'u'"},
    {"SELECT a FROM t LEFT OUTER u ON a = b",
     "JOIN keyword expected after LEFT or OUTER keyword, instead found 'u'"},
    {"SELECT a FROM t RIGHT u ON a = b",
     "JOIN keyword expected after RIGHT or OUTER keyword, instead found 'u'"},
    {"SELECT a FROM t GROUP a", "BY keyword expected after GROUP keyword, instead found 'a'"},
    {"SELECT a FROM t GROUP BY (a)",
     "Column name or column number expected in GROUP BY clause, instead found '('"},
    {"SELECT a FROM t ORDER a", "BY keyword expected after ORDER keyword, instead found 'a'"},
    {"SELECT a FROM t ORDER BY a, -1",
     "Column name or column number expected in ORDER BY clause, instead found '-'"},
    {"SELECT a FROM t WITH LOCK", "LOCKS keyword expected after WITH keyword, instead found 'LOCK'"},
    {"SELECT a FROM t ENCRYPTED 'pw'",
     "WITH keyword expected after ENCRYPTED keyword, instead found 'pw'"},
    {"SELECT a FROM t b c", "End of SELECT statement expected, instead found 'c'"},
    // Messages without a token.
    {"SELECT a FROM t FULL OUTER JOIN u ON a = b",
     "Full outer joins are currently not supported in VELDOR SQL SELECT statements"},
    {"SELECT SUM(MAX(a)) FROM t", "Aggregate functions cannot be nested"},
    {"SELECT 1 + SUM(a) FROM t", "Aggregate functions cannot be used within expressions"},
    {"SELECT a FROM t, u AS T", "Duplicate table correlation name 'T' found in source tables"},
    {"SELECT a FROM t LANGUAGE 'Klingon'",
     "Invalid language constant 'Klingon' specified after LANGUAGE keyword"},
    {"SELECT a FROM t LANGUAGE 'English (USA)' SORT 'German Phone Book Order'",
     "Invalid sort constant 'German Phone Book Order' specified after SORT keyword"},
    // Expression messages name the clause.
    {"SELECT ? FROM t", "Parameters are not allowed in source column expression"},
    {"SELECT a FROM t JOIN u ON a IN (SELECT b FROM v)",
     "Sub-select queries are not allowed in WHERE or JOIN clause"},
    {"SELECT a FROM t GROUP BY a HAVING SUM(b) > ?", "Parameters are not allowed in HAVING clause"},
    {"SELECT a FROM t WHERE SUM(b) > 1", "Aggregate functions are not allowed in WHERE or JOIN clause"},
    // Checked while parsing although execution would find them too.
    {"SELECT a FROM t ORDER BY 0", "Invalid column number '0' specified in ORDER BY clause"},
    {"SELECT a FROM t GROUP BY 70000", "Invalid column number '70000' specified in GROUP BY clause"},
    // Kinds whose statements are not read yet.
    {"INSERT INTO t VALUES (1)", "INSERT statements are not supported yet"},
    {"CREATE UNIQUE INDEX i ON t (a)", "CREATE INDEX statements are not supported yet"},
    {"DROP TABLE t", "DROP TABLE statements are not supported yet"},
};

// ValuesIn makes one test per element and GoogleTest numbers them by index, so a row inserted in
// the middle shifts the numbers of the tests after it.
INSTANTIATE_TEST_SUITE_P(Select, SqlMessageTest, ::testing::ValuesIn(kMessages));

// The limit itself is still accepted: t1 plus the 1023 names from the loop make 1024 tables. The
// names must differ, or the text would be refused for a duplicate correlation name instead.
TEST(SqlMessages, TablesBeyondTheLimitAreRefused) {
    std::string sql = "SELECT * FROM t1";
    for (int i = 2; i <= 1024; ++i) sql += ", t" + std::to_string(i);
    TStatementFixture fixture;
    EXPECT_EQ(fixture.ErrorOf(sql), "");
    // Table 1025 arrives through JOIN and not through a comma, which shows that both forms count
    // toward the same limit.
    EXPECT_EQ(fixture.ErrorOf(sql + " JOIN u ON t1.a = u.a"),
              "Maximum number of tables (1024) in FROM clause exceeded");
}

// The text has one "?" but two definitions are passed. Prepare must come first, because it
// collects the parameters that the values are bound to.
TEST(SqlMessages, MoreParameterValuesThanParametersIsAnInternalError) {
    TStatementFixture fixture;
    fixture.Prepare("SELECT a FROM t WHERE a = ?");
    std::vector<TFieldDefinition> definitions(2);
    std::vector<std::uint8_t> record(64);
    EXPECT_EQ(ErrorMessageOf([&] {
                  fixture.Statement.SetStatementParameters(definitions, record);
              }),
              "Internal parameter error");
}

}  // namespace
