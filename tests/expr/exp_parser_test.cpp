// Parsing: precedence, predicates, literal forms and every syntax message.
#include "engine/expr/exp_values.h"
#include "engine/text/language_settings.h"
#include "tests/expr/exp_test_support.h"

#include <cstring>

#include <gtest/gtest.h>

using namespace veldor::engine;
using namespace veldor::engine::exptest;

namespace {

// Pairs an expression with the Dump of its tree. The dump shows only node texts and nesting, so
// operators, node classes and data types need the separate checks further down.
struct ShapeCase {
    const char* text;
    const char* dump;
};

// NOT binds looser than a comparison but tighter than AND, and a unary minus binds tighter than *.
// IS NULL and IS NOT NULL become = and < > against a NULL constant. For functions with keywords
// the searched or source expression comes first in the tree, whatever its place in the text:
// POS('x' IN a) gives POS(a,x). Further operands hang below one another through Right, so IN (1,
// 2, 3) gives 1(2(3)). Parentheses and comments leave no node.
const ShapeCase kShapes[] = {
    {"a OR b AND c", "OR(a,AND(b,c))"},
    {"a AND b OR c", "OR(AND(a,b),c)"},
    {"NOT a = 1 AND b", "AND(NOT(=(a,1)),b)"},
    {"NOT NOT", "NOT(NOT)"},  // a second NOT is a column name
    {"a + b * c - d", "-(+(a,*(b,c)),d)"},
    {"-a * b", "*(-(a),b)"},
    {"(a + b) * c", "*(+(a,b),c)"},
    {"a || b", "||(a,b)"},
    {"a <> b", "< >(a,b)"},
    {"a <= b", "<=(a,b)"},
    {"a >= b", ">=(a,b)"},
    {"a < b", "<(a,b)"},
    {"a > b", ">(a,b)"},
    {"a IS NULL", "=(a,NULL)"},
    {"a IS NOT NULL", "< >(a,NULL)"},
    {"a LIKE 'x%'", "LIKE(a,x%)"},
    {"a NOT LIKE 'x%'", "NOT LIKE(a,x%)"},
    {"a BETWEEN 1 AND 2", "BETWEEN(a,1(2))"},
    {"a NOT BETWEEN 1 AND 2", "NOT BETWEEN(a,1(2))"},
    {"a IN (1, 2, 3)", "IN(a,1(2(3)))"},
    {"a NOT IN ('x')", "NOT IN(a,x)"},
    {"t.a = \"T2\".[b c]", "=(t.a,T2.b c)"},
    {"SUM(a) + COUNT(*)", "+(SUM(a),COUNT(*))"},
    {"SUBSTRING(a FROM 2 FOR 3)", "SUBSTRING(a,2(3))"},
    {"REPLACE('x' WITH 'y' IN a)", "REPLACE(a,x(y))"},
    {"POS('x' IN a)", "POS(a,x)"},
    {"OCCURS('x' IN a)", "OCCURS(a,x)"},
    {"TRIM(BOTH ' ' FROM a)", "TRIM(a, )"},
    {"EXTRACT(DAYOFWEEK FROM d)", "EXTRACT(d)"},
    {"IF(a = 1 THEN 'x' ELSE 'y')", "IF(=(a,1),x,y)"},
    {"ROUND(f TO 2)", "ROUND(f,2)"},
    {"CAST(a AS DECIMAL(10, 2))", "CAST(a,10(2))"},
    {"/* note */ a", "a"},
    {"/* a * b */ c", "c"},
};

TEST(ExpressionParser, BuildsTreesWithPrecedenceAndShapes) {
    for (const ShapeCase& c : kShapes) {
        SCOPED_TRACE(c.text);
        // Parse throws when tokens remain after the expression, so a row cannot pass on a tree
        // built from just the start of its text.
        TExpTokenPtr tree = Parse(c.text);
        EXPECT_EQ(Dump(tree.get()), c.dump);
    }
}

// Checks what Dump leaves out. The OR is the root, NOT IN is its left operand and the comparison
// its right one, since both bind tighter than OR.
TEST(ExpressionParser, OperatorsNodeClassesAndTypes) {
    TExpTokenPtr tree = Parse("a NOT IN (1) OR EXTRACT(SECOND FROM t) = -x");
    EXPECT_EQ(tree->Operator, eoOR);
    EXPECT_EQ(tree->DataType, ft::kBoolean);
    EXPECT_EQ(tree->Left->NodeClass, enEXTBINARY);
    // NOT IN is one operator of its own, not a NOT node above an IN node.
    EXPECT_EQ(tree->Left->Operator, eoNOTIN);
    const TExpToken* compare = tree->Right;
    EXPECT_EQ(compare->Left->NodeClass, enFUNC);
    // The part to extract is kept in the operator, not in a child node, which is why the dump of
    // an EXTRACT shows only its source.
    EXPECT_EQ(compare->Left->Operator, eoEXTRACTSECOND);
    EXPECT_EQ(compare->Left->DataType, ft::kInteger);
    EXPECT_EQ(compare->Right->NodeClass, enUNARY);
    EXPECT_EQ(compare->Right->Operator, eoMINUS);

    // The side to trim is likewise held in the operator; Dump prints plain TRIM.
    TExpTokenPtr trim = Parse("TRIM(TRAILING 'x' FROM a)");
    EXPECT_EQ(trim->Operator, eoTRIMTRAILING);

    // A quoted file path may stand before the dot as the table name. Folder and extension are
    // dropped, so C:\data\CUSTOMER.DAT becomes CUSTOMER.
    TExpTokenPtr qualified = Parse("'C:\\data\\CUSTOMER.DAT'.Name");
    EXPECT_EQ(qualified->NodeClass, enFIELD);
    EXPECT_EQ(qualified->FieldName, "Name");
    EXPECT_EQ(qualified->TableName, "CUSTOMER");
}

TEST(ExpressionParser, LiteralForms) {
    TExpTokenPtr integer = Parse("42");
    EXPECT_EQ(integer->DataType, ft::kInteger);
    EXPECT_EQ(integer->DataSize, 4u);
    EXPECT_EQ(ReadInt32(integer->Value()), 42);

    // Three spellings of 150. Either a decimal point or an exponent makes the number a float, even
    // when its value is whole; the exponent letter may be in either case and digits before the
    // point may be missing.
    for (const char* text : {"1.5E+2", "150.0", ".15e3"}) {
        TExpTokenPtr number = Parse(text);
        EXPECT_EQ(number->DataType, ft::kFloat) << text;
        EXPECT_DOUBLE_EQ(ReadDouble(number->Value()), 150.0) << text;
    }
    // A sign is taken into a number only after an exponent letter. Otherwise 12-3 would be read as
    // one malformed number and not as a subtraction.
    EXPECT_EQ(Dump(Parse("12-3").get()), "-(12,3)");  // no exponent: integer, minus, integer

    // The parser sees 'it''s ""x""'. Doubled quotes of both kinds shrink to one, even the double
    // quotes inside a single-quoted text.
    TExpTokenPtr quoted = Parse("'it''s \"\"x\"\"'");
    EXPECT_STREQ(quoted->AsCString(), "it's \"x\"");
    // Eight characters plus the terminating zero.
    EXPECT_EQ(quoted->DataSize, 9u);
    EXPECT_FALSE(quoted->IsNull);
    // An empty string literal is NULL, unlike the quoted text above.
    EXPECT_TRUE(Parse("''")->IsNull);

    // A # constant gives the character with that code. 65 is A, and the size of 2 counts the
    // terminating zero.
    TExpTokenPtr code = Parse("#65");
    EXPECT_STREQ(code->AsCString(), "A");
    EXPECT_EQ(code->DataSize, 2u);

    TExpTokenPtr truth = Parse("TRUE");
    EXPECT_EQ(truth->DataType, ft::kBoolean);
    // Booleans are stored as 16-bit values, 1 for true and 0 for false.
    EXPECT_EQ(ReadUInt16(truth->Value()), 1);
    EXPECT_EQ(ReadUInt16(Parse("false")->Value()), 0);

    TExpTokenPtr null = Parse("NULL");
    EXPECT_TRUE(null->IsNull);
    // A NULL literal has no type of its own, so code that reads DataType must allow for 0.
    EXPECT_EQ(null->DataType, 0);

    EXPECT_EQ(Parse("CURRENT_DATE")->DataType, ft::kDate);
    EXPECT_EQ(Parse("CURRENT_TIME")->DataType, ft::kTime);
    EXPECT_EQ(Parse("CURRENT_TIMESTAMP")->DataSize, 8u);

    TExpTokenPtr parameter = Parse("?");
    EXPECT_TRUE(parameter->IsParameter);
    EXPECT_EQ(parameter->Text, "?");
}

// Pairs a faulty expression with its message. The options are part of the row because some texts
// are only wrong when a feature is switched off: SUM(a) is refused under kFilterOptions, yet
// parses under kSqlOptions.
struct MessageCase {
    const char* text;
    TParseOptions options;
    // The text after the "SQL error - " prefix, which ErrorMessageOf removes.
    const char* message;
};

// The ending "in WHERE clause" comes from the Context that Parse sets. The token quoted after
// "instead found" is the one the parser stood on when it gave up, and it is empty at the end of
// the text, as for (a + 1. Whole texts are compared, so any change of wording or spacing in the
// parser must be repeated here.
const MessageCase kMessages[] = {
    {"", kSqlOptions, "Unknown or unexpected symbol '' found in WHERE clause"},
    {"a LIKE 'x'", 0,
     "Extended predicate operators (LIKE, BETWEEN, IN, IS NULL) are not allowed in WHERE clause"},
    {"a BETWEEN 1 OR 2", kSqlOptions,
     "Expected AND operator in BETWEEN operator, instead found 'OR' in WHERE clause"},
    {"a NOT IN 1", kSqlOptions,
     "Expected left parentheses for IN operator, instead found '1' in WHERE clause"},
    {"a IN 1", kSqlOptions,
     "Expected left parentheses after IN operator, instead found '1' in WHERE clause"},
    {"a IN (1 2)", kSqlOptions,
     "Expected right parentheses after IN operator, instead found '2' in WHERE clause"},
    {"a IN ()", kSqlOptions,
     "You must provide at least one value as an operand of the IN operator  in WHERE clause"},
    {"a IN (SELECT b FROM t)", kSqlOptions, "Sub-select queries are not allowed in WHERE clause"},
    {"a NOT b", kSqlOptions, "Unknown or unexpected symbol 'b' in WHERE clause"},
    {"a IS 1", kSqlOptions, "Unknown or unexpected symbol '1' found in WHERE clause"},
    {"a IS NOT TRUE", kSqlOptions, "Unknown or unexpected symbol 'TRUE' found in WHERE clause"},
    {"SUM(a)", kFilterOptions, "Aggregate functions are not allowed in WHERE clause"},
    {"MAX a", kSqlOptions,
     "Left parentheses expectedafter aggregate function 'MAX', instead found 'a' in WHERE "
     "clause"},
    {"MIN(a b)", kSqlOptions,
     "Right parentheses expected after aggregate MIN function argument, instead found 'b' in "
     "WHERE clause"},
    {"Foo(1)", kSqlOptions, "Unknown or unexpected function 'Foo' found in WHERE clause"},
    {"t.+", kSqlOptions,
     "Symbol or string expression expected after table correlation name separator '.', instead "
     "found '+' in WHERE clause"},
    {"*", kFilterOptions, "* (all columns) symbol is not allowed in WHERE clause"},
    {"t.*", kFilterOptions, "* (all columns) symbol is not allowed in WHERE clause"},
    {"?", kFilterOptions, "Parameters are not allowed in WHERE clause"},
    {"#256", kSqlOptions,
     "Character constants (#) must be within the range of 0 to 255 in WHERE clause"},
    {"#", kSqlOptions,
     "Character constants (#) must be within the range of 0 to 255 in WHERE clause"},
    {"(a + 1", kSqlOptions, "Right parentheses expected, instead found '' in WHERE clause"},
    {"--a", kSqlOptions, "Unknown or unexpected symbol '-' found in WHERE clause"},
    {"a | b", kSqlOptions,
     "Second concatenation symbol '|' expected after first concatentation symbol, instead found "
     "'b' in WHERE clause"},
    {"'abc", kSqlOptions, "Missing single quote after 'abc' in WHERE clause"},
    {"\"abc", kSqlOptions, "Missing double quote after 'abc' in WHERE clause"},
    {"[abc", kSqlOptions, "Missing right bracket after 'abc' in WHERE clause"},
    {"/* a", kSqlOptions, "Missing ending comment slash and asterisk in WHERE clause"},
    {"99999999999", kSqlOptions, "'99999999999' is not a valid integer value in WHERE clause"},
    {"1E+", kSqlOptions, "'1E+' is not a valid floating-point value in WHERE clause"},
    {"1.2.3", kSqlOptions, "'1.2.3' is not a valid floating-point value in WHERE clause"},
    {"1E999", kSqlOptions, "'1E999' is not a valid floating-point value in WHERE clause"},
    // Functions.
    {"SUBSTRING a", kSqlOptions,
     "Left parentheses expected after SUBSTRING keyword, instead found 'a' in WHERE clause"},
    {"EXTRACT a", kSqlOptions,
     "Left parentheses expected after EXTRACT keyword, instead found 'a' in WHERE clause"},
    {"LOWER a", kSqlOptions,
     "Left parentheses expectedafter LOWER keyword, instead found 'a' in WHERE clause"},
    {"IF a", kSqlOptions,
     "Left parentheses expectedafter IF keyword, instead found 'a' in WHERE clause"},
    {"UPPER(a b)", kSqlOptions,
     "Right parentheses expected after UPPER function argument, instead found 'b' in WHERE "
     "clause"},
    {"ROUND(a b)", kSqlOptions,
     "Right parentheses expected after ROUND function arguments, instead found 'b' in WHERE "
     "clause"},
    {"SUBSTRING(a 1)", kSqlOptions,
     "FROM keyword expected after first SUBSTRING function argument, instead found '1' in WHERE "
     "clause"},
    {"REPLACE('a' IN b)", kSqlOptions,
     "WITH keyword expected after first REPLACE function argument, instead found 'IN' in WHERE "
     "clause"},
    {"REPLACE('a' WITH 'b' c)", kSqlOptions,
     "IN keyword expected after second REPLACE function argument, instead found 'c' in WHERE "
     "clause"},
    {"POS('a' b)", kSqlOptions,
     "IN keyword expected after first POS function argument, instead found 'b' in WHERE clause"},
    {"OCCURS('a' b)", kSqlOptions,
     "IN keyword expected after first OCCURS function argument, instead found 'b' in WHERE "
     "clause"},
    {"CAST(a INTEGER)", kSqlOptions,
     "AS keyword expected after first CAST function argument, instead found 'INTEGER' in WHERE "
     "clause"},
    {"TRIM(' ' FROM a)", kSqlOptions,
     "LEADING, TRAILING, or BOTH keyword expected after TRIM keyword, instead found ' ' in WHERE "
     "clause"},
    {"TRIM(BOTH ' ' a)", kSqlOptions,
     "FROM keyword expected after second TRIM function argument, instead found 'a' in WHERE "
     "clause"},
    {"EXTRACT(WEEK FROM d)", kSqlOptions,
     "YEAR, MONTH, DAY, DAYOFWEEK, HOUR, MINUTE, or SECOND keyword expected after EXTRACT "
     "keyword, instead found 'WEEK' in WHERE clause"},
    {"EXTRACT(DAY d)", kSqlOptions,
     "FROM keyword expected after second EXTRACT function argument, instead found 'd' in WHERE "
     "clause"},
    {"IF(a 1)", kSqlOptions,
     "THEN keyword expected after first IF function argument, instead found '1' in WHERE clause"},
    {"IF(a THEN 1 2)", kSqlOptions,
     "ELSE keyword expected after second IF function argument, instead found '2' in WHERE "
     "clause"},
    // Data types.
    {"CAST(a AS DECIMAL(10 2))", kSqlOptions,
     "Comma expected after first DECIMAL argument, instead found '2' in WHERE clause"},
    {"CAST(a AS FLOAT(10, 2 3))", kSqlOptions,
     "Right parentheses expected after FLOAT data type arguments, instead found '3' in WHERE "
     "clause"},
    {"CAST(a AS CHAR)", kSqlOptions,
     "Left parentheses expected after CHARACTER or CHAR data type, instead found ')' in WHERE "
     "clause"},
    {"CAST(a AS CHARACTER(10 2))", kSqlOptions,
     "Right parentheses expected after CHARACTER or CHAR data type arguments, instead found '2' "
     "in WHERE clause"},
    {"CAST(a AS VARCHAR 2)", kSqlOptions,
     "Left parentheses expected after VARCHAR data type, instead found '2' in WHERE clause"},
    {"CAST(a AS BYTES(2 3))", kSqlOptions,
     "Right parentheses expected after CHARACTER data type arguments, instead found '3' in WHERE "
     "clause"},
    {"CAST(a AS BLOB 1)", kSqlOptions,
     "Left parentheses expected after BLOB data type, instead found '1' in WHERE clause"},
    {"CAST(a AS BLOB(1 2))", kSqlOptions,
     "Comma expected after first BLOB argument, instead found '2' in WHERE clause"},
    {"CAST(a AS BLOB(1, 2 3))", kSqlOptions,
     "Right parentheses expected after BLOB data type arguments, instead found '3' in WHERE "
     "clause"},
    {"CAST(a AS TEXT)", kSqlOptions,
     "SQL data type keyword expected, instead found 'TEXT' in WHERE clause"},
};

TEST(ExpressionParser, EverySyntaxMessage) {
    for (const MessageCase& c : kMessages) {
        SCOPED_TRACE(c.text);
        // When nothing is raised ErrorMessageOf returns an empty text, which matches no row, so a
        // missing error fails the test. Expected cuts long messages to the length left once the 12
        // characters of the prefix are taken off the limit.
        EXPECT_EQ(ErrorMessageOf([&] { Parse(c.text, c.options); }), Expected(c.message));
    }
}

// Drives the parser directly because the Parse helper fixes the error code and the context. Code,
// name and context are set before parsing, since the error raised on the way is built from them.
TEST(ExpressionParser, FilterErrorsCarryTheirCodeAndTable) {
    TExpressionParser parser;
    parser.ErrorCode = ec::kFilterError;
    parser.ErrorName = "CUSTOMER";
    parser.Context = "filter expression";
    parser.SetExpression("?");
    // Loads the first token; the parse methods start from the current token and do not fetch it
    // themselves.
    parser.NextToken();
    try {
        // A parameter is refused here because kFilterOptions allows only the extended predicates.
        parser.ParseExpression1(kFilterOptions);
        // Without this line a parse that raises nothing would pass, as the checks stand in the
        // catch block.
        FAIL() << "no error";
    } catch (const EVELDOREngineError& e) {
        EXPECT_EQ(e.Code(), ec::kFilterError);
        EXPECT_EQ(e.GetError(0).message,
                  "Filter error for table 'CUSTOMER' - Parameters are not allowed in filter "
                  "expression");
    }
}

TEST(ExpressionParser, DataTypesAndOptionalFlag) {
    struct TypeCase {
        const char* text;
        std::uint8_t type;
        std::uint8_t subType;
        // Whether a length, precision or BLOB argument was given. It is found as a child node, not
        // as a number in the node itself.
        bool hasSize;
    };
    // Some keywords share a data type and differ in the subtype, as AUTOINC does from a plain
    // integer and MONEY from a plain float. DECIMAL gives BCD while NUMERIC gives a float. BYTES
    // may stand without a length, whereas CHAR without one is an error in the message table above.
    const TypeCase cases[] = {
        {"SMALLINT", ft::kSmallInt, 0, false},
        {"WORD", ft::kWord, 0, false},
        {"AUTOINC", ft::kInteger, fst::kAutoInc, false},
        {"DECIMAL(10)", ft::kBcd, 0, true},
        {"NUMERIC(8,2)", ft::kFloat, 0, true},
        {"MONEY", ft::kFloat, fst::kMoney, false},
        {"VARCHAR(20)", ft::kString, 0, true},
        {"TIMESTAMP", ft::kTimestamp, 0, false},
        {"BYTES", ft::kBytes, 0, false},
        {"BLOB(1, 1)", ft::kBlob, 0, true},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.text);
        TExpressionParser parser;
        parser.ErrorCode = ec::kSqlError;
        parser.SetExpression(c.text);
        parser.NextToken();
        TExpTokenPtr node = NewExpToken();
        parser.ParseDataTypeExpression(*node, kSqlOptions);
        EXPECT_EQ(node->DataType, c.type);
        EXPECT_EQ(node->SubType, c.subType);
        // The first argument hangs on Right and a second one below it, the shape seen in
        // CAST(a,10(2)).
        EXPECT_EQ(node->Right != nullptr, c.hasSize);
        // The type must use up its arguments and closing parenthesis, leaving nothing for the
        // caller to skip.
        EXPECT_TRUE(parser.CheckToken(tkEnd));
    }
    TExpressionParser parser;
    parser.SetExpression("NOT NULL");
    parser.NextToken();
    TExpTokenPtr node = NewExpToken();
    // With the last argument true a missing type is no error: the node keeps type 0 and NOT stays
    // the current token, so the caller can go on from there. Without it an unknown keyword raises
    // "SQL data type keyword expected".
    parser.ParseDataTypeExpression(*node, kSqlOptions, true);
    EXPECT_EQ(node->DataType, 0);
    EXPECT_TRUE(parser.CheckTokenSymbol("NOT"));
}

TEST(ExpressionParser, TokenTextAndLiteralCapture) {
    TExpressionParser parser;
    parser.SetExpression("DEFAULT 'a''b' + \r\n 1 NOT");
    parser.NextToken();
    // Symbols are compared without regard to case, and so are string tokens below, where A'B
    // matches a'b after the doubled quote is reduced.
    EXPECT_TRUE(parser.CheckTokenSymbol("default"));
    parser.NextToken();
    EXPECT_TRUE(parser.CheckTokenString("A'B"));
    // Capture starts at the current token, so the mark must be set while the parser stands on the
    // string and before the expression is parsed.
    parser.MarkExpressionLiteral();
    TExpTokenPtr tree = parser.ParseExpression5(kSqlOptions);
    // The captured text is the source as written, with its doubled quote but without the line
    // break. The blanks on both sides of the break stay, hence two before the 1.
    EXPECT_EQ(parser.ExpressionAsString(), "'a''b' +  1");
    // The parser has already read ahead to NOT, which starts at offset 22 counted from zero. The
    // captured text must still end before it.
    EXPECT_EQ(parser.GetCurPos(), 22);
}

// Every node taken by a parse goes back to the pool, also when it fails.
TEST(ExpressionParser, ParseAndReleaseKeepsThePoolFlat) {
    // Even numbers parse fully and the returned tree is dropped at once. Odd numbers fail at the
    // missing operand of the last LIKE, when most of the tree is already built, so unwinding has
    // to release those nodes. Only engine errors are caught; another exception fails the test.
    auto cycle = [](int i) {
        try {
            Parse(i % 2 == 0 ? "(a + 1) * 2 > b AND c IN (1, 2, 3) OR d LIKE 'x%'"
                             : "(a + 1) * 2 > b AND c IN (1, 2, 3) OR d LIKE");
        } catch (const EVELDOREngineError&) {
        }
    };
    // Warms up the pool with 50 good and 50 failing parses, so that the counts read next already
    // cover the largest tree.
    for (int i = 0; i < 100; ++i) cycle(i);
    const std::size_t created = GetExpTokenStack().GetCreatedCount();
    const std::size_t free = GetExpTokenStack().GetFreeCount();
    for (int i = 0; i < 100000; ++i) cycle(i);
    // Both counts are needed. A lost node is first made up for from the free ones, which shows in
    // the free count alone; new nodes are created only when those run out.
    EXPECT_EQ(GetExpTokenStack().GetCreatedCount(), created);
    EXPECT_EQ(GetExpTokenStack().GetFreeCount(), free);
}

}  // namespace

namespace {

// Numbers follow the decimal separator of the language settings in force.
TEST(ExpressionParser, DecimalSeparatorOfTheLanguageInForce) {
    // Stays in force to the end of the test, so it covers the parses below as well.
    TLanguageSettingsSwitch german(0x0407, kSortDefault);
    // The rest of the test means nothing unless the comma is the separator, so it stops here if it
    // is not.
    ASSERT_EQ(CurrentLanguageSettings().DecimalSeparator, ',');
    // The comma takes the place of the point, also before an exponent: 1,5E1 is 1.5 times 10, or
    // 15.
    TExpTokenPtr number = Parse("1,5E1");
    EXPECT_EQ(number->DataType, ft::kFloat);
    EXPECT_DOUBLE_EQ(ReadDouble(number->Value()), 15.0);
    // The separator right after digits belongs to the number: a blank keeps a list apart.
    EXPECT_EQ(Dump(Parse("a IN (1 , 2)").get()), "IN(a,1(2))");
    // A number may start with the separator, as .15e3 does with a point.
    EXPECT_DOUBLE_EQ(ReadDouble(Parse(",25")->Value()), 0.25);
}

}  // namespace
