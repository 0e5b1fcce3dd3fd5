// The generated collation tables (collation_tables_data.cpp, written by
// tools/collation-gen; do not edit the data by hand). One table serves a
// (language, sort) pair over the 256 bytes of the language's code page:
// each byte maps to zero or more collation elements, and a few byte pairs
// and triples (contractions such as the traditional Spanish "ch", the
// Hungarian "dzs" and doubled letters such as "ssz", which sorts as "sz"
// twice) map to elements of their own; the longest match wins. An element has a primary weight (the letter; 0 = ignorable),
// an accent weight, a case weight (0 lower, 1 mixed, 2 upper) and a
// tertiary weight that also tells variants apart (a letter from its
// ordinal form, "ß" from "ss"). Weights are dense ranks, so tables compare
// the same on every machine.
#pragma once

#include "engine/text/language_list.h"

#include <cstdint>

namespace veldor::engine {

struct TCollationElement {
    std::uint16_t primary;
    std::uint8_t accent;
    std::uint8_t caseWeight;
    std::uint8_t tertiary;
};

struct TCollationContraction {
    std::uint8_t first;
    std::uint8_t second;
    std::uint8_t third;   // 0 for a pair
    std::uint16_t start;  // index into the table's elements
    std::uint16_t count;
};

struct TCollationTable {
    const char* locale;  // the locale the table was generated from
    std::uint16_t codePage;
    const std::uint16_t*
        byteStart;  // 257 entries: byte b has elements [byteStart[b], byteStart[b+1])
    const TCollationElement* elements;
    const TCollationContraction* contractions;  // sorted by (first, second, third)
    std::uint16_t contractionCount;
    const std::uint8_t* upper;  // 256-byte case maps
    const std::uint8_t* lower;
};

// The table for a language and sort; null for language 0. A language or
// sort outside the list gets the US-English default table.
const TCollationTable* FindCollationTable(TLanguageID language, TSortID sort);

}  // namespace veldor::engine
