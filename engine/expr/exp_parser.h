// TExpressionParser: the tokenizer and recursive-descent parser of the
// expression language. The SQL statement parser drives the same object for
// its keywords, so the tokenizer here is also the SQL tokenizer.
//
// Use: SetExpression, NextToken, then ParseExpression1. Nesting and tree
// depth are bounded by kMaxExpressionDepth ("Expression too complex"). After a parse the
// current token is the first one not belonging to the expression. Every
// syntax error raises ErrorCode (SQL or filter error) with ErrorName as the
// table name; the message ends in " in " + Context. A tree being built is
// held by TExpTokenPtr, so an error gives every node taken back to the pool.
//
// The decimal separator is the one in the language settings in force;
// callers parsing for a session or table switch those settings for the
// whole parse.
#pragma once

#include "engine/expr/exp_token.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace veldor::engine {

enum TTokenKind : int {
    tkEnd = 0,
    tkIdentifier = 1,
    tkBracketed = 2,
    tkString = 3,
    tkCharCode = 4,
    tkInteger = 5,
    tkFloat = 6,
};

// Deepest nesting of IN sub-selects ("Expression too complex" beyond it).
constexpr std::size_t kMaxSubSelectDepth = 32;

class TExpressionParser;

// Creates the query of a sub-select ("IN ( SELECT ...") for the owner and
// parses it from the parser's current token (which is SELECT).
class TExpParserOwner {
public:
    virtual ~TExpParserOwner() = default;
    virtual TExpSubQuery* ParseSubSelect(TExpressionParser& parser, TParseOptions options) = 0;
};

class TExpressionParser {
public:
    explicit TExpressionParser(TExpParserOwner* owner = nullptr) : Owner(owner) {}
    TExpressionParser(const TExpressionParser&) = delete;
    TExpressionParser& operator=(const TExpressionParser&) = delete;

    void SetExpression(std::string_view text);
    void FreeExpression();
    int NextToken();
    std::string TokenAsString() const;
    bool CheckToken(int kind) const { return TokenKind == kind; }
    bool CheckTokenSymbol(std::string_view word) const;
    bool CheckTokenString(std::string_view text) const;
    int GetCurPos() const { return static_cast<int>(TokenStart); }
    void MarkExpressionLiteral() {
        LiteralStart = TokenStart;
        hasLiteral_ = true;
    }
    std::string ExpressionAsString() const;

    TExpTokenPtr ParseExpression1(TParseOptions options);
    TExpTokenPtr ParseExpression2(TParseOptions options);
    TExpTokenPtr ParseExpression3(TParseOptions options);
    TExpTokenPtr ParseExpression4(TParseOptions options);
    TExpTokenPtr ParseExpression5(TParseOptions options);
    TExpTokenPtr ParseExpression6(TParseOptions options);
    TExpTokenPtr ParseExpression7(TParseOptions options);
    TExpTokenPtr ParseExpression8(TParseOptions options);
    // Parses an SQL data type into `node`. With `optional` set, a token that
    // is no type keyword leaves the node untouched and is not consumed.
    void ParseDataTypeExpression(TExpToken& node, TParseOptions options, bool optional = false);

    // Raises "Expression too complex" when `tree`, parsed at the outermost
    // level of its clause, passes the depth budget left to that clause (a
    // sub-select's clauses go on from the depth of the predicate holding it).
    void CheckDepth(const TExpToken* tree) const;

    // Raises the parser's error with `message` + " in " + Context.
    [[noreturn]] void RaiseSyntaxError(std::string_view message) const;
    // Raises prefix + current token text + "'" + " in " + Context.
    [[noreturn]] void RaiseExpected(std::string_view prefix) const;

    TExpParserOwner* Owner = nullptr;
    std::uint16_t ErrorCode = 0;
    std::string ErrorName;
    std::string Context;
    std::size_t Position = 0;
    std::size_t TokenStart = 0;
    int TokenKind = tkEnd;
    std::size_t TokenEnd = 0;
    std::size_t LiteralStart = 0;
    std::size_t PreviousEnd = 0;

    const std::string& Expression() const { return expression_; }
    std::size_t ExpressionSize() const { return hasText_ ? expression_.size() + 1 : 0; }

private:
    char At(std::size_t pos) const { return pos < expression_.size() ? expression_[pos] : '\0'; }
    void SkipBlanks();
    void ScanQuoted(char delimiter);
    void ScanBracketed();
    void ScanNumber(char decimalSeparator);
    void ScanFraction(char decimalSeparator);

    // A list item (IN value, BETWEEN bound, chained function or type
    // argument) carries the next item in its Right link, so it must not use
    // Right itself; `message` is raised (standard form) otherwise.
    TExpTokenPtr ListItem(TExpTokenPtr item, std::string_view message) const;
    TExpTokenPtr NewOperatorNode(TExpNodeClass nodeClass, TExpOperator op, std::string text);
    TExpTokenPtr ParsePredicate(TExpTokenPtr left, TParseOptions options);
    TExpTokenPtr ParseInList(TExpTokenPtr node, TParseOptions options, bool negated);
    TExpSubQuery* ParseSubSelectQuery(TParseOptions options);
    TExpTokenPtr ParseIdentifier(TParseOptions options);
    TExpTokenPtr ParseAggregate(TParseOptions options);
    TExpTokenPtr ParseColumn(std::string first, TParseOptions options);
    TExpTokenPtr ParseQualifiedColumn(std::string first, TParseOptions options);
    TExpTokenPtr ParseNumber();
    TExpTokenPtr ParseCharCode();
    TExpTokenPtr ParseFunction(TParseOptions options);
    void ExpectLeftParen(std::string_view keyword, bool blankAfterExpected);
    void ExpectKeyword(std::string_view word, std::string_view prefix);
    TExpTokenPtr ParseSubstring(TExpTokenPtr node, TParseOptions options);
    TExpTokenPtr ParseReplace(TExpTokenPtr node, TParseOptions options);
    TExpTokenPtr ParseSearch(TExpTokenPtr node, std::string_view name, TParseOptions options);
    TExpTokenPtr ParseCast(TExpTokenPtr node, TParseOptions options);
    TExpTokenPtr ParseTrim(TExpTokenPtr node, TParseOptions options);
    TExpTokenPtr ParseExtract(TExpTokenPtr node, TParseOptions options);
    TExpTokenPtr ParseIf(TExpTokenPtr node, TParseOptions options);
    void ParseTypeArguments(TExpToken& node, std::string_view name, TParseOptions options);
    void ParseRequiredTypeArgument(TExpToken& node, std::string_view name, TParseOptions options);

    // Counts nested primaries: every recursion of the grammar passes level 8.
    class TNestingGuard;
    // Around the parse of a sub-select: one level of nesting more, and the
    // nesting its clauses start at.
    class TSubSelectScope;

    std::string expression_;
    std::size_t nesting_ = 0;
    std::size_t depthBase_ = 0;
    std::size_t subSelects_ = 0;
    // Reading data type arguments: a comma never joins digits into a number.
    class TWholeNumberArguments;
    bool wholeNumbers_ = false;
    bool hasText_ = false;
    bool hasLiteral_ = false;
};

}  // namespace veldor::engine
