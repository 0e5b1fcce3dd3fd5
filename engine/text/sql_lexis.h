// The lexical shape of SQL text, as the engine's tokenizer reads it, for
// the passes that work on statement text before it is parsed (the driver's
// rewrite of table names, the query's scan for parameter markers). Literals
// are quoted with ' or " (a doubled quote stands for one), names may be
// bracketed ([...], up to the first "]"), and comments run from "/*" to
// the first "*/". An unterminated literal, name or comment runs to the end
// of the text; the parser reports it later.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace veldor::engine {

enum class TSqlTokenKind : std::uint8_t {
    End,
    Blank,  // a run of characters 1 to 32
    Comment,
    Identifier,  // a letter, "_" or a byte from 128 up, then those and digits
    Number,      // a run of digits
    Quoted,      // a literal or quoted name, with its quotes
    Bracketed,   // a bracketed name, with its brackets
    Symbol,      // any other single character
};

struct TSqlToken {
    TSqlTokenKind kind = TSqlTokenKind::End;
    std::size_t begin = 0;
    std::size_t end = 0;  // one past the last character

    std::size_t size() const { return end - begin; }
};

// The token starting at `at`; End (empty) at or beyond the end of the text.
TSqlToken NextSqlToken(std::string_view text, std::size_t at);

bool IsSqlIdentifierStart(char c);
bool IsSqlIdentifierChar(char c);

// ASCII letters compared without case.
bool SameSqlWord(std::string_view a, std::string_view b);

}  // namespace veldor::engine
