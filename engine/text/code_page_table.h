// The generated code page tables (code_page_tables_data.cpp, written by
// tools/codepage-gen from the C library's iconv; do not edit the data by
// hand). One table serves one 8-bit Windows code page of table text:
// - characters: the Unicode character of each byte, kUndefinedByte where
//   the code page leaves a byte undefined;
// - compositions: a character followed by the byte of a combining mark
//   (in the Vietnamese and Hebrew code pages) reads as one precomposed
//   character, which may take a further mark in turn; sorted by
//   (character, mark);
// - encodings: every character the code page can write, sorted by
//   character, with its one to three bytes (a precomposed letter is
//   written as its base and marks).
// Every character of these code pages lies in the Basic Multilingual Plane.
#pragma once

#include <cstdint>
#include <span>

namespace veldor::engine {

constexpr char16_t kUndefinedByte = 0xFFFF;

struct TCodePageComposition {
    char16_t base;
    std::uint8_t mark;
    char16_t character;
};

struct TCodePageEncoding {
    char16_t character;
    std::uint8_t first;
    std::uint8_t second;  // 0 when the character is one byte
    std::uint8_t third;   // 0 when it is at most two
};

struct TCodePageTable {
    std::uint16_t number;
    const char16_t* characters;  // 256 entries
    std::span<const TCodePageComposition> compositions;
    std::span<const TCodePageEncoding> encodings;
};

// Every generated table, by ascending number.
std::span<const TCodePageTable> CodePageTables();

// The table of a code page, or nullptr when none was generated.
const TCodePageTable* FindCodePageTable(std::uint16_t number);

}  // namespace veldor::engine
