// Comparing index keys. Without a collation language keys compare as
// unsigned bytes; with one, string fields compare through the language's
// collation field by field and the other fields as bytes.
#pragma once

#include <cstdint>
#include <span>

namespace veldor::engine {

struct KeyField {
    std::uint8_t type = 0;
    std::uint8_t storageSize = 0;
    bool descending = false;  // this field, or the whole index
};

// Three-way comparison of `length` characters under a table's language,
// accents ignored; supplied by the collation layer.
using KeyTextComparer = int (*)(const char* left, const char* right, std::uint32_t length,
                                std::uint16_t languageId, std::uint16_t sortId);

// -1, 0 or 1 comparing the first `length` bytes as unsigned bytes, reversed
// for a descending index.
int CompareKeyBytes(const std::uint8_t* left, const std::uint8_t* right, std::uint32_t length,
                    bool descendingIndex);

struct KeyCollation {
    std::uint16_t languageId = 0;
    std::uint16_t sortId = 0;
    KeyTextComparer compareText = nullptr;
};

// The general rule: byte-wise for language 0 (or the deleted-records index),
// else field by field; bytes after the fields (a non-unique key's record ID)
// compare unsigned, reversed only for a descending index.
int CompareKeys(const std::uint8_t* left, const std::uint8_t* right, std::uint32_t length,
                std::span<const KeyField> fields, const KeyCollation& collation,
                bool descendingIndex, bool bytewise);

}  // namespace veldor::engine
