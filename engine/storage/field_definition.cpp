/*
 * Reads and writes the members of a field definition directly in its 768-byte image, so there is
 * no separate decoded copy to keep in step. Numbers go through the little-endian helpers and texts
 * through the short-string helpers, each text with its own maximum length. LayOutFields turns a
 * list of definitions into a record layout, and it relies on UpdateFieldSize having refreshed the
 * storage size before SlotSize reads it.
 */
#include "engine/storage/field_definition.h"

#include "engine/storage/field_types.h"
#include "engine/storage/little_endian.h"
#include "engine/storage/short_string.h"

namespace veldor::engine {

std::uint16_t TFieldDefinition::GetNumber() const {
    return le::GetU16(bytes_.data(), fdo::kNumber);
}
void TFieldDefinition::SetNumber(std::uint16_t number) {
    le::PutU16(bytes_.data(), fdo::kNumber, number);
}

std::string TFieldDefinition::GetName() const {
    return GetShortString(bytes_.data(), fdo::kName, kMaxFieldNameLength);
}
void TFieldDefinition::SetName(std::string_view name) {
    PutShortString(bytes_.data(), fdo::kName, kMaxFieldNameLength, name);
}

std::string TFieldDefinition::GetDescription() const {
    return GetShortString(bytes_.data(), fdo::kDescription, kMaxDescriptionLength);
}
void TFieldDefinition::SetDescription(std::string_view text) {
    PutShortString(bytes_.data(), fdo::kDescription, kMaxDescriptionLength, text);
}

std::uint16_t TFieldDefinition::GetOffset() const {
    return le::GetU16(bytes_.data(), fdo::kOffset);
}
void TFieldDefinition::SetOffset(std::uint16_t offset) {
    le::PutU16(bytes_.data(), fdo::kOffset, offset);
}

std::string TFieldDefinition::GetMinimum() const {
    return GetShortString(bytes_.data(), fdo::kMinimum, kMaxExpressionLength);
}
void TFieldDefinition::SetMinimum(std::string_view text) {
    PutShortString(bytes_.data(), fdo::kMinimum, kMaxExpressionLength, text);
}
std::string TFieldDefinition::GetMaximum() const {
    return GetShortString(bytes_.data(), fdo::kMaximum, kMaxExpressionLength);
}
void TFieldDefinition::SetMaximum(std::string_view text) {
    PutShortString(bytes_.data(), fdo::kMaximum, kMaxExpressionLength, text);
}
std::string TFieldDefinition::GetDefault() const {
    return GetShortString(bytes_.data(), fdo::kDefault, kMaxExpressionLength);
}
void TFieldDefinition::SetDefault(std::string_view text) {
    PutShortString(bytes_.data(), fdo::kDefault, kMaxExpressionLength, text);
}

bool TFieldDefinition::IsAutoIncrement() const {
    return GetType() == fldInteger && GetSubtype() == fsbAutoInc;
}

// Setting the type, size or decimals does not refresh these two derived bytes, so call this after
// such a change. A String of size 20 gets storage size 21.
void TFieldDefinition::UpdateFieldSize() {
    bytes_[fdo::kStorageSize] = StorageSizeFor(GetType(), GetSize());
    bytes_[fdo::kStorageDecimals] = GetDecimals();
}

// The extra byte is the flag byte ahead of the value. The sum is 32-bit because a storage size of
// 255 gives 256, which no longer fits a byte.
std::uint32_t TFieldDefinition::SlotSize() const {
    if (IsAutoIncrement() || GetNotStored()) return 0;
    return GetStorageSize() + 1u;
}

// Example: an auto-increment field, a String of size 20 and an Integer get offsets 5, 9 and 31,
// and the result is 36. An empty list returns 9. A field that is not stored gets the current
// offset but does not advance it, so it shares that offset with the field after it.
std::uint32_t LayOutFields(std::vector<TFieldDefinition>& fields) {
    constexpr std::uint16_t kRecordIdOffset = 5;
    std::uint32_t offset = 9;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        TFieldDefinition& field = fields[i];
        field.SetNumber(static_cast<std::uint16_t>(i + 1));
        field.UpdateFieldSize();
        field.SetOffset(field.IsAutoIncrement() ? kRecordIdOffset
                                                : static_cast<std::uint16_t>(offset));
        offset += field.SlotSize();
    }
    return offset;
}

}  // namespace veldor::engine
