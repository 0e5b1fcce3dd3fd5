/*
 * Reads and writes the multi-byte values of the index header and its slots, directly in the byte
 * arrays that mirror the disk layout. Numbers go through the little-endian helpers and names
 * through the short-string helpers, at the offsets in `iho` and `iso`. A slot is changed in three
 * steps: GetSlot gives a copy, the setters edit it, and SetSlot stores it. The setters here check
 * no ranges and leave the header's changed flag alone, so both are up to the caller.
 */
#include "engine/storage/index_header.h"

#include "engine/storage/little_endian.h"
#include "engine/storage/short_string.h"

#include <algorithm>

namespace veldor::engine {

std::string TIndexDefinition::GetName() const {
    return GetShortString(bytes_.data(), iso::kName, kMaxIndexNameLength);
}

void TIndexDefinition::SetName(const std::string& name) {
    PutShortString(bytes_.data(), iso::kName, kMaxIndexNameLength, name);
}

std::uint16_t TIndexDefinition::GetKeySize() const {
    return le::GetU16(bytes_.data(), iso::kKeySize);
}

void TIndexDefinition::SetKeySize(std::uint16_t size) {
    le::PutU16(bytes_.data(), iso::kKeySize, size);
}

// One byte per field from offset 38. Field 15 uses byte 53, the last before the field numbers, so
// an `i` of 16 would overwrite the first of them.
void TIndexDefinition::SetFieldDescending(std::size_t i, bool value) {
    bytes_[iso::kFieldDescending + i] = value ? 1 : 0;
}

std::uint16_t TIndexDefinition::GetField(std::size_t i) const {
    return le::GetU16(bytes_.data(), iso::kFields + 2 * i);
}

void TIndexDefinition::SetField(std::size_t i, std::uint16_t number) {
    le::PutU16(bytes_.data(), iso::kFields + 2 * i, number);
}

std::int32_t TIndexDefinition::GetRootPage() const {
    return le::GetI32(bytes_.data(), iso::kRootPage);
}

void TIndexDefinition::SetRootPage(std::int32_t offset) {
    le::PutI32(bytes_.data(), iso::kRootPage, offset);
}

std::int32_t TIndexDefinition::GetFreePage() const {
    return le::GetI32(bytes_.data(), iso::kFreePage);
}

void TIndexDefinition::SetFreePage(std::int32_t offset) {
    le::PutI32(bytes_.data(), iso::kFreePage, offset);
}

std::int32_t TIndexHeader::GetUpdateStamp() const {
    return le::GetI32(bytes_.data(), iho::kUpdateStamp);
}

void TIndexHeader::SetUpdateStamp(std::int32_t stamp) {
    le::PutI32(bytes_.data(), iho::kUpdateStamp, stamp);
}

std::int32_t TIndexHeader::GetFileSize() const {
    return le::GetI32(bytes_.data(), iho::kFileSize);
}

void TIndexHeader::SetFileSize(std::int32_t size) {
    le::PutI32(bytes_.data(), iho::kFileSize, size);
}

std::int32_t TIndexHeader::GetActiveRecordCount() const {
    return le::GetI32(bytes_.data(), iho::kActiveRecords);
}

void TIndexHeader::SetActiveRecordCount(std::int32_t count) {
    le::PutI32(bytes_.data(), iho::kActiveRecords, count);
}

// Slots start at byte 14 and take 120 bytes each. Slot 32 ends at 14 + 33 * 120 = 3974, exactly
// where the active record count begins.
TIndexDefinition TIndexHeader::GetSlot(std::size_t slot) const {
    TIndexDefinition definition;
    std::copy_n(SlotBytes(slot), kIndexSlotSize, definition.Bytes());
    return definition;
}

void TIndexHeader::SetSlot(std::size_t slot, const TIndexDefinition& definition) {
    std::copy_n(definition.Bytes(), kIndexSlotSize, SlotBytes(slot));
}

}  // namespace veldor::engine
