/*
 * Splits statement text into tokens, one call at a time: a caller passes the end of one token as
 * the start of the next until End comes back. No state is kept between calls, and a token other
 * than End covers at least one character, so such a loop advances. The first character picks the
 * kind; a run or a search for the closer finds the end.
 */
#include "engine/text/sql_lexis.h"

namespace veldor::engine {

namespace {

constexpr unsigned char kLastBlank = 32;
constexpr unsigned char kFirstHighByte = 128;

// A NUL is not a blank, so NextSqlToken returns it as a Symbol.
bool IsBlank(char c) {
    const auto code = static_cast<unsigned char>(c);
    return code >= 1 && code <= kLastBlank;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// One past the closing quote (a doubled quote stays inside), or the end.
std::size_t QuotedEnd(std::string_view text, std::size_t at) {
    const char quote = text[at];
    // In 'a''b' from 0, the quote at 2 is followed by another, so both are skipped; the one at 5
    // ends the literal and 6 is returned.
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] != quote) continue;
        if (i + 1 < text.size() && text[i + 1] == quote) {
            ++i;
            continue;
        }
        return i + 1;
    }
    return text.size();
}

std::size_t CloserEnd(std::string_view text, std::size_t from, std::string_view closer) {
    const std::size_t found = text.find(closer, from);
    return found == std::string_view::npos ? text.size() : found + closer.size();
}

template <class Predicate>
std::size_t RunEnd(std::string_view text, std::size_t at, Predicate keep) {
    while (at < text.size() && keep(text[at])) ++at;
    return at;
}

}  // namespace

bool IsSqlIdentifierStart(char c) {
    return (Upper(c) >= 'A' && Upper(c) <= 'Z') || c == '_' ||
           static_cast<unsigned char>(c) >= kFirstHighByte;
}

bool IsSqlIdentifierChar(char c) {
    return IsSqlIdentifierStart(c) || IsDigit(c);
}

bool SameSqlWord(std::string_view a, std::string_view b) {
    // Equal sizes keep b[i] in range below.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i])) return false;
    return true;
}

TSqlToken NextSqlToken(std::string_view text, std::size_t at) {
    if (at >= text.size()) return {TSqlTokenKind::End, text.size(), text.size()};
    const char c = text[at];
    if (IsBlank(c)) return {TSqlTokenKind::Blank, at, RunEnd(text, at, IsBlank)};
    if (c == '/' && at + 1 < text.size() && text[at + 1] == '*')
        return {TSqlTokenKind::Comment, at, CloserEnd(text, at + 2, "*/")};
    if (c == '\'' || c == '"') return {TSqlTokenKind::Quoted, at, QuotedEnd(text, at)};
    if (c == '[') return {TSqlTokenKind::Bracketed, at, CloserEnd(text, at + 1, "]")};
    if (IsSqlIdentifierStart(c))
        return {TSqlTokenKind::Identifier, at, RunEnd(text, at, IsSqlIdentifierChar)};
    // Digits only: "1.5" comes out as Number, Symbol, Number.
    if (IsDigit(c)) return {TSqlTokenKind::Number, at, RunEnd(text, at, IsDigit)};
    return {TSqlTokenKind::Symbol, at, at + 1};
}

}  // namespace veldor::engine
