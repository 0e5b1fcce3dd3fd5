/*
 * Builds index keys from record images, compares them, and fills or steps the open part of a
 * search key. The constructor works out the field layout, directions and collation once, and the
 * const methods then only read them. GetKeyValues lays a key out field by field, and FillBytes
 * walks the same layout. The "Sys Deleted" index has no field list, so its slot number selects a
 * fixed key format and bytewise order.
 */
#include "engine/storage/index_keys.h"

#include "engine/storage/key_collation.h"
#include "engine/storage/key_encoding.h"
#include "engine/storage/little_endian.h"
#include "engine/storage/record.h"
#include "engine/storage/field_types.h"
#include "engine/text/char_maps.h"

#include <cstring>

namespace veldor::engine {

namespace {

constexpr std::uint8_t kValuePresent = 1;
constexpr std::uint8_t kLastCharacter = 255;

}  // namespace

TIndexKeys::TIndexKeys(const TIndexDefinition& definition, std::uint8_t slot,
                       std::vector<TFieldDefinition> fields, std::uint16_t languageId,
                       std::uint16_t sortId)
    : slot_(slot),
      keySize_(std::min(definition.GetKeySize(), kMaxKeySize)),
      descending_(definition.GetDescending()),
      unique_(definition.GetUnique()),
      caseInsensitive_(definition.GetCaseInsensitive()),
      fields_(std::move(fields)),
      collation_(TableKeyCollation(languageId, sortId)) {
    // Reads `fields_` because the parameter has been moved from. The direction kept for comparing
    // combines the index's own with the field's, while `fieldDescending_` keeps the field's alone
    // for GetKeyValues.
    for (std::size_t i = 0; i < fields_.size() && i < kMaxKeyFields; ++i) {
        const bool fieldDescending = definition.GetFieldDescending(i);
        fieldDescending_.push_back(fieldDescending);
        keyFields_.push_back(KeyField{fields_[i].GetType(), fields_[i].GetStorageSize(),
                                      descending_ || fieldDescending});
    }
    // Language 0 compares bytewise and keeps the default fill bytes 0x00 and 0xFF. Otherwise the
    // first and last entries of the character map become the fill for string fields.
    if (languageId != 0) {
        const TCharMap& map = LanguageCharMaps().GetCharMap(languageId, sortId);
        lowCharacter_ = map[0];
        highCharacter_ = map[kLastCharacter];
    }
}

TIndexKeys TIndexKeys::DeletedIndex() {
    TIndexKeys keys;
    keys.slot_ = kDeletedIndexSlot;
    keys.keySize_ = kDeletedIndexKeySize;
    return keys;
}

void TIndexKeys::GetKeyValues(const std::uint8_t* record, std::uint8_t* key) const {
    if (slot_ == kDeletedIndexSlot) {
        GetDeletedKeyValues(record, key);
        return;
    }
    // Clearing first gives bytes that no field writes a fixed value. A non-unique key on a 4-byte
    // and a 20-byte field has flags at 0 and 5, values at 1 to 4 and 6 to 25, and the record ID at
    // 26 to 29.
    std::memset(key, 0, keySize_);
    std::uint32_t position = 0;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const TFieldDefinition& field = fields_[i];
        const std::uint32_t slotSize = field.GetStorageSize() + 1u;
        // Stops before a field that would run past the end of the caller's buffer.
        if (position + slotSize > keySize_) break;
        std::uint8_t* slot = key + position;
        // An auto-increment field is the record ID itself: always a value.
        const bool autoIncrement = field.IsAutoIncrement();
        const std::uint8_t* value =
            autoIncrement ? record + rco::kRecordId : record + field.GetOffset() + 1;
        const bool present = autoIncrement || record[field.GetOffset()] != 0;
        slot[0] = present ? kValuePresent : 0;
        // A field's own direction is passed on only when the index as a whole is not descending;
        // the direction of the whole index goes to the comparison in CompareKeys instead.
        PrepareDataForIndex(field, present ? value : nullptr, slot, collation_.sortId,
                            collation_.languageId, !descending_ && fieldDescending_[i],
                            caseInsensitive_, &UpperKeyText);
        position += slotSize;
    }
    // The record ID takes the last four bytes, so records with equal field values still get
    // different keys. The size test keeps the write from starting before the buffer.
    if (!unique_ && keySize_ >= kRecordIdKeyBytes)
        FlipIntegerBits(le::GetI32(record, rco::kRecordId), key + keySize_ - kRecordIdKeyBytes);
}

void TIndexKeys::GetDeletedKeyValues(const std::uint8_t* record, std::uint8_t* key) {
    key[0] = record[rco::kDeleted];
    FlipIntegerBits(le::GetI32(record, rco::kRecordId), key + 1);
}

int TIndexKeys::CompareKeys(const std::uint8_t* left, const std::uint8_t* right,
                            std::uint32_t length) const {
    // The `engine::` prefix is needed: without it the name would find this member function.
    return engine::CompareKeys(left, right, length, keyFields_, collation_, descending_,
                               Bytewise());
}

void TIndexKeys::FillBytes(std::uint8_t* key, std::uint32_t from, bool high) const {
    const std::uint8_t plain = high ? 0xFF : 0x00;
    if (Bytewise()) {
        if (from < keySize_) std::memset(key + from, plain, keySize_ - from);
        return;
    }
    // With the fields of a 4-byte number and a 20-byte string, a 30-byte key and `from` at 8, the
    // string part 8 to 25 gets the collation's character and the record ID at 26 to 29 gets the
    // plain byte.
    const std::uint8_t character = high ? highCharacter_ : lowCharacter_;
    std::uint32_t position = 0;
    for (const KeyField& field : keyFields_) {
        const std::uint32_t end = std::min<std::uint32_t>(position + field.storageSize + 1u, keySize_);
        const std::uint8_t fill = field.type == fldString ? character : plain;
        for (std::uint32_t i = std::max(position, from); i < end; ++i) key[i] = fill;
        position = end;
    }
    for (std::uint32_t i = std::max(position, from); i < keySize_; ++i) key[i] = plain;
}

void TIndexKeys::SetLowBytes(std::uint8_t* key, std::uint32_t from) const {
    FillBytes(key, from, false);
}

void TIndexKeys::SetHighBytes(std::uint8_t* key, std::uint32_t from) const {
    FillBytes(key, from, true);
}

// Carries as in addition: 12 FF FF becomes 13 00 00.
void TIndexKeys::IncLastByte(std::uint8_t* key, std::uint32_t length) {
    std::uint32_t i = length;
    while (i > 0 && key[i - 1] == 0xFF) --i;
    if (i == 0) return;  // all 0xFF: nothing above it
    ++key[i - 1];
    std::memset(key + i, 0x00, length - i);
}

// Borrows as in subtraction: 13 00 00 becomes 12 FF FF.
void TIndexKeys::DecLastByte(std::uint8_t* key, std::uint32_t length) {
    std::uint32_t i = length;
    while (i > 0 && key[i - 1] == 0x00) --i;
    if (i == 0) return;  // all 0x00: nothing below it
    --key[i - 1];
    std::memset(key + i, 0xFF, length - i);
}

}  // namespace veldor::engine
