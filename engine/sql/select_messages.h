// The texts of SELECT's syntax errors. The prefixed ones are followed by the
// offending token's text and "'"; statement-level messages carry no clause.
#pragma once

namespace veldor::engine::sqlmsg {

// Like the other texts ending in an open quote, this needs the token and a closing quote added:
// for the token FOO it ends with "instead found 'FOO'".
constexpr const char* kCreateKindExpected = "TABLE or INDEX keyword expected, instead found '";
constexpr const char* kAlterKindExpected = "TABLE keyword expected, instead found '";
// Same wording as for CREATE, since both accept a table or an index, while ALTER accepts TABLE
// alone.
constexpr const char* kDropKindExpected = "TABLE or INDEX keyword expected, instead found '";
constexpr const char* kStatementExpected =
    "SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, or DROP keyword expected, instead found '";

constexpr const char* kNameAfterAs = "Symbol or string expected after AS keyword, instead found '";
constexpr const char* kNameAfterCorrelation =
    "Symbol or string expected after table correlation name, instead found '";
// INTO MEMORY has its own text so that the message names the clause as the user wrote it.
constexpr const char* kIntoMemoryName =
    "Result table name expected in INTO MEMORY clause, instead found '";
constexpr const char* kIntoName = "Result table name expected in INTO clause, instead found '";
constexpr const char* kFromExpected = "FROM keyword expected, instead found '";
constexpr const char* kTableAfterFrom = "Table name expected after FROM keyword, instead found '";
constexpr const char* kTableAfterJoin = "Table name expected after JOIN keyword, instead found '";
constexpr const char* kOnExpected = "ON keyword expected in JOIN clause, instead found '";
constexpr const char* kJoinAfterInner = "JOIN keyword expected after INNER keyword, instead found '";
// Serves both LEFT JOIN and LEFT OUTER JOIN, so it names either word as the one that JOIN has to
// follow.
constexpr const char* kJoinAfterLeft =
    "JOIN keyword expected after LEFT or OUTER keyword, instead found '";
constexpr const char* kJoinAfterRight =
    "JOIN keyword expected after RIGHT or OUTER keyword, instead found '";
constexpr const char* kByAfterGroup = "BY keyword expected after GROUP keyword, instead found '";
// Grouping, like ordering, accepts a column by name or by its number, and the text has to mention
// both forms.
constexpr const char* kGroupByItem =
    "Column name or column number expected in GROUP BY clause, instead found '";
constexpr const char* kByAfterOrder = "BY keyword expected after ORDER keyword, instead found '";
constexpr const char* kOrderByItem =
    "Column name or column number expected in ORDER BY clause, instead found '";
constexpr const char* kLocksAfterWith = "LOCKS keyword expected after WITH keyword, instead found '";
constexpr const char* kWithAfterEncrypted =
    "WITH keyword expected after ENCRYPTED keyword, instead found '";

// A complete sentence with no open quote, so nothing is to be appended. The same holds for the
// texts on aggregates and parameters below.
constexpr const char* kFullOuterJoin =
    "Full outer joins are currently not supported in VELDOR SQL SELECT statements";
constexpr const char* kNestedAggregates = "Aggregate functions cannot be nested";
constexpr const char* kAggregateInExpression =
    "Aggregate functions cannot be used within expressions";
// Raised while parameters are bound: when there are more definitions than parameters, when a slot
// does not fit in the record, or when a BLOB is too long or has a length but no address.
constexpr const char* kInternalParameterError = "Internal parameter error";

// Clause contexts of expression messages.
constexpr const char* kColumnContext = "source column expression";
// WHERE and JOIN conditions share one context, so a message with it cannot tell which of the two
// held the expression.
constexpr const char* kWhereContext = "WHERE or JOIN clause";
constexpr const char* kHavingContext = "HAVING clause";

}  // namespace veldor::engine::sqlmsg
