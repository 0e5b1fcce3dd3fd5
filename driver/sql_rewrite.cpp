/*
 * Removes empty catalog prefixes and the .DAT extension of table names from SQL text. One pass
 * over the tokens notes spans to leave out, and a final step copies the text around them, so the
 * rest stays as written. TWalk carries what earlier tokens said about the next name: keywords and
 * FROM-list commas announce a table, and the name that follows uses that up.
 */
#include "driver/sql_rewrite.h"

#include "engine/text/sql_lexis.h"

#include <utility>
#include <vector>

namespace veldor::odbc {

namespace {

using veldor::engine::NextSqlToken;
using veldor::engine::SameSqlWord;
using veldor::engine::TSqlToken;
using veldor::engine::TSqlTokenKind;

constexpr std::string_view kExtension = ".DAT";

// A span of the text to leave out, and whether a blank takes its place.
struct TCut {
    // Offsets into the original text, with end one past the last character cut.
    std::size_t begin, end;
    bool blank;
};

// The statement state the walk keeps to know where table names stand.
struct TWalk {
    std::string_view text;
    std::vector<TCut> cuts;
    bool tableNext = false;  // the next name is a table name
    int depth = 0;           // parenthesis depth
    int fromDepth = -1;      // depth of the FROM list in force, -1 for none
    bool createStatement = false;
    bool sawIndex = false;
    bool first = true;  // no significant token yet in this statement
};

bool IsSignificant(const TSqlToken& token) {
    return token.kind != TSqlTokenKind::Blank && token.kind != TSqlTokenKind::Comment;
}

TSqlToken NextSignificant(std::string_view text, std::size_t at) {
    TSqlToken token = NextSqlToken(text, at);
    while (token.kind != TSqlTokenKind::End && !IsSignificant(token))
        token = NextSqlToken(text, token.end);
    return token;
}

std::string_view TextOf(std::string_view text, const TSqlToken& token) {
    return text.substr(token.begin, token.size());
}

// The kind is tested first because an End token may have no character to read.
bool IsSymbol(std::string_view text, const TSqlToken& token, char symbol) {
    return token.kind == TSqlTokenKind::Symbol && text[token.begin] == symbol;
}

// `"".` or `"\".` directly followed by more of a name.
bool IsCatalogPrefix(std::string_view text, const TSqlToken& token) {
    const std::string_view word = TextOf(text, token);
    if (word != "\"\"" && word != "\"\\\"") return false;
    // The dot must touch the closing quote; with a blank between them the token is treated as an
    // ordinary quoted name.
    return token.end < text.size() && text[token.end] == '.';
}

bool EndsWithExtension(std::string_view name) {
    // The strict comparison leaves a name that is just ".DAT" alone, since cutting it would leave
    // no name.
    return name.size() > kExtension.size() &&
           SameSqlWord(name.substr(name.size() - kExtension.size()), kExtension);
}

// A table name at `token`: the cut of its extension, when it has one.
void CutExtension(TWalk& walk, const TSqlToken& token) {
    const std::string_view text = walk.text;
    if (token.kind == TSqlTokenKind::Quoted) {
        const std::string_view inner = TextOf(text, token).substr(1, token.size() - 2);
        // An unclosed quote has no closing character to cut in front of, so its name stays whole.
        // For a closed "T.DAT" starting at 0, token.end is 7 and the cut runs from 2 to 6, leaving
        // "T".
        const bool closed = token.size() >= 2 && text[token.end - 1] == text[token.begin];
        if (closed && EndsWithExtension(inner))
            walk.cuts.push_back({token.end - 1 - kExtension.size(), token.end - 1, false});
        return;
    }
    if (token.kind != TSqlTokenKind::Identifier) return;
    // These lookups do not skip blanks, so the name, dot and extension must be adjacent. T.DAT
    // loses its extension, but in T.DAT.X the second dot shows that DAT is a qualifier, and
    // nothing is cut.
    const TSqlToken dot = NextSqlToken(text, token.end);
    const TSqlToken word = NextSqlToken(text, dot.end);
    const TSqlToken after = NextSqlToken(text, word.end);
    if (IsSymbol(text, dot, '.') && word.kind == TSqlTokenKind::Identifier &&
        SameSqlWord(TextOf(text, word), kExtension.substr(1)) && !IsSymbol(text, after, '.'))
        walk.cuts.push_back({dot.begin, word.end, false});
}

// Keywords that put a table name next, or end a FROM list.
void TakeKeyword(TWalk& walk, std::string_view word) {
    constexpr std::string_view kTableBefore[] = {"FROM", "JOIN", "INTO", "UPDATE", "TABLE"};
    constexpr std::string_view kListEnd[] = {
        "WHERE",  "GROUP", "ORDER",    "HAVING",    "UNION",          "ON",   "SET",   "VALUES",
        "SELECT", "WITH",  "LANGUAGE", "ENCRYPTED", "NOJOINOPTIMIZE", "LEFT", "RIGHT", "INNER",
        "FULL",   "JOIN"};
    // List ends are handled before FROM sets its depth below. JOIN is in both lists: it closes the
    // comma list and still announces a table.
    for (std::string_view end : kListEnd)
        if (SameSqlWord(word, end)) walk.fromDepth = -1;
    for (std::string_view before : kTableBefore)
        if (SameSqlWord(word, before)) walk.tableNext = true;
    if (SameSqlWord(word, "FROM")) walk.fromDepth = walk.depth;
    if (SameSqlWord(word, "INDEX")) walk.sawIndex = true;
    // In CREATE INDEX I ON T, a table follows ON; in a join, a condition does. Both flags are
    // needed to tell them apart.
    if (SameSqlWord(word, "ON") && walk.createStatement && walk.sawIndex) walk.tableNext = true;
}

void TakeSymbol(TWalk& walk, char symbol) {
    if (symbol == '(') ++walk.depth;
    // Leaving the parenthesis that holds a FROM ends its list. In (SELECT X FROM A), B the depth
    // falls from 1 to 0, below fromDepth 1, so the comma announces no table.
    if (symbol == ')' && --walk.depth < walk.fromDepth) walk.fromDepth = -1;
    // Equal depth keeps commas inside a nested call or column list from counting as list
    // separators.
    if (symbol == ',' && walk.fromDepth == walk.depth) walk.tableNext = true;
    // A new statement starts with fresh state, but the cuts carry over because they index the
    // whole text.
    if (symbol == ';') walk = TWalk{walk.text, std::move(walk.cuts)};
}

// A name in table position; MEMORY before a name keeps the position.
void TakeTableName(TWalk& walk, const TSqlToken& token) {
    // In FROM MEMORY T, tableNext stays set and T is taken as the table. In FROM MEMORY, B no name
    // follows directly, so MEMORY is itself the table.
    const TSqlToken next = NextSignificant(walk.text, token.end);
    const bool memoryPrefix =
        token.kind == TSqlTokenKind::Identifier &&
        SameSqlWord(TextOf(walk.text, token), "MEMORY") &&
        (next.kind == TSqlTokenKind::Identifier || next.kind == TSqlTokenKind::Quoted);
    if (memoryPrefix) return;
    walk.tableNext = false;
    CutExtension(walk, token);
}

void TakeToken(TWalk& walk, const TSqlToken& token) {
    const std::string_view text = walk.text;
    if (walk.first && token.kind == TSqlTokenKind::Identifier)
        walk.createStatement = SameSqlWord(TextOf(text, token), "CREATE");
    walk.first = false;
    if (walk.tableNext &&
        (token.kind == TSqlTokenKind::Identifier || token.kind == TSqlTokenKind::Quoted)) {
        TakeTableName(walk, token);
        return;
    }
    // Anything but a name ends table position, as the parenthesis in FROM (SELECT does. This must
    // come before TakeKeyword and TakeSymbol, which may set the flag again.
    walk.tableNext = false;
    if (token.kind == TSqlTokenKind::Identifier) TakeKeyword(walk, TextOf(text, token));
    if (token.kind == TSqlTokenKind::Symbol) TakeSymbol(walk, text[token.begin]);
}

// Dropping a prefix must not join the words on either side of it.
bool JoinsWords(std::string_view text, std::size_t begin, std::size_t end) {
    // FROM"".T would become FROMT without a blank. At either end of the text there is no neighbour
    // to join.
    return begin > 0 && end < text.size() && veldor::engine::IsSqlIdentifierChar(text[begin - 1]) &&
           veldor::engine::IsSqlIdentifierChar(text[end]);
}

// The cuts must be ascending and must not overlap, or cut.begin - from would wrap. The
// left-to-right walk adds them in that order.
std::string ApplyCuts(std::string_view text, const std::vector<TCut>& cuts) {
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (const TCut& cut : cuts) {
        out.append(text.substr(from, cut.begin - from));
        if (cut.blank) out += ' ';
        from = cut.end;
    }
    out.append(text.substr(from));
    return out;
}

}  // namespace

std::string RewriteStatementText(std::string_view text) {
    TWalk walk{text, {}};
    for (std::size_t at = 0; at < text.size();) {
        const TSqlToken token = NextSqlToken(text, at);
        at = token.end;
        if (!IsSignificant(token)) continue;
        // A prefix bypasses TakeToken, so table position survives it: FROM "".T.DAT becomes FROM T
        // through two cuts.
        if (token.kind == TSqlTokenKind::Quoted && IsCatalogPrefix(text, token)) {
            walk.cuts.push_back(
                {token.begin, token.end + 1, JoinsWords(text, token.begin, token.end + 1)});
            // Steps over the dot as well; taken as a symbol, it would clear tableNext before the
            // name arrives.
            at = token.end + 1;
            continue;
        }
        TakeToken(walk, token);
    }
    return ApplyCuts(text, walk.cuts);
}

}  // namespace veldor::odbc
