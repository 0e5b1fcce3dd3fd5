// Evaluation over a fake record: NULL rules, arithmetic, dates, functions
// and predicates.
#include "engine/expr/exp_filter.h"
#include "tests/expr/exp_fake_record.h"

#include <gtest/gtest.h>

using namespace veldor::engine;
using namespace veldor::engine::exptest;

namespace {

// Evaluates expressions over records built in memory and compares the outcome with expected text.
// The EvalCase tables go through Check, which hands each text to EvaluateText together with the
// fixture's record; their rows fix the rules for NULL, arithmetic, dates, functions and
// predicates. The remaining tests first call Prepare with a record and then evaluate the tree
// themselves. They show that evaluation leaves the tree unchanged, that long strings fit, and that
// EvaluateCondition with a reused scratch agrees with EvaluateExpressionToken.
struct EvalCase {
    const char* text;
    // Spells the type as well as the value: f marks a float, bcd a packed decimal and quotes a
    // string, so 5 and 5f are different results.
    const char* expected;
};

class ExpressionEvaluation : public AnsiSettings {
protected:
    // googletest builds a new fixture for every test, so no test sees another's record. The rows
    // below rest on its values, among them Qty 5, Small -5, Price 25.5, Amount 12.34 and Name
    // Alice.
    FakeRecord record_ = StandardRecord();

    void Check(const EvalCase* cases, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            SCOPED_TRACE(cases[i].text);
            EXPECT_EQ(EvaluateText(record_, cases[i].text), cases[i].expected);
        }
    }
};

// Comparing with NULL gives true or false here, where standard SQL gives unknown. A NULL number
// compares as 0, so it is both below 1 and above -1, and a NULL string equals the empty one.
// Arithmetic passes NULL on, but joining strings gives NULL only when both sides are NULL. A NULL
// flag counts as false, so NOT makes it true.
const EvalCase kNullRules[] = {
    {"NullInt = NULL", "true"},      {"Qty = NULL", "false"},
    {"NullInt <> NULL", "false"},    {"Qty <> NULL", "true"},
    {"NullInt IS NULL", "true"},     {"Qty IS NOT NULL", "true"},
    {"NullInt < 1", "true"},         {"NullInt > -1", "true"},  // stored zero bytes
    {"NullName < 'a'", "true"},      {"NullName = ''", "true"},
    {"NullInt = NullInt", "true"},   {"NullInt = Qty", "false"},
    {"1 + NullInt", "NULL"},         {"Qty * NullInt", "NULL"},
    {"Name + NullName", "'Alice'"},  {"NullName || NullName", "NULL"},
    {"NullFlag OR Qty = 5", "true"}, {"NullFlag AND Qty = 5", "false"},
    {"NOT NullFlag", "true"},        {"-NullInt", "NULL"},
    {"NullName LIKE '%'", "false"},  {"NullName NOT LIKE 'x%'", "true"},
};

TEST_F(ExpressionEvaluation, NullRules) {
    Check(kNullRules, std::size(kNullRules));
}

// Integers wrap at 32 bits, so 65536 * 65536 = 2^32 becomes 0, and a word wraps at 16: 7 - 10 is
// 65533. Dividing integers gives a float, 7 / 2 = 3.5, and dividing by zero gives NULL instead of
// an error. A packed decimal divided by an integer keeps its scale: 12.34 / 4 = 3.085 becomes
// 3.09.
const EvalCase kArithmetic[] = {
    {"7 / 2", "3.5f"},           {"7 / 0", "NULL"},
    {"Price / 0.0", "NULL"},     {"Qty * Price", "127.5f"},
    {"Qty + Small", "0"},        {"Small * 2", "-10"},
    {"-Qty * 2 + 1", "-9"},      {"2147483647 + 1", "-2147483648"},  // 32-bit wrap
    {"65536 * 65536", "0"},      {"-(0 - 2147483647 - 1)", "-2147483648"},
    {"Units - 10", "65533"},  // word arithmetic stays a word
    {"Amount + 1", "13.34bcd"},  {"Amount * 2", "24.68bcd"},
    {"Amount / 4", "3.09bcd"},  // packed back to scale 2, rounded
    {"Amount * 0.5", "6.17f"},   {"Amount / 0", "NULL"},
    {"-Amount", "-12.34bcd"},    {"Qty > 4 AND Price < 30", "true"},
    {"Qty = 5.0", "true"},       {"Amount > 12.3", "true"},
    {"Name = 'Alice'", "true"},  {"Name > 'Al'", "true"},
    {"Name < 'alice'", "true"},  // byte order under language 0
    {"Name || '!'", "'Alice!'"}, {"Active", "true"},
    {"NOT Active", "false"},     {"Active = FALSE", "false"},
};

TEST_F(ExpressionEvaluation, Arithmetic) {
    Check(kArithmetic, std::size(kArithmetic));
}

// A number added to a date or timestamp counts days; added to a time it counts milliseconds. Two
// dates differ in days: 31 for January and 29 for February make 60. A timestamp minus a full
// timestamp text gives milliseconds as a float, 15 seconds being 15000f. In comparisons Born is
// less than Stamp although both fall on the same day.
const EvalCase kDates[] = {
    {"Born + 1", "2020-03-02"},
    {"Born - 1", "2020-02-29"},
    {"1 + Born", "2020-03-02"},
    {"Born - '2020-01-01'", "60"},
    {"Born = '2020-03-01'", "true"},
    {"Born < '2020-3-2'", "true"},
    {"At + 1000", "10:30:16"},
    {"At - '10:00:00'", "1815000"},
    {"Stamp + 1", "2020-03-02 10:30:15"},
    {"Stamp - 2", "2020-02-28 10:30:15"},
    {"Stamp - Born", "0"},
    {"Stamp - At", "0"},
    {"Stamp - '2020-03-01 10:30:00'", "15000f"},
    {"Stamp > Born", "true"},
    {"Born = Stamp", "false"},
    {"Stamp >= '2020-03-01'", "true"},
    {"NullDate + 1", "NULL"},
};

TEST_F(ExpressionEvaluation, DateArithmetic) {
    Check(kDates, std::size(kDates));
}

// An empty string result is NULL, as when SUBSTRING starts past the end or TRIM removes
// everything. OCCURS counts without overlap: aa occurs twice in aaaaa. ROUND moves halves away
// from zero, while ABS and a CAST to an integer type drop the fraction. EXTRACT of a part the type
// lacks gives 0, and so does a CAST of text that is no number to INTEGER.
const EvalCase kFunctions[] = {
    {"UPPER(Name)", "'ALICE'"},
    {"LOWER(Name)", "'alice'"},
    {"UPPER(NullName)", "NULL"},
    {"SUBSTRING(Name FROM 2 FOR 3)", "'lic'"},
    {"SUBSTRING(Name FROM 3)", "'ice'"},
    {"SUBSTRING(Name FROM 9)", "NULL"},
    {"SUBSTRING(Name FROM 5 FOR 10)", "'e'"},
    {"REPLACE('l' WITH 'LL' IN Name)", "'ALLice'"},
    {"REPLACE('A' WITH 'A' IN Name)", "'Alice'"},
    {"REPLACE('Alice' WITH '' IN Name)", "NULL"},
    {"POS('ic' IN Name)", "3"},
    {"POS('z' IN Name)", "0"},
    {"OCCURS('aa' IN 'aaaaa')", "2"},
    {"TRIM(LEADING 'x' FROM 'xxAxx')", "'Axx'"},
    {"TRIM(TRAILING 'x' FROM 'xxAxx')", "'xxA'"},
    {"TRIM(BOTH 'x' FROM 'xxAxx')", "'A'"},
    {"TRIM(BOTH 'x' FROM 'xxx')", "NULL"},
    {"ABS(-2.7)", "2"},
    {"ABS(Small)", "5"},
    {"ROUND(2.5)", "3f"},
    {"ROUND(-2.5)", "-3f"},
    {"ROUND(2.346 TO 2)", "2.35f"},
    {"ROUND(Amount TO 1)", "12.3f"},
    {"ROUND(0.0 TO 3)", "0f"},
    {"EXTRACT(YEAR FROM Born)", "2020"},
    {"EXTRACT(MONTH FROM Stamp)", "3"},
    {"EXTRACT(DAY FROM Born)", "1"},
    {"EXTRACT(DAYOFWEEK FROM Born)", "1"},  // a Sunday
    {"EXTRACT(HOUR FROM At)", "10"},
    {"EXTRACT(MINUTE FROM Stamp)", "30"},
    {"EXTRACT(SECOND FROM At)", "15"},
    {"EXTRACT(YEAR FROM At)", "0"},
    {"EXTRACT(HOUR FROM Born)", "0"},
    {"EXTRACT(DAY FROM NullDate)", "NULL"},
    {"CAST(Small AS CHAR(10))", "'-5'"},
    {"CAST(Qty AS FLOAT)", "5f"},
    {"CAST(Price AS INTEGER)", "25"},
    {"CAST(-2.7 AS SMALLINT)", "-2"},
    {"CAST('12.5' AS DECIMAL(10, 2))", "12.5bcd"},
    {"CAST(Amount AS CHAR(10))", "'12.34'"},
    {"CAST(Name AS CHAR(3))", "'Ali'"},
    {"CAST('2021-12-31' AS DATE)", "2021-12-31"},
    {"CAST(Stamp AS DATE)", "2020-03-01"},
    {"CAST(Stamp AS TIME)", "10:30:15"},
    {"CAST(Born AS TIMESTAMP)", "2020-03-01 00:00:00"},
    {"CAST('true' AS BOOLEAN)", "true"},
    {"CAST('abc' AS INTEGER)", "0"},
    {"CAST(Active AS SMALLINT)", "1"},
    {"CAST(Born AS CHAR(10))", "'2020-03-01'"},
    {"CAST(NullInt AS CHAR(5))", "NULL"},
    {"IF(Qty > 3 THEN 'yes' ELSE 'no')", "'yes'"},
    {"IF(NullFlag THEN 1 ELSE 2)", "2"},
    {"IF(Active THEN Qty ELSE NullInt)", "5"},
    {"SUM(Qty)", "5"},
    {"MAX(Price)", "25.5f"},  // aggregates pass the value; the query accumulates
    {"COUNT(Name)", "1"},
    {"COUNT(NullName)", "NULL"},
};

TEST_F(ExpressionEvaluation, Functions) {
    Check(kFunctions, std::size(kFunctions));
}

// BETWEEN includes both ends, so 5 lies between 1 and 5. IN follows the equality rule for NULL,
// which makes NullInt IN (NULL) true, and LIKE tells upper from lower case.
const EvalCase kPredicates[] = {
    {"Name LIKE 'A%'", "true"},
    {"Name LIKE 'a%'", "false"},
    {"Name LIKE '_lic_'", "true"},
    {"Name NOT LIKE 'B%'", "true"},
    {"Region IN ('S', 'N')", "true"},
    {"Region NOT IN ('S', 'N')", "false"},
    {"Qty IN (1, 2, -5)", "false"},
    {"Small IN (1, 2, -5)", "true"},
    {"NullInt IN (NULL)", "true"},
    {"Qty BETWEEN 1 AND 5", "true"},
    {"Qty BETWEEN 6 AND 9", "false"},
    {"Qty NOT BETWEEN 6 AND 9", "true"},
    {"Qty BETWEEN -1 AND +4", "false"},
    {"Born BETWEEN '2020-01-01' AND '2020-12-31'", "true"},
    {"(Qty * Price > 100 AND Name LIKE 'A%') OR Region IN ('N','S')", "true"},
};

TEST_F(ExpressionEvaluation, Predicates) {
    Check(kPredicates, std::size(kPredicates));
}

// Evaluation reads the tree only; the same tree evaluates again to the same value.
TEST_F(ExpressionEvaluation, TreeIsUnchangedAndResultsAreFresh) {
    TExpTokenPtr tree = Prepare(record_, "Qty * 2 + 1");
    TExpTokenPtr before(CopyExpressionTokens(tree.get()));
    TExpTokenPtr first =
        EvaluateExpressionToken(tree.get(), &record_, nullptr, &FakeRecord::Value, 0, 0);
    TExpTokenPtr second =
        EvaluateExpressionToken(tree.get(), &record_, nullptr, &FakeRecord::Value, 0, 0);
    EXPECT_EQ(Show(*first), "11");
    EXPECT_EQ(Show(*second), "11");
    // The result is a constant node with no left operand, a value of its own rather than part of
    // the tree.
    EXPECT_EQ(first->NodeClass, enCONST);
    EXPECT_EQ(first->Left, nullptr);
    EXPECT_TRUE(CompareExpressionTokens(tree.get(), before.get()));
}

}  // namespace

namespace {

// Declared sizes beyond a node's first buffer: the value grows with them.
TEST_F(ExpressionEvaluation, LongStringsGrowTheirBuffers) {
    const std::string a(200, 'a');
    const std::string b(200, 'b');
    FakeRecord record;
    record.String("A", 200, a.c_str()).String("B", 200, b.c_str());
    TExpTokenPtr tree = Prepare(record, "UPPER(A || B) || A");
    // Preparing already sizes the result: 200 + 200 + 200 characters and a terminator.
    EXPECT_EQ(tree->DataSize, 601u);
    TExpTokenPtr result =
        EvaluateExpressionToken(tree.get(), &record, nullptr, &FakeRecord::Value, 0, 0);
    EXPECT_EQ(std::string(result->AsCString()), std::string(200, 'A') + std::string(200, 'B') + a);
    // Characters 199 and 200 are the last of A, 201 and 202 the first of B.
    EXPECT_EQ(EvaluateText(record, "SUBSTRING(A || B FROM 199 FOR 4)"), "'aabb'");
}

}  // namespace

namespace {

FakeRecord Row(const char* name, const std::int32_t* qty, double price) {
    FakeRecord r;
    r.String("Name", 10, name);
    // Both branches declare the same column name and type, so a tree prepared on one row can be
    // evaluated over another.
    if (qty != nullptr) r.Int32("Qty", ft::kInteger, *qty);
    else r.Null("Qty", ft::kInteger, 4);
    return r.Double("Price", ft::kFloat, price);
}

// One scratch over record after record gives what the general evaluation
// gives: NULLs, strings (with the filter's partial comparisons), logic, two
// columns, and the shapes it hands on to the general evaluation.
TEST_F(ExpressionEvaluation, ConditionsInAScratchAgreeWithEvaluation) {
    const std::int32_t five = 5, seven = 7;
    std::vector<FakeRecord> rows = {Row("Alice", &five, 25.5), Row(nullptr, nullptr, 30.0),
                                    Row("bob", &seven, -1.0), Row("Al", &five, 5.0)};
    const char* const conditions[] = {
        "Qty < 6",          "Qty >= 6",       "Qty = NULL",      "Qty <> NULL",
        "Name = 'Alice'",   "Name < 'b'",     "Name LIKE 'Al%'", "Name > 'Al' AND Qty <> 5",
        "NOT (Price < 30) OR Qty = 7", "Price > Qty", "Qty * 2 > 9", "Qty IN (5, 7)",
        "NOT (Name IS NULL) AND (Price <= 5 OR Name >= 'b')"};
    for (const char* text : conditions) {
        SCOPED_TRACE(text);
        TExpTokenPtr tree = Prepare(rows[0], text);
        TExpTokenPtr filter(BuildNextFilterExpression(tree.get(), &rows[0], &FakeRecord::Value, 0,
                                                      0, false, false));
        // Each shape is checked against its own full evaluation; the original and the filter are
        // not compared with each other.
        for (const TExpToken* shape : {tree.get(), filter.get()}) {
            TExpConditionScratch scratch;
            // The second pass returns to the first row with a scratch last used on the fourth, so
            // anything wrongly carried over from another record would show.
            for (int pass = 0; pass < 2; ++pass) {
                for (FakeRecord& row : rows) {
                    const TExpEvaluateContext context{&row, nullptr, &FakeRecord::Value, 0, 0};
                    EXPECT_EQ(EvaluateCondition(shape, context, scratch),
                              IsTrue(*EvaluateExpressionToken(shape, context)));
                }
            }
        }
    }
}

}  // namespace
