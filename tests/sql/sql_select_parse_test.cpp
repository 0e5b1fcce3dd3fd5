// What a parsed SELECT holds: result fields, sources, joins, clauses,
// result table options, and where parsing stops.
#include "engine/text/language_settings.h"
#include "tests/sql/sql_test_support.h"

#include <gtest/gtest.h>

#include <string>

using namespace veldor::engine;
using namespace veldor::engine::sqltest;

namespace {

// Prepares SELECT texts and walks the query objects and expression trees that parsing leaves in
// the statement, without executing them. Prepare returns the main query, which is also the first
// entry of the statement's query list; sub-selects follow it there and are reached from the tree
// through their IN nodes. Parameters are gathered in one list for the whole statement. As each
// test has its own fixture, state passes between prepares only inside a test, and some tests use
// that to check what a second prepare resets.
class SelectParseTest : public ::testing::Test, public TStatementFixture {};

TEST_F(SelectParseTest, DefaultsOfAPlainSelect) {
    TDataQuery& q = Prepare("SELECT a FROM t");
    EXPECT_EQ(q.StatementKind, skSelect);
    EXPECT_EQ(Statement.GetStatementType(), skSelect);
    EXPECT_FALSE(q.IsSubSelect || q.Distinct || q.HasWhere || q.HasJoins || q.HasGroupBy ||
                 q.HasHaving || q.HasOrderBy || q.WithLocks || q.InMemoryResult ||
                 q.NoJoinOptimize || q.ResultEncrypted || q.HasAverage || q.HasExpressions);
    EXPECT_EQ(q.MaxNumOfRows, -1);
    EXPECT_EQ(q.WhereExpression, nullptr);
    EXPECT_EQ(q.ResultLanguageID, 0);
    EXPECT_TRUE(q.ResultTableName.empty());
    ASSERT_EQ(q.ResultFields.size(), 1u);
    EXPECT_EQ(q.ResultFields[0]->ColumnName, "a");
    EXPECT_TRUE(q.ResultFields[0]->DefaultName);
    EXPECT_EQ(Statement.Queries.size(), 1u);
}

TEST_F(SelectParseTest, SelectListItemsAreColumnsAggregatesOrExpressions) {
    TDataQuery& q = Prepare(
        "SELECT ALL DISTINCT o.qty, COUNT(*), AVG(price) AS \"Mean\", SUM(qty * price), "
        "UPPER(name) nm, [Unit Price] AS x.[y z] FROM orders o");
    // ALL and DISTINCT may stand together, and DISTINCT then takes effect.
    EXPECT_TRUE(q.Distinct);
    ASSERT_EQ(q.ResultFields.size(), 6u);
    const TResultField& plain = *q.ResultFields[0];
    EXPECT_FALSE(plain.IsExpression);
    EXPECT_EQ(plain.TableName, "o");
    EXPECT_EQ(plain.FieldName, "qty");
    EXPECT_EQ(plain.ColumnName, "qty");
    const TResultField& count = *q.ResultFields[1];
    EXPECT_EQ(count.Calculation, rcCount);
    // An aggregate over a plain column or "*" is no expression; it keeps its operand in FieldName.
    // SUM(qty * price) below is one, and its text includes the aggregate call but not an AS name.
    EXPECT_FALSE(count.IsExpression);
    EXPECT_EQ(count.FieldName, "*");
    // Parsing leaves an aggregate without an AS name unnamed. A default such as "Count Of *" is
    // worked out separately from the calculation.
    EXPECT_EQ(count.ColumnName, "");
    const TResultField& average = *q.ResultFields[2];
    EXPECT_EQ(average.Calculation, rcAvg);
    EXPECT_EQ(average.FieldName, "price");
    EXPECT_EQ(average.ColumnName, "Mean");
    EXPECT_FALSE(average.DefaultName);
    const TResultField& sum = *q.ResultFields[3];
    EXPECT_EQ(sum.Calculation, rcSum);
    EXPECT_TRUE(sum.IsExpression);
    EXPECT_EQ(sum.ExpressionText, "SUM(qty * price)");
    const TResultField& upper = *q.ResultFields[4];
    EXPECT_TRUE(upper.IsExpression);
    EXPECT_EQ(upper.Calculation, rcNone);
    EXPECT_EQ(upper.ExpressionText, "UPPER(name)");
    EXPECT_EQ(upper.ColumnName, "nm");
    EXPECT_EQ(q.ResultFields[5]->FieldName, "Unit Price");
    // The qualifier x in front of the AS name is read and dropped.
    EXPECT_EQ(q.ResultFields[5]->ColumnName, "y z");
    EXPECT_TRUE(q.HasAverage);
    EXPECT_TRUE(q.HasExpressions);
}

TEST_F(SelectParseTest, SourceTablesAreNamedFromTheirFileNames) {
    TDataQuery& q = Prepare(
        "SELECT * FROM customers, \"/srv/other/Orders.dat\" AS o, MEMORY \"x/Scratch.DAT\" "
        "WITH LOCKS");
    ASSERT_EQ(q.SourceTables.size(), 3u);
    const TSourceTable& plain = *q.SourceTables[0];
    // A bare name is placed in the fixture's database directory, while a name with a path is split
    // after its last slash.
    EXPECT_EQ(plain.TablePath, "/data/shop/");
    EXPECT_EQ(plain.TableFileName, "customers");
    EXPECT_EQ(plain.CorrelationName, "customers");
    EXPECT_FALSE(plain.InMemory);
    const TSourceTable& pathed = *q.SourceTables[1];
    EXPECT_EQ(pathed.TablePath, "/srv/other/");
    EXPECT_EQ(pathed.TableFileName, "Orders.dat");
    EXPECT_EQ(pathed.CorrelationName, "o");
    const TSourceTable& memory = *q.SourceTables[2];
    EXPECT_TRUE(memory.InMemory);
    // For a memory table the directory part "x/" is discarded and a fixed path takes its place.
    // The file name keeps its extension, but the correlation name derived from it does not.
    EXPECT_EQ(memory.TablePath, "Memory");
    EXPECT_EQ(memory.TableFileName, "Scratch.DAT");
    EXPECT_EQ(memory.CorrelationName, "Scratch");
    EXPECT_EQ(memory.Ordinal, 3);
    // A comma list already counts as a join; no JOIN keyword is needed.
    EXPECT_TRUE(q.HasJoins);
    EXPECT_TRUE(q.WithLocks);
}

TEST_F(SelectParseTest, ATableTwiceNeedsTwoCorrelationNames) {
    EXPECT_EQ(ErrorOf("SELECT * FROM t, t"),
              "Duplicate table correlation name 't' found in source tables");
    // T is known as x here, so the clash is between the first t and the joined one. The name in
    // use counts, not the table, which is why the next two texts are accepted.
    EXPECT_EQ(ErrorOf("SELECT * FROM t, T x JOIN t ON x.a = t.a"),
              "Duplicate table correlation name 't' found in source tables");
    EXPECT_EQ(ErrorOf("SELECT * FROM t a, t b"), "");
    EXPECT_EQ(ErrorOf("SELECT * FROM t, t AS u"), "");
}

TEST_F(SelectParseTest, JoinsMarkTheirComparisonsAndRightJoinsGoFirst) {
    TDataQuery& q = Prepare(
        "SELECT * FROM a LEFT OUTER JOIN b ON a.k = b.k AND b.flag = TRUE "
        "RIGHT JOIN c ON NOT (c.k <> a.k) OR 1 = 1 WHERE a.x > 5 NOJOINOPTIMIZE");
    ASSERT_EQ(q.SourceTables.size(), 3u);
    // The right-joined table moves to the front of the source list, yet its Ordinal stays 3, its
    // place in the text. Code that needs the text order must therefore use Ordinal and not the
    // index.
    EXPECT_EQ(q.SourceTables[0]->CorrelationName, "c");
    EXPECT_EQ(q.SourceTables[0]->Ordinal, 3);
    EXPECT_EQ(q.SourceTables[1]->CorrelationName, "a");
    EXPECT_TRUE(q.HasJoins && q.HasWhere && q.NoJoinOptimize);
    // ((ON1 AND ON2) AND WHERE), the conditions in text order.
    const TExpToken* where = q.WhereExpression.get();
    ASSERT_EQ(where->Operator, eoAND);
    EXPECT_EQ(where->Right->Operator, eoGT);
    EXPECT_EQ(where->Right->JoinType, jtNone);
    const TExpToken* on1 = where->Left->Left;
    // A comparison gets the type of its join when its sides belong to different tables. The type
    // sits on the comparison node and not on the AND or OR above it.
    EXPECT_EQ(on1->Left->JoinType, jtLeftOuter);   // a.k = b.k
    EXPECT_EQ(on1->Right->JoinType, jtNone);       // b.flag = TRUE: one side only
    const TExpToken* on2 = where->Left->Right;     // NOT (...) OR 1 = 1
    // The first Left leads from OR to NOT, the second to c.k <> a.k. The mark reaches a comparison
    // beneath NOT and OR, and with an operator other than equality.
    EXPECT_EQ(on2->Left->Left->JoinType, jtRightOuter);
    EXPECT_EQ(on2->Right->JoinType, jtNone);
}

TEST_F(SelectParseTest, GroupOrderAndResultTableOptions) {
    TDataQuery& q = Prepare(
        "SELECT a, b, SUM(c) INTO MEMORY \"dir/Result\" FROM t GROUP BY 1, t.b "
        "HAVING SUM(c) > 2 ORDER BY [b] DESC, 1 ASCENDING, 'a' NOCASE "
        "LANGUAGE 'German (Standard)' SORT 'german phone book order' ENCRYPTED WITH 'secret';");
    EXPECT_TRUE(q.HasGroupBy && q.HasHaving && q.HasOrderBy && q.OrderByNoCase);
    ASSERT_EQ(q.GroupByFields.size(), 2u);
    // A number in GROUP BY or ORDER BY is stored as a column number, counted from 1, instead of a
    // field name.
    EXPECT_EQ(q.GroupByFields[0].ColumnNumber, 1);
    EXPECT_EQ(q.GroupByFields[1].TableName, "t");
    EXPECT_EQ(q.GroupByFields[1].FieldName, "b");
    ASSERT_EQ(q.OrderByFields.size(), 3u);
    EXPECT_TRUE(q.OrderByFields[0].Descending);
    EXPECT_EQ(q.OrderByFields[0].FieldName, "b");
    EXPECT_EQ(q.OrderByFields[1].ColumnNumber, 1);
    EXPECT_FALSE(q.OrderByFields[1].Descending);
    // Even a quoted string is taken as a column name in ORDER BY, not as a constant.
    EXPECT_EQ(q.OrderByFields[2].FieldName, "a");
    ASSERT_NE(q.HavingExpression, nullptr);
    EXPECT_EQ(q.HavingExpression->Operator, eoGT);
    EXPECT_TRUE(q.InMemoryResult);
    // Unlike the name of a memory source table, the result name is kept with its directory part.
    EXPECT_EQ(q.ResultTableName, "dir/Result");
    EXPECT_EQ(q.ResultLanguageID, 0x0407);
    // The sort name is matched without regard to case and has to belong to the language given
    // before it, German here.
    EXPECT_EQ(q.ResultSortID, kSortGermanPhoneBook);
    EXPECT_TRUE(q.ResultEncrypted);
    EXPECT_EQ(q.ResultPassword, "secret");
}

TEST_F(SelectParseTest, IntoTurnsOffTheLiveResultAndAnEmptyPasswordEncryptsNothing) {
    Statement.SetWantLiveResult(true);
    TDataQuery& q = Prepare("SELECT a FROM t ENCRYPTED WITH ''");
    EXPECT_TRUE(q.WantLiveResult);
    EXPECT_FALSE(q.ResultEncrypted);
    // The return value is ignored on purpose of the check: q still refers to the main query, which
    // this prepare fills anew. The wish for a live result was set once on the statement and is
    // overruled by INTO.
    Prepare("SELECT a INTO r FROM t");
    EXPECT_FALSE(q.WantLiveResult);
    EXPECT_EQ(q.ResultTableName, "r");
}

TEST_F(SelectParseTest, FullStopAfterAStatementOrAScriptPosition) {
    // One statement: only blanks may follow the ";".
    EXPECT_EQ(ErrorOf("SELECT a FROM t ;  \n"), "");
    EXPECT_EQ(ErrorOf("SELECT a FROM t; DELETE FROM t"),
              "End of SELECT statement expected, instead found 'DELETE'");
    // DELETE is not reserved at this place and is taken as the correlation name of t, so the error
    // comes one token later, at FROM.
    EXPECT_EQ(ErrorOf("SELECT a FROM t DELETE FROM t"),
              "End of SELECT statement expected, instead found 'FROM'");
    // A script: the statement ends at its ";" and the next one starts after it.
    const std::string script = "SELECT a FROM t; /* next */ SELECT b FROM u";
    // The position is an offset that the consumed length is added to; reading still starts at the
    // beginning of the given text. That is why 100 reappears in the sum below. The comment after
    // the ";" is skipped along with the blanks.
    std::size_t position = 100;
    Statement.PrepareStatement(script, position);
    EXPECT_EQ(position, 100 + script.find("SELECT b"));
    position = 0;
    Statement.PrepareStatement("SELECT a FROM t  ", position);
    // Without a ";" the statement runs to the end of the text: 15 characters plus two trailing
    // blanks.
    EXPECT_EQ(position, 17u);
    // Script mode does not make the ";" optional between statements. The u is a correlation name,
    // and the SELECT after it is refused.
    EXPECT_EQ(ErrorMessageOf([&] { Statement.PrepareStatement("SELECT a FROM t u SELECT", position); }),
              "End of SELECT statement expected, instead found 'SELECT'");
}

TEST_F(SelectParseTest, SubSelectsAreQueriesOfTheStatement) {
    TDataQuery& q = Prepare(
        "SELECT a FROM t WHERE a IN (SELECT b FROM u WHERE b NOT IN (SELECT c FROM v)) "
        "AND a = 1");
    // Queries are listed in the order in which they open: the main one, the select on u, then the
    // select on v inside it.
    ASSERT_EQ(Statement.Queries.size(), 3u);
    const TDataQuery& inner = *Statement.Queries[1];
    EXPECT_TRUE(inner.IsSubSelect);
    EXPECT_TRUE(inner.WantLiveResult);
    EXPECT_EQ(inner.SourceTables[0]->CorrelationName, "u");
    // The top node is the AND with a = 1, so the IN node is its left side. The right side of IN
    // refers to a query that the statement's list owns.
    const TExpToken* in = q.WhereExpression->Left;
    EXPECT_EQ(in->Operator, eoSUBIN);
    EXPECT_EQ(in->Right->SubQuery, &inner);
    // NOT IN has an operator of its own instead of a NOT node above the IN.
    EXPECT_EQ(inner.WhereExpression->Operator, eoNOTSUBIN);
    EXPECT_EQ(inner.WhereExpression->Right->SubQuery, Statement.Queries[2].get());
    // The clause after the sub-select keeps its own context in messages.
    EXPECT_EQ(ErrorOf("SELECT a FROM t WHERE a IN (SELECT b FROM u) AND SUM(a) > 1"),
              "Aggregate functions are not allowed in WHERE or JOIN clause");
    // A ";" cannot end a sub-select; the closing parenthesis is still expected.
    EXPECT_EQ(ErrorOf("SELECT a FROM t WHERE a IN (SELECT b FROM u; )"),
              "Expected right parentheses after IN operator, instead found ';' in WHERE or JOIN clause");
}

TEST_F(SelectParseTest, PreparingAgainStartsFromNothing) {
    Prepare("SELECT a, b FROM t WHERE a IN (SELECT c FROM u) GROUP BY a ORDER BY b");
    ASSERT_EQ(Statement.Queries.size(), 2u);
    // Set by hand, as nothing is executed here, to see that the next prepare clears it.
    Statement.MainQuery().Executed = true;
    TDataQuery& q = Prepare("SELECT x FROM v");
    EXPECT_EQ(Statement.Queries.size(), 1u);
    EXPECT_FALSE(q.Executed);
    EXPECT_EQ(q.ResultFields.size(), 1u);
    EXPECT_EQ(q.SourceTables.size(), 1u);
    EXPECT_EQ(q.SourceTables[0]->CorrelationName, "v");
    EXPECT_TRUE(q.GroupByFields.empty() && q.OrderByFields.empty());
    EXPECT_FALSE(q.HasGroupBy || q.HasOrderBy || q.HasWhere);
    // A failed parse leaves nothing half read behind for the next one.
    EXPECT_NE(ErrorOf("SELECT a FROM t WHERE a IN (SELECT c FROM u WHERE"), "");
    Prepare("SELECT y FROM w");
    EXPECT_EQ(Statement.Queries.size(), 1u);
}

// Numbers in the text are read with the session language's decimal
// separator, and the process settings are back afterwards.
TEST_F(SelectParseTest, ParsesUnderTheSessionLanguage) {
    // The language must be set before Prepare, since the text is read during that call. With a
    // decimal point, "1,5" could not be one constant.
    Directory.Language = 0x0407;  // German: decimal comma
    TDataQuery& q = Prepare("SELECT a FROM t WHERE a = 1,5");
    const TExpToken* constant = q.WhereExpression->Right;
    EXPECT_EQ(constant->DataType, ft::kFloat);
    TLanguageSettings now;
    GetLanguageSettings(now);
    // The separator is read after parsing, so a German comma left behind in the process settings
    // would show up here.
    EXPECT_EQ(now.DecimalSeparator, '.');
}

TEST_F(SelectParseTest, ParametersAreCollectedInTextOrder) {
    Prepare(
        "SELECT a FROM t JOIN u ON t.k = u.k AND u.x = ? "
        "WHERE t.y IN (SELECT z FROM v WHERE v.w = ?) AND t.q BETWEEN ? AND ?");
    ASSERT_EQ(Statement.Parameters.size(), 4u);
    const TDataQuery& main = Statement.MainQuery();
    const TDataQuery& sub = *Statement.Queries[1];
    // The path goes from the top AND to the ON condition, to its second comparison and to the
    // right side of that. A parameter entry points at the very node in the tree, so a bound value
    // is seen by the expression.
    EXPECT_EQ(Statement.Parameters[0], main.WhereExpression->Left->Right->Right);
    // The sub-select's "?" comes second because it stands before the BETWEEN in the text, although
    // it belongs to another query.
    EXPECT_EQ(Statement.Parameters[1], sub.WhereExpression->Right);
    const TExpToken* between = main.WhereExpression->Right->Right;
    EXPECT_EQ(Statement.Parameters[2], between->Right);
    // The upper bound of BETWEEN hangs on the Right of the lower bound.
    EXPECT_EQ(Statement.Parameters[3], between->Right->Right);
    for (const TExpToken* node : Statement.Parameters) EXPECT_TRUE(node->IsParameter);
}

TEST_F(SelectParseTest, ManyValuesInAListAreNoDeepTree) {
    std::string values = "0";
    // The leading 0 is a constant, which leaves 19999 parameters. If each value added a level to
    // the tree, code that walks it recursively could exhaust the call stack at this length.
    for (int i = 1; i < 20000; ++i) values += ", ?";
    Prepare("SELECT a FROM t WHERE a IN (" + values + ")");
    EXPECT_EQ(Statement.Parameters.size(), 19999u);
}

}  // namespace
