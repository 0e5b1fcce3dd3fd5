// Verification: result types and sizes, the string-to-column and boolean
// rewrites, and every type-checking message.
#include "engine/expr/exp_type_rules.h"
#include "tests/expr/exp_fake_record.h"

#include <gtest/gtest.h>

using namespace veldor::engine;
using namespace veldor::engine::exptest;

namespace {

// Gives the tests one record to resolve column names against. GoogleTest builds a new fixture for
// each test, so a change to the record in one test cannot reach the next.
class ExpressionVerification : public AnsiSettings {
protected:
    FakeRecord record_ = StandardRecord();
};

// An expression with the type, subtype, size in bytes and number of decimals that its root node
// must have after Prepare. Only the root is checked, not the operands below it.
struct TypeCase {
    const char* text;
    std::uint8_t type;
    std::uint8_t subType;
    std::uint32_t size;
    std::uint8_t scale;
};

// String sizes count a terminating zero, so CHAR(12) gives 13 and SUBSTRING with FOR 3 gives 4,
// while BYTES(6) stays 6. Adding two small integers widens to 4 bytes, though negating one keeps
// its 2. Division gives a float even for integer operands. A date minus a date is an integer, a
// timestamp minus a timestamp a float, and a timestamp minus a date an integer again. A BCD
// operand passes on its scale of 2.
const TypeCase kTypes[] = {
    {"Qty + Small", ft::kInteger, 0, 4, 0},
    {"Small + Small", ft::kInteger, 0, 4, 0},
    {"Units - Small", ft::kWord, 0, 2, 0},
    {"Qty / 2", ft::kFloat, 0, 8, 0},
    {"Qty * Amount", ft::kBcd, 0, 8, 2},
    {"Amount + Price", ft::kFloat, 0, 8, 2},
    {"Born - Born", ft::kInteger, 0, 4, 0},
    {"Born + 1", ft::kDate, 0, 4, 0},
    {"Stamp - Stamp", ft::kFloat, 0, 8, 0},
    {"Stamp - Born", ft::kInteger, 0, 4, 0},
    {"At - At", ft::kInteger, 0, 4, 0},
    {"Name + Region", ft::kString, 0, 23, 0},
    {"Name + Notes", ft::kBlob, fst::kMemo, 28, 0},
    {"-Small", ft::kSmallInt, 0, 2, 0},
    {"Qty > 1", ft::kBoolean, 0, 2, 0},
    {"SUBSTRING(Name FROM 2 FOR 3)", ft::kString, 0, 4, 0},
    {"SUBSTRING(Name FROM 5)", ft::kString, 0, 17, 0},
    {"SUBSTRING(Name FROM 30)", ft::kString, 0, 2, 0},  // never below one character
    {"UPPER(Notes)", ft::kBlob, fst::kMemo, 8, 0},
    {"POS('a' IN Name)", ft::kInteger, 0, 4, 0},
    {"ROUND(Price)", ft::kFloat, 0, 8, 0},
    {"ABS(Amount)", ft::kInteger, 0, 4, 0},
    {"CAST(Qty AS CHAR(12))", ft::kString, 0, 13, 0},
    {"CAST(Name AS BYTES)", ft::kBytes, 0, 21, 0},
    {"CAST(Qty AS DECIMAL(10, 3))", ft::kBcd, 0, 8, 3},
    {"CAST(Name AS BYTES(6))", ft::kBytes, 0, 6, 0},
    {"CAST(Notes AS BLOB(1, 1))", ft::kBlob, fst::kMemo, 8, 0},
    {"IF(Active THEN Name ELSE NullName)", ft::kString, 0, 21, 0},
    {"SUM(Amount)", ft::kBcd, 0, 8, 2},
    {"COUNT(Name)", ft::kInteger, 0, 4, 0},
    {"EXTRACT(YEAR FROM Stamp)", ft::kInteger, 0, 4, 0},
    {"Name LIKE 'A%'", ft::kBoolean, 0, 2, 0},
};

TEST_F(ExpressionVerification, ResultTypes) {
    for (const TypeCase& c : kTypes) {
        SCOPED_TRACE(c.text);
        // Prepare takes the text as far as a verified tree, so the type fields read below are
        // final. A row that raises an error fails the test.
        TExpTokenPtr tree = Prepare(record_, c.text);
        EXPECT_EQ(tree->DataType, c.type);
        EXPECT_EQ(tree->SubType, c.subType);
        EXPECT_EQ(tree->DataSize, c.size);
        EXPECT_EQ(tree->Scale, c.scale);
    }
}

TEST_F(ExpressionVerification, StringConstantsNamingColumns) {
    // Alone against a constant the string becomes the column...
    TExpTokenPtr alone = Prepare(record_, "'Name' = 'Alice'");
    // The quoted text has turned into a field node, and FromString records that it was written as
    // a string.
    EXPECT_EQ(alone->Left->NodeClass, enFIELD);
    EXPECT_TRUE(alone->Left->FromString);
    // The other side stays a constant, so the comparison reads the column Name against the text
    // Alice.
    EXPECT_EQ(alone->Right->NodeClass, enCONST);
    // ...against another column it stays a string.
    TExpTokenPtr pair = Prepare(record_, "Region = 'Name'");
    EXPECT_EQ(pair->Right->NodeClass, enCONST);
    EXPECT_EQ(pair->Right->DataType, ft::kString);
    // Four characters plus the terminating zero.
    EXPECT_EQ(pair->Right->DataSize, 5u);
    // The value of Region is compared with the word Name itself, and they differ.
    EXPECT_EQ(EvaluateText(record_, "Region = 'Name'"), "false");
}

// A boolean column standing where a condition is needed is wrapped in a comparison with a constant
// True. The added constant is spelled True, so the dump tells it from a TRUE or FALSE written in
// the expression.
TEST_F(ExpressionVerification, BooleansUsedAsConditionsBecomeComparisons) {
    TExpTokenPtr tree = Prepare(record_, "Active AND NOT Active");
    EXPECT_EQ(Dump(tree.get()), "AND(=(Active,True),NOT(=(Active,True)))");
    // Wrapping puts a new node between the AND and the column. The column's Parent must then point
    // to that comparison; left as it was, it would still name the AND.
    EXPECT_EQ(tree->Left->Left->Parent, tree->Left);
    // A boolean that is already an operand of a comparison is not wrapped again.
    EXPECT_EQ(Dump(Prepare(record_, "Active = FALSE").get()), "=(Active,FALSE)");
    // The IF as a whole is the condition here and gets the comparison. Its first argument, also a
    // boolean column, is left as it is.
    EXPECT_EQ(Dump(Prepare(record_, "IF(Active THEN TRUE ELSE FALSE)").get()),
              "=(IF(Active,TRUE,FALSE),True)");
}

// The conversion happens in Prepare and changes the constant node itself, so evaluation finds a
// ready date value and need not read the text for each record.
TEST_F(ExpressionVerification, DateStringsAreConvertedOnce) {
    TExpTokenPtr tree = Prepare(record_, "Born < '2020-03-02'");
    EXPECT_EQ(tree->Right->DataType, ft::kDate);
    EXPECT_EQ(ReadInt32(tree->Right->Value()), Day(2020, 3, 2));
    // The items of an IN list are chained through Right. The type of the left operand must reach
    // the whole chain, not just the first item, and an item without a time of day is converted to
    // a timestamp too.
    TExpTokenPtr list = Prepare(record_, "Stamp IN ('2020-03-01 10:30:15', '2020-01-01')");
    EXPECT_EQ(list->Right->DataType, ft::kTimestamp);
    EXPECT_EQ(list->Right->Right->DataType, ft::kTimestamp);
}

struct MessageCase {
    const char* text;
    const char* message;
};

// These texts parse without error and are refused only once types and columns are known. Operands
// are named by their kind, so (Qty + 1) = UPPER(Name) reports an expression '+' and a function
// 'UPPER'. Several rows sit just beyond a limit: length 251 where 250 is the highest, 33 decimal
// places against 32, scale 5 against 4 for BCD, and 0 where counting starts at 1. A changed limit
// needs a changed row and message.
const MessageCase kMessages[] = {
    {"-Name", "Type mismatch between '-' operator and 'Name' in WHERE clause"},
    {"NOT Qty", "Type mismatch between 'NOT' operator and 'Qty' in WHERE clause"},
    {"Qty = Name", "Type mismatch between column 'Qty' and column 'Name' in WHERE clause"},
    {"Qty + 'x'", "Type mismatch between column 'Qty' and constant 'x' in WHERE clause"},
    {"(Qty + 1) = UPPER(Name)",
     "Type mismatch between expression '+' and function 'UPPER' in WHERE clause"},
    {"NULL = Qty", "Type mismatch between constant 'NULL' and column 'Qty' in WHERE clause"},
    {"Data = Data", "Type mismatch between column 'Data' and column 'Data' in WHERE clause"},
    {"Pic = 'x'", "Type mismatch between column 'Pic' and constant 'x' in WHERE clause"},
    {"Active < TRUE", "Type mismatch between column 'Active' and constant 'TRUE' in WHERE clause"},
    {"Born = 'soon'",
     "Date, time, or timestamp expression expected, instead found 'soon' in WHERE clause"},
    {"Nobody = 1",
     "Invalid column name 'Nobody' or table correlation name '' specified in WHERE clause"},
    {"T.Nobody = 1",
     "Invalid column name 'Nobody' or table correlation name 'T' specified in WHERE clause"},
    {"SUM(Name)",
     "SUM aggregate function must contain a numeric, date, time, or timestamp expression in "
     "WHERE clause"},
    {"UPPER(Qty)", "Type mismatch between UPPER function and function argument in WHERE clause"},
    {"LOWER(Qty)", "Type mismatch between LOWER function and function argument in WHERE clause"},
    {"SUBSTRING(Qty FROM 1)",
     "Expression argument of SUBSTRING function must be a string or memo in WHERE clause"},
    {"SUBSTRING(Name FROM Qty)",
     "FROM argument of SUBSTRING function must be an integer constant in WHERE clause"},
    {"SUBSTRING(Name FROM 0)",
     "FROM argument of SUBSTRING function must be an integer constant greater than 0 in WHERE "
     "clause"},
    {"SUBSTRING(Name FROM 1 FOR 'x')",
     "FOR argument of SUBSTRING function must be an integer constant in WHERE clause"},
    {"SUBSTRING(Name FROM 1 FOR 0)",
     "FOR argument of SUBSTRING function must be an integer constant greater than 0 in WHERE "
     "clause"},
    {"REPLACE('a' WITH 'b' IN Qty)",
     "IN argument of REPLACE function must be a string or memo in WHERE clause"},
    {"REPLACE(Region WITH 'b' IN Name)",
     "Search argument of REPLACE function must be a string constant in WHERE clause"},
    {"REPLACE('a' WITH Region IN Name)",
     "WITH argument of REPLACE function must be a string constant in WHERE clause"},
    {"POS('a' IN Qty)", "Type mismatch between POS function and IN argument in WHERE clause"},
    {"OCCURS(Region IN Name)",
     "Search string argument of OCCURS function must be a string constant in WHERE clause"},
    {"TRIM(BOTH ' ' FROM Qty)",
     "FROM argument of TRIM function must be a string or memo in WHERE clause"},
    {"TRIM(BOTH 'ab' FROM Name)",
     "Trim character argument of TRIM function must be a single character constant in WHERE "
     "clause"},
    {"CAST(Born AS INTEGER)",
     "Type mismatch between column 'Born' and AS argument in WHERE clause"},
    {"EXTRACT(YEAR FROM Qty)",
     "FROM argument of EXTRACT function must be a date, time, or timestamp in WHERE clause"},
    {"IF(Qty THEN 1 ELSE 2)",
     "First expression argument of IF function must be a boolean type in WHERE clause"},
    {"IF(Active THEN 1 ELSE 2.5)",
     "Type mismatch between second and third IF expression arguments in WHERE clause"},
    {"ABS(Name)",
     "Expression argument of ABS function must be an integer or floating-point type in WHERE "
     "clause"},
    {"ROUND(Qty)",
     "Expression argument of ROUND function must be a floating-point type in WHERE clause"},
    {"ROUND(Price TO 1.5)",
     "Decimal places argument of ROUND function must be an integer constant in WHERE clause"},
    {"ROUND(Price TO 33)",
     "Decimal places argument of ROUND function must be an integer constant between 0 and 32 in "
     "WHERE clause"},
    {"Qty LIKE 'a'", "Type mismatch between LIKE operator and expression 'Qty' in WHERE clause"},
    {"Name NOT LIKE Region",
     "Constant expression expected after NOT LIKE operator, instead found 'Region' in WHERE "
     "clause"},
    {"Name LIKE 5", "Type mismatch between LIKE operator and expression '5' in WHERE clause"},
    {"Qty IN (1, Small)",
     "Constant expression expected after IN operator, instead found 'Small' in WHERE clause"},
    {"Qty NOT BETWEEN 1 AND 'z'",
     "Type mismatch between NOT BETWEEN operator and expression 'z' in WHERE clause"},
    // Data types.
    {"CAST(Qty AS CHAR(Qty))", "Length argument must be an integer in WHERE clause"},
    {"CAST(Qty AS CHAR(251))",
     "Length argument must be an integer greater than 0 and less than or equal to 250 in WHERE "
     "clause"},
    {"CAST(Qty AS BYTES(0))",
     "Length argument must be an integer greater than 0 and less than or equal to 250 in WHERE "
     "clause"},
    {"CAST(Qty AS FLOAT(10, 'x'))", "Scale argument must be an integer in WHERE clause"},
    {"CAST(Qty AS DECIMAL(10, 5))",
     "Scale argument must be an integer less than or equal to 4 for the BCD data type WHERE "
     "clause"},
    {"CAST(Notes AS BLOB(2, 1))",
     "First BLOB type argument must be an integer with the value of 1 in WHERE clause"},
    {"CAST(Notes AS BLOB(1, 'x'))", "BLOB type argument must be an integer in WHERE clause"},
    {"CAST(Notes AS BLOB(1, 8))",
     "BLOB type argument must be an integer greater than 0 and less than or equal to 5 in WHERE "
     "clause"},
};

TEST_F(ExpressionVerification, EveryTypeMessage) {
    for (const MessageCase& c : kMessages) {
        SCOPED_TRACE(c.text);
        // An expression that is wrongly accepted gives an empty text and so fails its row.
        // Expected shortens the longer messages the way the engine does.
        EXPECT_EQ(ErrorMessageOf([&] { Prepare(record_, c.text); }), Expected(c.message));
    }
}

// Calls the rule functions directly with type codes, so neither a record nor a parsed text is
// needed. The binary rules take the operator, then type and subtype of the left operand, then
// those of the right; order matters, as the subtraction cases show.
TEST(ExpressionTypeRules, OperandAndCastRules) {
    EXPECT_TRUE(CheckBinaryTypes(eoEQ, ft::kDate, 0, ft::kTimestamp, 0));
    EXPECT_TRUE(CheckBinaryTypes(eoEQ, ft::kBlob, 0, ft::kUnknown, 0));
    // The memo subtype is what lets a blob be ordered against a string.
    EXPECT_TRUE(CheckBinaryTypes(eoLT, ft::kBlob, fst::kMemo, ft::kString, 0));
    // Booleans have no order, which is the rule behind the message for Active < TRUE.
    EXPECT_FALSE(CheckBinaryTypes(eoLT, ft::kBoolean, 0, ft::kBoolean, 0));
    // The whole number may stand on the left of a time, but in the next line a float is refused as
    // an offset to a date.
    EXPECT_TRUE(CheckBinaryTypes(eoADD, ft::kSmallInt, 0, ft::kTime, 0));
    EXPECT_FALSE(CheckBinaryTypes(eoADD, ft::kFloat, 0, ft::kDate, 0));
    // A time can be taken from a timestamp, but a date cannot be taken from a time.
    EXPECT_TRUE(CheckBinaryTypes(eoSUB, ft::kTimestamp, 0, ft::kTime, 0));
    EXPECT_FALSE(CheckBinaryTypes(eoSUB, ft::kTime, 0, ft::kDate, 0));
    // A word takes a unary plus but no unary minus.
    EXPECT_FALSE(CheckUnaryTypes(eoMINUS, ft::kWord));
    EXPECT_TRUE(CheckUnaryTypes(eoPLUS, ft::kWord));
    // Casting a boolean to a number is allowed, but the next line shows that a number does not
    // cast to a boolean.
    EXPECT_TRUE(CheckCastTypes(ft::kBoolean, ft::kBcd));
    EXPECT_FALSE(CheckCastTypes(ft::kInteger, ft::kBoolean));
    EXPECT_FALSE(CheckCastTypes(ft::kString, ft::kBlob));
    // Money times a number is still money, even with the money operand on the right. Dividing by
    // money drops the subtype, so the result is a plain float.
    EXPECT_EQ(GetBinaryResultSubType(eoMUL, ft::kInteger, 0, ft::kFloat, fst::kMoney), fst::kMoney);
    EXPECT_EQ(GetBinaryResultSubType(eoDIV, ft::kInteger, 0, ft::kFloat, fst::kMoney), 0);
}

}  // namespace
