// String comparison, single-character comparison, LIKE matching and case
// mapping under a language and sort. Language 0 ("ANSI Standard") works on
// the bytes themselves (US-English case mapping); every other language uses
// the committed collation tables of its code page, so stored orders never
// depend on the machine. Collation under a language ignores accents; case
// counts unless asked otherwise. None of these functions keeps state.
//
// Strings are zero-terminated. A length argument limits a comparison to
// that many characters of each string, but reading always stops at a
// string's terminating zero.
#pragma once

#include "engine/text/language_list.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace veldor::engine {

// -1, 0 or 1. length 0 compares the whole strings. The inputs are never
// changed.
int CompareStrings(TLanguageID language, TSortID sort, const char* a, const char* b,
                   std::size_t length, bool noCase);
// The same over strings of known length (a zero inside ends a string too):
// nothing past either string's end is read.
int CompareStrings(TLanguageID language, TSortID sort, std::string_view a, std::string_view b,
                   std::size_t length, bool noCase);

// Unsigned byte comparison over count bytes; inverted when descending.
// A null first argument gives 1.
int CompareBytes(const void* a, const void* b, std::size_t count, bool descending);

// One-character comparisons: CompareChar counts accents and case,
// CompareCharNoAccent only case. LikeCompareChar is CompareCharNoAccent
// under a language and a byte comparison under language 0.
int CompareChar(TLocaleID locale, char c1, char c2);
int CompareCharNoAccent(TLocaleID locale, char c1, char c2);
int LikeCompareChar(TLanguageID language, TSortID sort, char c1, char c2);

// "%" matches any run of characters, "_" one character; there is no escape.
bool LikeString(TLanguageID language, TSortID sort, const char* text, const char* pattern);
bool LikeString(TLanguageID language, TSortID sort, std::string_view text, std::string_view pattern);

// Case mapping of a zero-terminated source into dest (which may be the
// source; it must hold strlen(source) + 1 bytes).
void UpperString(TLanguageID language, TSortID sort, const char* source, char* dest);
void LowerString(TLanguageID language, TSortID sort, const char* source, char* dest);
std::string UpperString(TLanguageID language, TSortID sort, std::string_view source);
std::string LowerString(TLanguageID language, TSortID sort, std::string_view source);

}  // namespace veldor::engine
