// Level 8 of the grammar: columns, constants, aggregates, parameters and
// parenthesised expressions.
#include "engine/text/date_time_text.h"
#include "engine/expr/exp_language.h"
#include "engine/expr/exp_parser.h"
#include "engine/text/text_util.h"
#include "engine/expr/exp_values.h"

#include <charconv>
#include <cmath>
#include <string>

namespace veldor::engine {

namespace {

// Turns the innermost pieces of an expression into tree nodes. ParseExpression8 chooses a path by
// the kind of the current token, and a plain identifier passes a fixed order of tests before it
// counts as a column. Paths that need the token's text take it before calling NextToken, and a
// finished primary leaves the parser on the token after it. Nodes travel up as TExpTokenPtr, so a
// syntax error gives back what was already built. Two scope classes share the parser's nesting
// counters, which bound both the recursion and the depth of the finished tree.
constexpr int kMaxCharCode = 255;
constexpr const char* kExpressionTooComplex = "Expression too complex";

// The table part of a qualified column loses any directory path and extension.
std::string BareTableName(const std::string& name) {
    std::string bare = name;
    const std::size_t slash = bare.find_last_of("\\/:");
    if (slash != std::string::npos) bare.erase(0, slash + 1);
    // The directory part has to go first: in "a.b/orders" the last dot would otherwise lie in the
    // directory and leave just "a". "C:\data\orders.dat" is "orders.dat" by now and ends as
    // "orders".
    const std::size_t dot = bare.rfind('.');
    if (dot != std::string::npos) bare.erase(dot);
    return bare;
}

}  // namespace

// Counts one open level of recursion for as long as it lives. The limit itself is still accepted:
// at a maximum of 256, level 256 passes and level 257 raises.
class TExpressionParser::TNestingGuard {
public:
    explicit TNestingGuard(TExpressionParser& parser) : parser_(parser) {
        if (++parser_.nesting_ > kMaxExpressionDepth)
            parser_.RaiseSyntaxError(kExpressionTooComplex);
    }
    ~TNestingGuard() { --parser_.nesting_; }
    TNestingGuard(const TNestingGuard&) = delete;
    TNestingGuard& operator=(const TNestingGuard&) = delete;

private:
    TExpressionParser& parser_;
};

// Gives a sub-select its own base for CheckDepth while still counting it in the nesting around it.
// The saved base is restored on the way out, so sub-selects inside sub-selects unwind in order,
// also when parsing raises.
class TExpressionParser::TSubSelectScope {
public:
    explicit TSubSelectScope(TExpressionParser& parser)
        : parser_(parser), savedBase_(parser.depthBase_) {
        // Both limits are tested before a counter moves, because a constructor that raises gets no
        // destructor call. The base set below can therefore at most equal kMaxExpressionDepth, and
        // the subtraction in CheckDepth cannot wrap.
        if (parser_.subSelects_ >= kMaxSubSelectDepth || parser_.nesting_ >= kMaxExpressionDepth)
            parser_.RaiseSyntaxError(kExpressionTooComplex);
        ++parser_.subSelects_;
        ++parser_.nesting_;
        parser_.depthBase_ = parser_.nesting_;
    }
    ~TSubSelectScope() {
        parser_.depthBase_ = savedBase_;
        --parser_.nesting_;
        --parser_.subSelects_;
    }
    TSubSelectScope(const TSubSelectScope&) = delete;
    TSubSelectScope& operator=(const TSubSelectScope&) = delete;

private:
    TExpressionParser& parser_;
    std::size_t savedBase_;
};

// Trees inside primaries are measured with the whole tree they belong to;
// only the outermost level of a clause measures its tree.
void TExpressionParser::CheckDepth(const TExpToken* tree) const {
    if (nesting_ != depthBase_) return;
    // Levels used up outside the sub-select are taken off: with a maximum of 256, a base of 10
    // leaves 246, and a tree of depth 247 raises.
    const std::size_t budget = kMaxExpressionDepth - depthBase_;
    if (ExpressionDepth(tree, budget) > budget) RaiseSyntaxError(kExpressionTooComplex);
}

TExpSubQuery* TExpressionParser::ParseSubSelectQuery(TParseOptions options) {
    // Has to outlive the call below, since Owner parses the sub-select with this same parser and
    // its counters.
    TSubSelectScope scope(*this);
    return Owner->ParseSubSelect(*this, options);
}

TExpTokenPtr TExpressionParser::ParseExpression8(TParseOptions options) {
    // Stays alive through nested parsing, so for ((a)) three guards are open when a is read.
    TNestingGuard nesting(*this);
    switch (TokenKind) {
    case tkIdentifier:
        return ParseIdentifier(options);
    case tkBracketed: {
        std::string name = TokenAsString();
        NextToken();
        return ParseColumn(std::move(name), options);
    }
    case tkString: {
        std::string text = TokenAsString();
        NextToken();
        // A string followed by a dot is the table part of a column, so the next token must be seen
        // before a constant is made.
        if (CheckToken('.')) return ParseQualifiedColumn(std::move(text), options);
        TExpTokenPtr node = NewOperatorNode(enCONST, eoCONST, text);
        node->DataType = ft::kString;
        node->SetStringValue(text);
        // An empty literal counts as NULL, although it still gets a string type and a terminating
        // zero.
        node->IsNull = text.empty();
        return node;
    }
    case tkCharCode:
        return ParseCharCode();
    case tkInteger:
    case tkFloat:
        return ParseNumber();
    case '(': {
        NextToken();
        // Parsing restarts at level 1 with the same options. The parentheses get no node of their
        // own; they just shape the tree.
        TExpTokenPtr inner = ParseExpression1(options);
        if (!CheckToken(')')) RaiseExpected("Right parentheses expected, instead found '");
        NextToken();
        return inner;
    }
    case '*': {
        if ((options & pmAllowAllFields) == 0)
            RaiseSyntaxError("* (all columns) symbol is not allowed");
        TExpTokenPtr node = NewOperatorNode(enFIELD, eoFIELD, "*");
        node->SetFieldName("*");
        NextToken();
        return node;
    }
    case '?': {
        if ((options & pmAllowParameters) == 0) RaiseSyntaxError("Parameters are not allowed");
        TExpTokenPtr node = NewOperatorNode(enCONST, eoCONST, "?");
        node->IsParameter = true;
        NextToken();
        return node;
    }
    default:
        RaiseSyntaxError("Unknown or unexpected symbol '" + TokenAsString() + "' found");
    }
}

// The order of the tests decides what a name means: aggregate, function, fixed word, then column.
// A bare SUM is thus taken as an aggregate even if a column has that name, while a bracketed name
// goes straight to ParseColumn.
TExpTokenPtr TExpressionParser::ParseIdentifier(TParseOptions options) {
    const std::string name = TokenAsString();
    if (GetOperatorForAggregate(name) != eoNOTDEFINED) return ParseAggregate(options);
    // When this gives null, the identifier must still be the current token, because NextToken
    // below steps over it.
    if (TExpTokenPtr function = ParseFunction(options)) return function;
    TExpTokenPtr node;
    if (SameText(name, "TRUE") || SameText(name, "FALSE")) {
        node = NewOperatorNode(enCONST, eoCONST, name);
        node->DataType = ft::kBoolean;
        PutBoolean(*node, SameText(name, "TRUE"));
    } else if (SameText(name, "NULL")) {
        node = NewOperatorNode(enCONST, eoCONST, name);
        node->IsNull = true;
    } else if (SameText(name, "CURRENT_DATE")) {
        node = NewOperatorNode(enCONST, eoCONST, name);
        // The clock is read while parsing, so the node holds a constant and later evaluation sees
        // the same date.
        PutDate(*node, CurrentDate());
    } else if (SameText(name, "CURRENT_TIME")) {
        node = NewOperatorNode(enCONST, eoCONST, name);
        PutTime(*node, CurrentTime());
    } else if (SameText(name, "CURRENT_TIMESTAMP")) {
        node = NewOperatorNode(enCONST, eoCONST, name);
        const double day = static_cast<double>(CurrentDate());
        PutTimestamp(*node, day * kMillisecondsPerDay + CurrentTime());
    }
    NextToken();
    if (node) return node;
    if (CheckToken('(')) RaiseSyntaxError("Unknown or unexpected function '" + name + "' found");
    return ParseColumn(name, options);
}

TExpTokenPtr TExpressionParser::ParseColumn(std::string first, TParseOptions options) {
    if (CheckToken('.')) return ParseQualifiedColumn(std::move(first), options);
    TExpTokenPtr node = NewOperatorNode(enFIELD, eoFIELD, first);
    node->SetFieldName(first);
    return node;
}

// Expects the dot as the current token and the part before it already read. The column and the
// bare table name are stored separately, while the name as written goes to NewOperatorNode.
TExpTokenPtr TExpressionParser::ParseQualifiedColumn(std::string first, TParseOptions options) {
    NextToken();  // the "."
    std::string second;
    if (CheckToken('*')) {
        if ((options & pmAllowAllFields) == 0)
            RaiseSyntaxError("* (all columns) symbol is not allowed");
        second = "*";
    } else if (CheckToken(tkString) || CheckToken(tkIdentifier) || CheckToken(tkBracketed)) {
        second = TokenAsString();
    } else {
        RaiseExpected(
            "Symbol or string expression expected after table correlation name separator '.', "
            "instead found '");
    }
    NextToken();
    TExpTokenPtr node = NewOperatorNode(enFIELD, eoFIELD, first + "." + second);
    node->SetFieldName(second);
    node->SetTableName(BareTableName(first));
    return node;
}

TExpTokenPtr TExpressionParser::ParseAggregate(TParseOptions options) {
    const std::string name = TokenAsString();
    if ((options & pmAllowAggregates) == 0) RaiseSyntaxError("Aggregate functions are not allowed");
    NextToken();
    if (!CheckToken('('))
        RaiseSyntaxError("Left parentheses expectedafter aggregate function '" + name +
                         "', instead found '" + TokenAsString() + "'");
    NextToken();
    TExpTokenPtr node = NewOperatorNode(enFUNC, GetOperatorForAggregate(name), name);
    // The argument starts at level 5, not at level 1 as in parentheses. The node owns it from
    // here, so a missing right parenthesis gives both back.
    node->Left = ParseExpression5(options).release();
    if (!CheckToken(')'))
        RaiseSyntaxError("Right parentheses expected after aggregate " + name +
                         " function argument, instead found '" + TokenAsString() + "'");
    NextToken();
    return node;
}

TExpTokenPtr TExpressionParser::ParseCharCode() {
    const std::string text = TokenAsString();
    int code = -1;
    // Skips the lead character: "#65" is read as 65 and stored as the string "A".
    const char* first = text.data() + 1;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, code);
    // from_chars stops at the first character it cannot use, so "#12x" yields 12 and is caught by
    // the test on end. A lone "#" and "#256" fail as well.
    if (first == last || error != std::errc() || end != last || code < 0 || code > kMaxCharCode)
        RaiseSyntaxError("Character constants (#) must be within the range of 0 to 255");
    TExpTokenPtr node = NewOperatorNode(enCONST, eoCONST, text);
    node->DataType = ft::kString;
    node->SetStringValue(std::string(1, static_cast<char>(code)));
    NextToken();
    return node;
}

TExpTokenPtr TExpressionParser::ParseNumber() {
    const std::string text = TokenAsString();
    TExpTokenPtr node = NewOperatorNode(enCONST, eoCONST, text);
    if (TokenKind == tkInteger) {
        // The type sets the range: 2147483647 is accepted, 2147483648 makes from_chars report an
        // error.
        std::int32_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size())
            RaiseSyntaxError("'" + text + "' is not a valid integer value");
        PutInteger(*node, value);
    } else {
        // from_chars expects a point whatever the locale, so with a comma as separator "1,5"
        // becomes "1.5" first. The error message keeps the text as typed.
        std::string normal = text;
        const char separator = GetExpressionDecimalSeparator();
        for (char& c : normal)
            if (c == separator) c = '.';
        double value = 0;
        const auto [end, error] =
            std::from_chars(normal.data(), normal.data() + normal.size(), value);
        // from_chars can also read inf and nan, which isfinite refuses.
        if (error != std::errc() || end != normal.data() + normal.size() || !std::isfinite(value))
            RaiseSyntaxError("'" + text + "' is not a valid floating-point value");
        PutFloat(*node, value);
    }
    NextToken();
    return node;
}

}  // namespace veldor::engine
