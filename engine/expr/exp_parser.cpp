// Tokenizer and the operator levels of the expression grammar.
#include "engine/expr/exp_parser.h"

#include "engine/expr/exp_language.h"
#include "engine/text/text_util.h"
#include "engine/storage/engine_error.h"

#include <algorithm>

namespace veldor::engine {

namespace {

// Bound handed to CutText for token text, for the fragment quoted when a quote or bracket is not
// closed, and for the captured expression text. The scanners themselves do not limit a token's
// length.
constexpr std::size_t kMaxTokenText = 255;

// Bytes 129 to 254 count as letters, so names outside ASCII scan as identifiers; 128 and 255 do
// not. The parameter is unsigned because a plain char above 127 may be negative and would fail
// these range tests.
bool IsLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 129 && c <= 254);
}
bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
// Zero is left out on purpose: At gives a zero character past the end of the text, and that is
// what stops SkipBlanks there.
bool IsBlank(unsigned char c) {
    return c >= 1 && c <= 32;
}

}  // namespace

// Loads the text and resets the scan state without reading a token, so TokenKind is tkEnd until
// NextToken runs. hasText_ is set even for an empty text, which is why ExpressionSize then gives 1
// and not 0.
void TExpressionParser::SetExpression(std::string_view text) {
    FreeExpression();
    expression_.assign(text);
    hasText_ = true;
    wholeNumbers_ = false;
    Position = TokenStart = TokenEnd = 0;
    LiteralStart = PreviousEnd = 0;
    hasLiteral_ = false;
    TokenKind = tkEnd;
}

void TExpressionParser::FreeExpression() {
    if (!hasText_) return;
    expression_.clear();
    hasText_ = false;
    Position = TokenStart = TokenEnd = LiteralStart = PreviousEnd = 0;
    hasLiteral_ = false;
    TokenKind = tkEnd;
}

void TExpressionParser::RaiseSyntaxError(std::string_view message) const {
    std::string text(message);
    text += " in ";
    text += Context;
    RaiseError(ErrorCode, ErrorName, {}, {}, text);
}

// The prefix must end with an opening quote; the token text and the closing quote are added here.
// At the end of the text the token is empty, so the message shows two quotes with nothing between
// them.
void TExpressionParser::RaiseExpected(std::string_view prefix) const {
    std::string text(prefix);
    text += TokenAsString();
    text += "'";
    RaiseSyntaxError(text);
}

void TExpressionParser::SkipBlanks() {
    while (IsBlank(static_cast<unsigned char>(At(Position)))) ++Position;
}

// Returns a TTokenKind, or the character code itself for punctuation, so CheckToken('(') works
// directly. The two cannot clash: the named kinds 1 to 6 are codes that IsBlank skips, so no
// punctuation token can carry them.
int TExpressionParser::NextToken() {
    // Taken before blanks are skipped, so ExpressionAsString can end right behind the last
    // consumed token, without the gap or the current token.
    PreviousEnd = Position;
    SkipBlanks();
    if (At(Position) == '/' && At(Position + 1) == '*') {
        const std::size_t end = expression_.find("*/", Position + 2);
        if (end == std::string::npos) RaiseSyntaxError("Missing ending comment slash and asterisk");
        Position = end + 2;
        SkipBlanks();
    }
    TokenStart = Position;
    const unsigned char c = static_cast<unsigned char>(At(Position));
    // The settings in force: a statement may switch them after SetExpression.
    const char separator = wholeNumbers_ ? '.' : GetExpressionDecimalSeparator();
    if (c == 0 && Position >= expression_.size()) {
        TokenKind = tkEnd;
    } else if (IsLetter(c)) {
        while (IsLetter(static_cast<unsigned char>(At(Position))) ||
               IsDigit(static_cast<unsigned char>(At(Position))))
            ++Position;
        TokenKind = tkIdentifier;
    } else if (c == '#') {
        ++Position;
        while (IsDigit(static_cast<unsigned char>(At(Position)))) ++Position;
        TokenKind = tkCharCode;
    } else if (c == '\'' || c == '"') {
        ScanQuoted(static_cast<char>(c));
    } else if (c == '[') {
        ScanBracketed();
    } else if (IsDigit(c)) {
        ScanNumber(separator);
    } else if (static_cast<char>(c) == separator &&
               IsDigit(static_cast<unsigned char>(At(Position + 1)))) {
        // A number may start with its separator: with '.', the text .5 is one tkFloat. A separator
        // with no digit behind it goes to the last branch and stays a token of its own.
        ++Position;
        ScanFraction(separator);
    } else {
        ++Position;
        TokenKind = c;
    }
    return TokenKind;
}

// A doubled delimiter is content and the other kind of quote is an ordinary character. For 'it''s'
// the pair at offsets 3 and 4 is stepped over, the quote at 6 ends the token and TokenEnd becomes
// 7; TokenAsString then takes the 5 characters between and reduces the pair to one quote.
void TExpressionParser::ScanQuoted(char delimiter) {
    std::size_t pos = Position + 1;
    for (;;) {
        if (pos >= expression_.size()) {
            Position = pos;
            // The opening quote lies at TokenStart, so TokenStart + 1 is at most the text size and
            // substr cannot throw, even when the quote is the last character.
            const std::string so_far = expression_.substr(TokenStart + 1);
            std::string message =
                delimiter == '\'' ? "Missing single quote after '" : "Missing double quote after '";
            RaiseSyntaxError(message + CutText(so_far, kMaxTokenText) + "'");
        }
        if (expression_[pos] == delimiter) {
            if (At(pos + 1) == delimiter) {
                pos += 2;
                continue;
            }
            break;
        }
        ++pos;
    }
    Position = TokenEnd = pos + 1;
    TokenKind = tkString;
}

// The first right bracket ends the token; there is no doubling rule as for quotes, so a bracketed
// name cannot contain one.
void TExpressionParser::ScanBracketed() {
    const std::size_t end = expression_.find(']', Position + 1);
    if (end == std::string::npos) {
        Position = expression_.size();
        RaiseSyntaxError("Missing right bracket after '" +
                         CutText(expression_.substr(TokenStart + 1), kMaxTokenText) + "'");
    }
    Position = TokenEnd = end + 1;
    TokenKind = tkBracketed;
}

// A decimal comma directly followed by anything but a digit is the list
// separator ("IN (5, 1)" is two values, "IN (5,1)" the one value 5.1).
void TExpressionParser::ScanNumber(char separator) {
    while (IsDigit(static_cast<unsigned char>(At(Position)))) ++Position;
    // Digits alone stay tkInteger. A fraction or an exponent letter passes the token on to
    // ScanFraction, so 12 is an integer, while 12.5 (with '.') and 1E3 are floats.
    TokenKind = tkInteger;
    const char next = At(Position);
    const bool fraction =
        next == separator &&
        (separator != ',' || IsDigit(static_cast<unsigned char>(At(Position + 1))));
    if (fraction || next == 'E' || next == 'e') ScanFraction(separator);
}

// The rest of a float: digits, separators, exponent letters and a sign
// directly after an exponent letter. Conversion rejects malformed runs.
void TExpressionParser::ScanFraction(char separator) {
    TokenKind = tkFloat;
    for (;;) {
        const char c = At(Position);
        const char previous = Position > TokenStart ? expression_[Position - 1] : '\0';
        // The sign test looks at the previous character, so 1E-5-2 stops before the second minus
        // and gives the token 1E-5. The test of c against the zero character keeps the loop
        // finite: past the end At returns zero, which a separator setting of zero would match
        // forever.
        if (IsDigit(static_cast<unsigned char>(c)) || c == 'E' || c == 'e' ||
            (c == separator && c != '\0' &&
             (c != ',' || IsDigit(static_cast<unsigned char>(At(Position + 1))))) ||
            ((c == '+' || c == '-') && (previous == 'E' || previous == 'e')))
            ++Position;
        else
            break;
    }
}

// Strings and bracketed names end at TokenEnd and lose both delimiters; other tokens run up to
// Position. Both belong to the current token, so the text must be taken before NextToken is
// called, as the operator levels do for AND, OR and NOT.
std::string TExpressionParser::TokenAsString() const {
    std::string text;
    if (TokenKind == tkBracketed || TokenKind == tkString)
        text = expression_.substr(TokenStart + 1, TokenEnd - TokenStart - 2);
    else
        text = expression_.substr(TokenStart, Position - TokenStart);
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        result += text[i];
        if ((text[i] == '\'' || text[i] == '"') && i + 1 < text.size() && text[i + 1] == text[i])
            ++i;
    }
    return CutText(result, kMaxTokenText);
}

// Only a bare identifier can be a keyword. A quoted or bracketed word has another kind and never
// matches, so [OR] can serve as a name.
bool TExpressionParser::CheckTokenSymbol(std::string_view word) const {
    return TokenKind == tkIdentifier &&
           SameText(std::string_view(expression_).substr(TokenStart, Position - TokenStart), word);
}

bool TExpressionParser::CheckTokenString(std::string_view text) const {
    return TokenKind == tkString && SameText(TokenAsString(), text);
}

// Gives the text from the marked token to the end of the last consumed one. With the mark on a in
// "a + b , c" and the comma as current token, PreviousEnd is 5 and the result is "a + b". Line
// breaks are dropped, not replaced by a blank.
std::string TExpressionParser::ExpressionAsString() const {
    // PreviousEnd lies before LiteralStart when the marked token has blanks before it and has not
    // been consumed yet; there is no text to return then.
    if (!hasLiteral_ || PreviousEnd < LiteralStart) return {};
    std::string text;
    for (std::size_t i = LiteralStart; i < PreviousEnd && i < expression_.size(); ++i)
        if (expression_[i] != '\r' && expression_[i] != '\n') text += expression_[i];
    return CutText(text, kMaxTokenText);
}

// The caller still has to set the data type and the links. Text is more than display: ListItem
// quotes it when it rejects an item.
TExpTokenPtr TExpressionParser::NewOperatorNode(TExpNodeClass nodeClass, TExpOperator op,
                                                std::string text) {
    TExpTokenPtr node = NewExpToken();
    node->NodeClass = nodeClass;
    node->Operator = op;
    node->Text = std::move(text);
    return node;
}

// A unary minus keeps its operand in Left, so -5 passes as an item. 1 + 2 has its second operand
// in Right and is rejected with + as the text found; linking the next item there would overwrite
// the 2.
TExpTokenPtr TExpressionParser::ListItem(TExpTokenPtr item, std::string_view message) const {
    if (item->Right != nullptr) RaiseSyntaxError(std::string(message) + item->Text + "'");
    return item;
}

namespace {

// Hands both operands over to the node's raw links, so from here on one pointer holds the whole
// subtree. Nothing in it can fail between the releases, so no operand is lost.
TExpTokenPtr Join(TExpTokenPtr node, TExpTokenPtr left, TExpTokenPtr right, std::uint8_t type) {
    node->Left = left.release();
    node->Right = right.release();
    node->DataType = type;
    return node;
}

}  // namespace

// The loosest level. The loop makes chains lean left: a OR b OR c becomes (a OR b) OR c.
TExpTokenPtr TExpressionParser::ParseExpression1(TParseOptions options) {
    TExpTokenPtr left = ParseExpression2(options);
    while (CheckTokenSymbol("OR")) {
        TExpTokenPtr node = NewOperatorNode(enBINARY, eoOR, TokenAsString());
        NextToken();
        TExpTokenPtr right = ParseExpression2(options);
        left = Join(std::move(node), std::move(left), std::move(right), ft::kBoolean);
    }
    // A long chain is built by the loop and not by recursion, so it deepens the tree without
    // deepening the nesting of calls. The finished tree therefore has to be measured as well.
    CheckDepth(left.get());
    return left;
}

// Binds tighter than OR because its operands are complete before level 1 sees them: a OR b AND c
// becomes a OR (b AND c). Depth is not checked here; ParseExpression1 measures the result as part
// of its own tree.
TExpTokenPtr TExpressionParser::ParseExpression2(TParseOptions options) {
    TExpTokenPtr left = ParseExpression3(options);
    while (CheckTokenSymbol("AND")) {
        TExpTokenPtr node = NewOperatorNode(enBINARY, eoAND, TokenAsString());
        NextToken();
        TExpTokenPtr right = ParseExpression3(options);
        left = Join(std::move(node), std::move(left), std::move(right), ft::kBoolean);
    }
    return left;
}

// The operand is a whole comparison but stops before AND, so NOT a = 1 AND b reads as (NOT a = 1)
// AND b.
TExpTokenPtr TExpressionParser::ParseExpression3(TParseOptions options) {
    if (!CheckTokenSymbol("NOT")) return ParseExpression4(options);
    TExpTokenPtr node = NewOperatorNode(enUNARY, eoNOT, TokenAsString());
    NextToken();
    node->Left = ParseExpression4(options).release();
    node->DataType = ft::kBoolean;
    return node;
}

// Takes at most one comparison. In a = b = c the second = is left as the current token for the
// caller. Two-character operators arrive as two tokens, so "< =" with a blank means the same as
// "<=".
TExpTokenPtr TExpressionParser::ParseExpression4(TParseOptions options) {
    TExpTokenPtr left = ParseExpression5(options);
    TExpOperator op = eoNOTDEFINED;
    std::string text = TokenAsString();
    if (CheckToken('=')) {
        op = eoEQ;
    } else if (CheckToken('<')) {
        NextToken();
        if (CheckToken('>')) {
            op = eoNE;
            text = "< >";
        } else if (CheckToken('=')) {
            op = eoLE;
            text = "<=";
        } else {
            // The look-ahead after < has already read the first token of the right operand, so
            // this path must not call NextToken. The shared path at the end must, because there
            // the second operator character is still current.
            TExpTokenPtr node = NewOperatorNode(enBINARY, eoLT, "<");
            return Join(std::move(node), std::move(left), ParseExpression5(options), ft::kBoolean);
        }
    } else if (CheckToken('>')) {
        NextToken();
        if (!CheckToken('=')) {
            TExpTokenPtr node = NewOperatorNode(enBINARY, eoGT, ">");
            return Join(std::move(node), std::move(left), ParseExpression5(options), ft::kBoolean);
        }
        op = eoGE;
        text = ">=";
    } else {
        return ParsePredicate(std::move(left), options);
    }
    TExpTokenPtr node = NewOperatorNode(enBINARY, op, std::move(text));
    NextToken();
    return Join(std::move(node), std::move(left), ParseExpression5(options), ft::kBoolean);
}

// Gets the finished left operand and returns it unchanged when no predicate word follows, so plain
// expressions pass even where extended predicates are not allowed.
TExpTokenPtr TExpressionParser::ParsePredicate(TExpTokenPtr left, TParseOptions options) {
    const bool isPredicate = CheckTokenSymbol("NOT") || CheckTokenSymbol("LIKE") ||
                             CheckTokenSymbol("BETWEEN") || CheckTokenSymbol("IN") ||
                             CheckTokenSymbol("IS");
    if (!isPredicate) return left;
    if ((options & pmAllowExtPredicates) == 0)
        RaiseSyntaxError(
            "Extended predicate operators (LIKE, BETWEEN, IN, IS NULL) are not allowed");
    if (CheckTokenSymbol("IS")) {
        NextToken();
        // IS NULL gets no operator of its own: a IS NOT NULL becomes the comparison eoNE of a with
        // a constant whose IsNull is set.
        TExpOperator op = eoEQ;
        std::string text = "=";
        if (CheckTokenSymbol("NOT")) {
            NextToken();
            op = eoNE;
            text = "< >";
        }
        if (!CheckTokenSymbol("NULL"))
            RaiseSyntaxError("Unknown or unexpected symbol '" + TokenAsString() + "' found");
        NextToken();
        TExpTokenPtr null = NewOperatorNode(enCONST, eoNOTDEFINED, "NULL");
        null->IsNull = true;
        return Join(NewOperatorNode(enBINARY, op, std::move(text)), std::move(left),
                    std::move(null), ft::kBoolean);
    }
    bool negated = false;
    // This NOT stands behind the operand, as in a NOT IN (1). It selects the negated operator of a
    // single node instead of wrapping the predicate in an eoNOT node.
    if (CheckTokenSymbol("NOT")) {
        negated = true;
        NextToken();
        if (!CheckTokenSymbol("LIKE") && !CheckTokenSymbol("BETWEEN") && !CheckTokenSymbol("IN"))
            RaiseExpected("Unknown or unexpected symbol '");
    }
    if (CheckTokenSymbol("LIKE")) {
        TExpTokenPtr node = NewOperatorNode(enEXTBINARY, negated ? eoNOTLIKE : eoLIKE,
                                            negated ? "NOT LIKE" : "LIKE");
        NextToken();
        return Join(std::move(node), std::move(left), ParseExpression5(options), ft::kBoolean);
    }
    if (CheckTokenSymbol("BETWEEN")) {
        TExpTokenPtr node = NewOperatorNode(enEXTBINARY, negated ? eoNOTBETWEEN : eoBETWEEN,
                                            negated ? "NOT BETWEEN" : "BETWEEN");
        NextToken();
        const std::string constantExpected =
            "Constant expression expected after " + node->Text + " operator, instead found '";
        // Left holds the tested value, Right the low bound, and the high bound hangs on the low
        // one's Right. The bounds are parsed at level 5, which does not take AND; at level 1 the
        // AND of BETWEEN 1 AND 5 would be swallowed as a logical operator.
        TExpTokenPtr low = ListItem(ParseExpression5(options), constantExpected);
        if (!CheckTokenSymbol("AND"))
            RaiseExpected("Expected AND operator in BETWEEN operator, instead found '");
        NextToken();
        low->Right = ListItem(ParseExpression5(options), constantExpected).release();
        return Join(std::move(node), std::move(left), std::move(low), ft::kBoolean);
    }
    TExpTokenPtr node =
        NewOperatorNode(enEXTBINARY, negated ? eoNOTIN : eoIN, negated ? "NOT IN" : "IN");
    NextToken();
    // Attached before the list is parsed, so the node owns the left operand if an item raises an
    // error.
    node->Left = left.release();
    node->DataType = ft::kBoolean;
    return ParseInList(std::move(node), options, negated);
}

// Entered on the token after IN. The operand becomes either a chain of values or one tuple node
// holding the sub-select, and both ways must end on the right parenthesis, which is consumed here.
TExpTokenPtr TExpressionParser::ParseInList(TExpTokenPtr node, TParseOptions options,
                                            bool negated) {
    if (!CheckToken('('))
        RaiseExpected(negated ? "Expected left parentheses for IN operator, instead found '"
                              : "Expected left parentheses after IN operator, instead found '");
    NextToken();
    if (CheckTokenSymbol("SELECT")) {
        if ((options & pmAllowSubSelects) == 0 || Owner == nullptr)
            RaiseSyntaxError("Sub-select queries are not allowed");
        node->Operator = negated ? eoNOTSUBIN : eoSUBIN;
        TExpTokenPtr tuple = NewOperatorNode(enTUPLE, eoTUPLE, "SELECT");
        tuple->SubQuery = ParseSubSelectQuery(options);
        node->Right = tuple.release();
    } else {
        if (CheckToken(')'))
            RaiseSyntaxError(
                "You must provide at least one value as an operand of the IN operator ");
        const std::string constantExpected =
            "Constant expression expected after " + node->Text + " operator, instead found '";
        // Points at the link to fill next. For (1, 2, 3) the node's Right gets 1, the Right of 1
        // gets 2 and that of 2 gets 3, which keeps the written order. Each item is linked at once,
        // so an error in a later one leaves the earlier ones owned by the node.
        TExpToken** tail = &node->Right;
        for (;;) {
            *tail = ListItem(ParseExpression5(options), constantExpected).release();
            tail = &(*tail)->Right;
            if (!CheckToken(',')) break;
            NextToken();
        }
    }
    if (!CheckToken(')'))
        RaiseExpected("Expected right parentheses after IN operator, instead found '");
    NextToken();
    return node;
}

// Leans left, so 10 - 3 - 2 is (10 - 3) - 2. The || operator shares eoADD with + and differs only
// in its Text. Many arguments and list items enter the grammar here and not at level 1, so depth
// is checked on this level too.
TExpTokenPtr TExpressionParser::ParseExpression5(TParseOptions options) {
    TExpTokenPtr left = ParseExpression6(options);
    for (;;) {
        TExpOperator op;
        std::string text;
        if (CheckToken('+')) {
            op = eoADD;
            text = "+";
        } else if (CheckToken('-')) {
            op = eoSUB;
            text = "-";
        } else if (CheckToken('|')) {
            NextToken();
            if (!CheckToken('|'))
                RaiseExpected(
                    "Second concatenation symbol '|' expected after first concatentation symbol, "
                    "instead found '");
            op = eoADD;
            text = "||";
        } else {
            CheckDepth(left.get());
            return left;
        }
        TExpTokenPtr node = NewOperatorNode(enBINARY, op, std::move(text));
        NextToken();
        // Read before the call because the order in which arguments are set up is unspecified:
        // left could already be moved from, and so null, when its type is read.
        const std::uint8_t type = left->DataType;
        left = Join(std::move(node), std::move(left), ParseExpression6(options), type);
    }
}

// Binds tighter than + and -, so 2 + 3 * 4 has the product as its right operand. The operator is
// taken from the current token, so the node must be made before NextToken.
TExpTokenPtr TExpressionParser::ParseExpression6(TParseOptions options) {
    TExpTokenPtr left = ParseExpression7(options);
    while (CheckToken('*') || CheckToken('/')) {
        TExpTokenPtr node =
            NewOperatorNode(enBINARY, CheckToken('*') ? eoMUL : eoDIV, CheckToken('*') ? "*" : "/");
        NextToken();
        const std::uint8_t type = left->DataType;
        left = Join(std::move(node), std::move(left), ParseExpression7(options), type);
    }
    return left;
}

// The sign applies to one primary only, so -a * b is (-a) * b. It stays a node of its own above
// the operand and is not folded into a constant here.
TExpTokenPtr TExpressionParser::ParseExpression7(TParseOptions options) {
    if (!CheckToken('+') && !CheckToken('-')) return ParseExpression8(options);
    TExpTokenPtr node =
        NewOperatorNode(enUNARY, CheckToken('+') ? eoPLUS : eoMINUS, CheckToken('+') ? "+" : "-");
    NextToken();
    TExpTokenPtr operand = ParseExpression8(options);
    node->DataType = operand->DataType;
    node->Left = operand.release();
    return node;
}

}  // namespace veldor::engine
