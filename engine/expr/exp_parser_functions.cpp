// The built-in functions of the grammar and the SQL data types.
#include "engine/expr/exp_parser.h"
#include "engine/text/text_util.h"

#include <array>
#include <string>

namespace veldor::engine {

namespace {

struct TFunctionName {
    const char* name;
    TExpOperator op;
    std::uint8_t type;  // as set by the parser; IF is typed by verification
};

// TRIM and EXTRACT carry the first operator of their group only as a start value; ParseTrim and
// ParseExtract set the final one from the keyword they read. The type 0 of CAST is replaced by
// ParseDataTypeExpression.
constexpr std::array<TFunctionName, 12> kFunctions = {{
    {"LOWER", eoLOWER, ft::kString},
    {"UPPER", eoUPPER, ft::kString},
    {"SUBSTRING", eoSUBSTRING, ft::kString},
    {"REPLACE", eoREPLACE, ft::kString},
    {"POS", eoPOS, ft::kInteger},
    {"OCCURS", eoOCCURS, ft::kInteger},
    {"CAST", eoCAST, 0},
    {"TRIM", eoTRIMLEADING, ft::kString},
    {"EXTRACT", eoEXTRACTYEAR, ft::kInteger},
    {"ABS", eoABS, ft::kInteger},
    {"ROUND", eoROUND, ft::kFloat},
    {"IF", eoIF, 0},
}};

// Ends with an opening quote, which ListItem closes after adding the text of the rejected item.
constexpr const char* kTypeArgumentExpected =
    "Integer constant expected as data type argument, instead found '";

// The order must match the run of operators starting at eoEXTRACTYEAR, because ParseExtract adds
// the index found here to that value.
constexpr std::array<const char*, 7> kExtractParts = {"YEAR", "MONTH",  "DAY",   "DAYOFWEEK",
                                                      "HOUR", "MINUTE", "SECOND"};

}  // namespace

// Called with the function name as the current token; on return the first token inside the
// parentheses is current, ready for the argument parsers.
void TExpressionParser::ExpectLeftParen(std::string_view keyword, bool blankAfterExpected) {
    NextToken();
    if (CheckToken('(')) {
        NextToken();
        return;
    }
    std::string prefix = "Left parentheses expected";
    prefix += blankAfterExpected ? " after " : "after ";
    prefix += keyword;
    prefix += " keyword, instead found '";
    RaiseExpected(prefix);
}

// Steps past the separating word, so the next argument starts at the current token. As with
// RaiseExpected, the prefix must end with an opening quote.
void TExpressionParser::ExpectKeyword(std::string_view word, std::string_view prefix) {
    if (!CheckTokenSymbol(word)) RaiseExpected(prefix);
    NextToken();
}

// Returns null when the current identifier names no function.
TExpTokenPtr TExpressionParser::ParseFunction(TParseOptions options) {
    const TFunctionName* entry = nullptr;
    for (const TFunctionName& f : kFunctions)
        if (CheckTokenSymbol(f.name)) entry = &f;
    // Nothing has been consumed at this point, so the identifier can still be read as something
    // else.
    if (entry == nullptr) return nullptr;
    const std::string name = entry->name;
    // The node keeps the function name as it was written, while name holds the table's spelling
    // for messages. The text must be taken now because ExpectLeftParen moves to another token.
    TExpTokenPtr node = NewOperatorNode(enFUNC, entry->op, TokenAsString());
    node->DataType = entry->type;
    const bool oneArgument = entry->op == eoLOWER || entry->op == eoUPPER || entry->op == eoABS;
    const bool blank = !(oneArgument || entry->op == eoROUND || entry->op == eoIF);
    ExpectLeftParen(name, blank);
    // Every branch returns with the token after its last argument as the current one, so the
    // closing parenthesis is checked and consumed once for all functions below. The text or value
    // worked on is always put in Left, whatever its place in the source.
    switch (entry->op) {
    case eoSUBSTRING:
        node = ParseSubstring(std::move(node), options);
        break;
    case eoREPLACE:
        node = ParseReplace(std::move(node), options);
        break;
    case eoPOS:
    case eoOCCURS:
        node = ParseSearch(std::move(node), name, options);
        break;
    case eoCAST:
        node = ParseCast(std::move(node), options);
        break;
    case eoTRIMLEADING:
        node = ParseTrim(std::move(node), options);
        break;
    case eoEXTRACTYEAR:
        node = ParseExtract(std::move(node), options);
        break;
    case eoIF:
        node = ParseIf(std::move(node), options);
        break;
    case eoROUND:
        node->Left = ParseExpression5(options).release();
        // The number of places is optional; without TO, Right stays as the new node had it.
        if (CheckTokenSymbol("TO")) {
            NextToken();
            node->Right = ParseExpression5(options).release();
        }
        break;
    default:
        node->Left = ParseExpression5(options).release();
        break;
    }
    if (!CheckToken(')')) {
        if (oneArgument)
            RaiseExpected("Right parentheses expected after " + name +
                          " function argument, instead found '");
        RaiseExpected("Right parentheses expected after " + name +
                      " function arguments, instead found '");
    }
    NextToken();
    return node;
}

// SUBSTRING(s FROM 2 FOR 3) puts s in Left, 2 in Right and 3 in the Right of the 2. Since the
// length hangs on the start position, that one has to pass ListItem. Both numbers are parsed as
// primaries, so an operator after them is not taken as part of the argument.
TExpTokenPtr TExpressionParser::ParseSubstring(TExpTokenPtr node, TParseOptions options) {
    node->Left = ParseExpression5(options).release();
    ExpectKeyword("FROM",
                  "FROM keyword expected after first SUBSTRING function argument, "
                  "instead found '");
    node->Right = ListItem(ParseExpression8(options),
                           "FROM argument of SUBSTRING function must be an integer constant, "
                           "instead found '")
                      .release();
    if (CheckTokenSymbol("FOR")) {
        NextToken();
        node->Right->Right = ParseExpression8(options).release();
    }
    return node;
}

// REPLACE('a' WITH 'b' IN name) puts 'a' in Right, 'b' in the Right of 'a', and name in Left. The
// links follow the roles and not the written order, so the subject is in Left as for the other
// text functions.
TExpTokenPtr TExpressionParser::ParseReplace(TExpTokenPtr node, TParseOptions options) {
    node->Right = ListItem(ParseExpression5(options),
                           "Search argument of REPLACE function must be a string constant, "
                           "instead found '")
                      .release();
    ExpectKeyword("WITH",
                  "WITH keyword expected after first REPLACE function argument, "
                  "instead found '");
    // Level 5 stops at the word IN. Level 4 would take it for the IN predicate and then demand a
    // value list.
    node->Right->Right = ParseExpression5(options).release();
    ExpectKeyword("IN",
                  "IN keyword expected after second REPLACE function argument, "
                  "instead found '");
    node->Left = ParseExpression8(options).release();
    return node;
}

// Serves POS and OCCURS: the text to look for goes to Right and the text after IN to Left. Nothing
// is chained to Right here, so it may be any level 5 expression, such as a concatenation, and
// needs no ListItem check.
TExpTokenPtr TExpressionParser::ParseSearch(TExpTokenPtr node, std::string_view name,
                                            TParseOptions options) {
    node->Right = ParseExpression5(options).release();
    ExpectKeyword("IN", "IN keyword expected after first " + std::string(name) +
                            " function argument, instead found '");
    node->Left = ParseExpression8(options).release();
    return node;
}

// The value is parsed from level 1, so a comparison or an AND can be cast. One node describes both
// the function and its target: CAST(x AS VARCHAR(20)) has x in Left, 20 in Right and the string
// type in DataType.
TExpTokenPtr TExpressionParser::ParseCast(TExpTokenPtr node, TParseOptions options) {
    node->Left = ParseExpression1(options).release();
    ExpectKeyword("AS", "AS keyword expected after first CAST function argument, instead found '");
    ParseDataTypeExpression(*node, options, false);
    return node;
}

// One of the three keywords is required; there is no default side. TRIM(LEADING '0' FROM code)
// puts the '0' to strip in Right and code in Left.
TExpTokenPtr TExpressionParser::ParseTrim(TExpTokenPtr node, TParseOptions options) {
    if (CheckTokenSymbol("LEADING"))
        node->Operator = eoTRIMLEADING;
    else if (CheckTokenSymbol("TRAILING"))
        node->Operator = eoTRIMTRAILING;
    else if (CheckTokenSymbol("BOTH"))
        node->Operator = eoTRIMBOTH;
    else
        RaiseExpected(
            "LEADING, TRAILING, or BOTH keyword expected after TRIM keyword, "
            "instead found '");
    NextToken();
    node->Right = ParseExpression8(options).release();
    ExpectKeyword("FROM",
                  "FROM keyword expected after second TRIM function argument, "
                  "instead found '");
    node->Left = ParseExpression5(options).release();
    return node;
}

TExpTokenPtr TExpressionParser::ParseExtract(TExpTokenPtr node, TParseOptions options) {
    bool found = false;
    for (std::size_t i = 0; i < kExtractParts.size() && !found; ++i) {
        if (CheckTokenSymbol(kExtractParts[i])) {
            // MINUTE is at index 5, so the operator becomes eoEXTRACTYEAR + 5. Reordering the
            // names or the enumeration alone would make EXTRACT deliver another part without any
            // error.
            node->Operator = static_cast<TExpOperator>(eoEXTRACTYEAR + i);
            found = true;
        }
    }
    if (!found)
        RaiseExpected(
            "YEAR, MONTH, DAY, DAYOFWEEK, HOUR, MINUTE, or SECOND keyword expected "
            "after EXTRACT keyword, instead found '");
    NextToken();
    ExpectKeyword("FROM",
                  "FROM keyword expected after second EXTRACT function argument, "
                  "instead found '");
    node->Left = ParseExpression8(options).release();
    return node;
}

// The condition is a full level 1 expression, while the two results stop at level 5, before
// comparisons and logical operators.
TExpTokenPtr TExpressionParser::ParseIf(TExpTokenPtr node, TParseOptions options) {
    node->Left = ParseExpression1(options).release();
    ExpectKeyword("THEN",
                  "THEN keyword expected after first IF function argument, "
                  "instead found '");
    node->Right = ParseExpression5(options).release();
    ExpectKeyword("ELSE",
                  "ELSE keyword expected after second IF function argument, "
                  "instead found '");
    // The ELSE value has a link of its own instead of being chained to the THEN value. That leaves
    // the THEN value free to use its Right, so b + 1 is allowed there without a ListItem check.
    node->Third = ParseExpression5(options).release();
    return node;
}

namespace {

struct TDataTypeName {
    const char* name;
    std::uint8_t type;
    std::uint8_t subType;
};

// Several names share one type: NUMERIC and FLOAT give the same result, and CHARACTER, CHAR and
// VARCHAR do too. AUTOINC and MONEY differ from INTEGER and FLOAT only in the subtype, so code
// testing DataType alone cannot tell them apart.
constexpr std::array<TDataTypeName, 17> kDataTypes = {{
    {"SMALLINT", ft::kSmallInt, 0},
    {"WORD", ft::kWord, 0},
    {"INTEGER", ft::kInteger, 0},
    {"AUTOINC", ft::kInteger, fst::kAutoInc},
    {"DECIMAL", ft::kBcd, 0},
    {"NUMERIC", ft::kFloat, 0},
    {"FLOAT", ft::kFloat, 0},
    {"MONEY", ft::kFloat, fst::kMoney},
    {"CHARACTER", ft::kString, 0},
    {"CHAR", ft::kString, 0},
    {"VARCHAR", ft::kString, 0},
    {"DATE", ft::kDate, 0},
    {"TIME", ft::kTime, 0},
    {"TIMESTAMP", ft::kTimestamp, 0},
    {"BOOLEAN", ft::kBoolean, 0},
    {"BYTES", ft::kBytes, 0},
    {"BLOB", ft::kBlob, 0},
}};

}  // namespace

// While type arguments are read, numbers take "." as their separator.
class TExpressionParser::TWholeNumberArguments {
public:
    // Keeps the former flag instead of assuming false, so an inner use inside an outer one does
    // not switch the mode off too early.
    explicit TWholeNumberArguments(TExpressionParser& parser)
        : parser_(parser), saved_(parser.wholeNumbers_) {
        parser_.wholeNumbers_ = true;
    }
    // Runs on a syntax error as well, so the parser does not stay in this mode when an argument is
    // rejected.
    ~TWholeNumberArguments() { parser_.wholeNumbers_ = saved_; }
    TWholeNumberArguments(const TWholeNumberArguments&) = delete;
    TWholeNumberArguments& operator=(const TWholeNumberArguments&) = delete;

private:
    TExpressionParser& parser_;
    bool saved_;
};

// Writes the type and subtype into the caller's node and hangs the arguments on its Right. Types
// not named in the branches below take no arguments, so a parenthesis after INTEGER or DATE is
// left as the current token.
void TExpressionParser::ParseDataTypeExpression(TExpToken& node, TParseOptions options,
                                                bool optional) {
    const TDataTypeName* entry = nullptr;
    for (const TDataTypeName& t : kDataTypes)
        if (CheckTokenSymbol(t.name)) entry = &t;
    if (entry == nullptr) {
        if (optional) return;
        RaiseExpected("SQL data type keyword expected, instead found '");
    }
    node.DataType = entry->type;
    node.SubType = entry->subType;
    const std::string name = entry->name;
    NextToken();
    // The parentheses are optional for these three; without them Right is not touched.
    if (name == "DECIMAL" || name == "NUMERIC" || name == "FLOAT") {
        if (CheckToken('(')) ParseTypeArguments(node, name, options);
    } else if (name == "CHARACTER" || name == "CHAR") {
        ParseRequiredTypeArgument(node, "CHARACTER or CHAR", options);
    } else if (name == "VARCHAR") {
        ParseRequiredTypeArgument(node, "VARCHAR", options);
    } else if (name == "BYTES") {
        if (CheckToken('(')) {
            NextToken();
            node.Right = ParseExpression8(options).release();
            if (!CheckToken(')'))
                RaiseExpected(
                    "Right parentheses expected after CHARACTER data type arguments, instead "
                    "found '");
            NextToken();
        }
    } else if (name == "BLOB") {
        if (!CheckToken('('))
            RaiseExpected("Left parentheses expected after BLOB data type, instead found '");
        {
            // BLOB needs both arguments: the first goes to Right and the second to the Right of
            // the first. With a decimal comma in force, (1,100) would otherwise scan as one float
            // and the comma test would fail.
            TWholeNumberArguments whole(*this);
            NextToken();
            node.Right = ListItem(ParseExpression8(options), kTypeArgumentExpected).release();
            if (!CheckToken(','))
                RaiseExpected("Comma expected after first BLOB argument, instead found '");
            NextToken();
            node.Right->Right = ParseExpression8(options).release();
            if (!CheckToken(')'))
                RaiseExpected(
                    "Right parentheses expected after BLOB data type arguments, instead found '");
        }
        // Called after the block so that the token behind the parenthesis is scanned with the
        // language's own separator again.
        NextToken();
    }
}

// "(" precision ["," scale] ")" after DECIMAL, NUMERIC or FLOAT. Type
// arguments are whole numbers, so a comma between them always separates
// them, also where the comma is the decimal separator.
void TExpressionParser::ParseTypeArguments(TExpToken& node, std::string_view name,
                                           TParseOptions options) {
    {
        // Must be in place before NextToken, because the tokenizer decides about the comma while
        // it scans the digits. With a decimal comma in force, DECIMAL(10,2) would otherwise give
        // the single float 10,2 instead of 10, a comma and 2.
        TWholeNumberArguments whole(*this);
        NextToken();
        // The scale is chained to the precision, so the precision must have a free Right.
        // FLOAT(10) leaves that link empty, which tells it apart from FLOAT(10,0).
        node.Right = ListItem(ParseExpression8(options), kTypeArgumentExpected).release();
        if (!CheckToken(')')) {
            if (!CheckToken(','))
                RaiseExpected("Comma expected after first " + std::string(name) +
                              " argument, instead found '");
            NextToken();
            node.Right->Right = ParseExpression8(options).release();
            if (!CheckToken(')'))
                RaiseExpected("Right parentheses expected after " + std::string(name) +
                              " data type arguments, instead found '");
        }
    }
    // Outside the block on purpose: the token after the type is read with the language separator
    // back in force.
    NextToken();
}

// For types that cannot do without a length. The name only goes into the messages, so one text can
// cover both CHARACTER and CHAR. The single argument carries no further item, so it is not passed
// through ListItem.
void TExpressionParser::ParseRequiredTypeArgument(TExpToken& node, std::string_view name,
                                                  TParseOptions options) {
    if (!CheckToken('('))
        RaiseExpected("Left parentheses expected after " + std::string(name) +
                      " data type, instead found '");
    NextToken();
    node.Right = ParseExpression8(options).release();
    if (!CheckToken(')'))
        RaiseExpected("Right parentheses expected after " + std::string(name) +
                      " data type arguments, instead found '");
    NextToken();
}

}  // namespace veldor::engine
