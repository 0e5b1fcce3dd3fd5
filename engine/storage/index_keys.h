// Building and comparing the keys of one index of a table: the key of a
// record, the key of the internal "Sys Deleted" index, the one key ordering
// of the index, and the helpers that fill or step the unspecified part of a
// search key. Cursors hold one per index position they use.
#pragma once

#include "engine/storage/field_definition.h"
#include "engine/storage/index_header.h"
#include "engine/storage/key_compare.h"

#include <cstdint>
#include <vector>

namespace veldor::engine {

class TIndexKeys {
public:
    // `fields` are the definitions of the index's key fields, in key order.
    TIndexKeys(const TIndexDefinition& definition, std::uint8_t slot,
               std::vector<TFieldDefinition> fields, std::uint16_t languageId,
               std::uint16_t sortId);
    // The internal index "Sys Deleted" of a table.
    static TIndexKeys DeletedIndex();

    std::uint16_t GetKeySize() const { return keySize_; }
    std::uint8_t GetSlot() const { return slot_; }

    // The key of `record` (a record image as the data file holds it):
    // per key field a flag byte (1 value, 0 null) and the encoded value; for
    // a non-unique index the record ID follows in sortable form. `key` holds
    // at least GetKeySize() bytes.
    void GetKeyValues(const std::uint8_t* record, std::uint8_t* key) const;
    // The record's deleted flag and its record ID in sortable form (5 bytes).
    static void GetDeletedKeyValues(const std::uint8_t* record, std::uint8_t* key);

    int CompareKeys(const std::uint8_t* left, const std::uint8_t* right,
                    std::uint32_t length) const;
    // Fill a key from byte `from` to the key size with the lowest or highest
    // value each byte can take in this index's ordering.
    void SetLowBytes(std::uint8_t* key, std::uint32_t from) const;
    void SetHighBytes(std::uint8_t* key, std::uint32_t from) const;
    // The first `length` bytes as a big-endian number, plus or minus 1;
    // all 0xFF (all 0x00) stays as it is.
    static void IncLastByte(std::uint8_t* key, std::uint32_t length);
    static void DecLastByte(std::uint8_t* key, std::uint32_t length);

private:
    TIndexKeys() = default;
    bool Bytewise() const { return slot_ == kDeletedIndexSlot || collation_.languageId == 0; }
    void FillBytes(std::uint8_t* key, std::uint32_t from, bool high) const;

    std::uint8_t slot_ = 0;
    std::uint16_t keySize_ = 0;
    bool descending_ = false;
    bool unique_ = true;
    bool caseInsensitive_ = false;
    std::vector<TFieldDefinition> fields_;
    std::vector<KeyField> keyFields_;
    std::vector<bool> fieldDescending_;
    KeyCollation collation_;
    std::uint8_t lowCharacter_ = 0x00;
    std::uint8_t highCharacter_ = 0xFF;
};

}  // namespace veldor::engine
