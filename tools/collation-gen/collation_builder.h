// Builds the collation table of one locale over the 256 bytes of a code
// page from ICU's collation elements: the elements of every byte
// (expansions included), the byte pairs that collate as a unit
// (contractions), and the case maps. Raw ICU weights become dense ranks.
#pragma once

#include "code_page.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace collation_gen {

struct TGenElement {
    std::uint16_t primary;
    std::uint8_t accent;
    std::uint8_t caseWeight;
    std::uint8_t tertiary;
    bool operator==(const TGenElement&) const = default;
};

struct TGenContraction {
    std::uint8_t first;
    std::uint8_t second;
    std::uint8_t third;  // 0 for a pair
    std::uint16_t start;
    std::uint16_t count;
    bool operator==(const TGenContraction&) const = default;
};

struct TGenTable {
    std::string locale;
    std::uint16_t codePage = 0;
    std::vector<std::uint16_t> byteStart;  // 257 entries
    std::vector<TGenElement> elements;
    std::vector<TGenContraction> contractions;
    std::array<std::uint8_t, 256> upper{};
    std::array<std::uint8_t, 256> lower{};

    // Tables with the same content are written once.
    bool SameContent(const TGenTable& other) const {
        return codePage == other.codePage && byteStart == other.byteStart &&
               elements == other.elements && contractions == other.contractions &&
               upper == other.upper && lower == other.lower;
    }
};

TGenTable BuildCollationTable(const std::string& icuLocale, const TCodePage& codePage);

}  // namespace collation_gen
