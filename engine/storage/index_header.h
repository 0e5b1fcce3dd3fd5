// The 4096-byte header at the start of a table's index file and the 120-byte
// index slots inside it, held as disk images with accessors at named offsets.
// A slot is also the index definition record that cursors and the table pass
// around when they create or describe indexes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace veldor::engine {

constexpr std::size_t kIndexHeaderSize = 4096;
constexpr std::size_t kIndexPageSize = 4096;
constexpr std::uint8_t kIndexFileVersion = 4;
constexpr std::size_t kIndexSlotSize = 120;
constexpr std::size_t kIndexSlotCount = 33;
constexpr std::uint8_t kPrimaryIndexSlot = 0;
constexpr std::uint8_t kMaxSecondaryIndexes = 30;
constexpr std::uint8_t kDeletedIndexSlot = 31;
constexpr std::size_t kMaxIndexNameLength = 30;
constexpr std::uint8_t kMaxKeyFields = 16;
// Key field bytes (storage size + 1 per field), and a whole key with the
// 4-byte record ID of a non-unique index.
constexpr std::uint16_t kMaxKeyFieldBytes = 524;
constexpr std::uint16_t kMaxKeySize = 528;
constexpr std::uint16_t kRecordIdKeyBytes = 4;
constexpr std::int64_t kMaxIndexFileSize = 2'000'000'000;
constexpr const char* kDeletedIndexName = "Sys Deleted";
// How errors and log lines name the primary index, which has no name.
constexpr const char* kPrimaryIndexName = "Primary";
constexpr std::uint16_t kDeletedIndexKeySize = 5;

enum TIndexCompression : std::uint8_t {
    icNone = 0,
    icDuplicate = 1,
    icTrailing = 2,
    icFull = 3,
};

// A secondary index name starts as a field name does: a letter (or "_", or
// a character of the upper half of the code page).
inline bool IsIndexNameStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 129 && c <= 254);
}

// Byte offsets inside the header.
namespace iho {
constexpr std::size_t kUpdateStamp = 0;
constexpr std::size_t kVersion = 8;
constexpr std::size_t kFileSize = 9;
constexpr std::size_t kIndexCount = 13;
constexpr std::size_t kSlots = 14;
constexpr std::size_t kActiveRecords = 3974;
constexpr std::size_t kNoPrimaryIndex = 3978;
constexpr std::size_t kHeaderChanged = 3979;
}  // namespace iho

// Byte offsets inside a slot.
namespace iso {
constexpr std::size_t kName = 0;
constexpr std::size_t kKeySize = 31;
constexpr std::size_t kDescending = 33;
constexpr std::size_t kCaseInsensitive = 34;
constexpr std::size_t kUnique = 35;
constexpr std::size_t kCompression = 36;
constexpr std::size_t kFieldCount = 37;
constexpr std::size_t kFieldDescending = 38;
constexpr std::size_t kFields = 54;
constexpr std::size_t kRootPage = 86;
constexpr std::size_t kFreePage = 90;
constexpr std::size_t kRemovalMark = 95;
}  // namespace iso

class TIndexDefinition {
public:
    TIndexDefinition() { bytes_.fill(0); }

    std::uint8_t* Bytes() { return bytes_.data(); }
    const std::uint8_t* Bytes() const { return bytes_.data(); }
    void Clear() { bytes_.fill(0); }

    std::string GetName() const;
    void SetName(const std::string& name);
    std::uint16_t GetKeySize() const;
    void SetKeySize(std::uint16_t size);
    bool GetDescending() const { return bytes_[iso::kDescending] != 0; }
    void SetDescending(bool value) { bytes_[iso::kDescending] = value ? 1 : 0; }
    bool GetCaseInsensitive() const { return bytes_[iso::kCaseInsensitive] != 0; }
    void SetCaseInsensitive(bool value) { bytes_[iso::kCaseInsensitive] = value ? 1 : 0; }
    bool GetUnique() const { return bytes_[iso::kUnique] != 0; }
    void SetUnique(bool value) { bytes_[iso::kUnique] = value ? 1 : 0; }
    std::uint8_t GetCompression() const { return bytes_[iso::kCompression]; }
    void SetCompression(std::uint8_t value) { bytes_[iso::kCompression] = value; }
    std::uint8_t GetFieldCount() const { return bytes_[iso::kFieldCount]; }
    void SetFieldCount(std::uint8_t count) { bytes_[iso::kFieldCount] = count; }
    // Per key field, 0-based below kMaxKeyFields.
    bool GetFieldDescending(std::size_t i) const { return bytes_[iso::kFieldDescending + i] != 0; }
    void SetFieldDescending(std::size_t i, bool value);
    std::uint16_t GetField(std::size_t i) const;
    void SetField(std::size_t i, std::uint16_t number);
    std::int32_t GetRootPage() const;
    void SetRootPage(std::int32_t offset);
    std::int32_t GetFreePage() const;
    void SetFreePage(std::int32_t offset);
    bool GetRemovalMark() const { return bytes_[iso::kRemovalMark] != 0; }
    void SetRemovalMark(bool value) { bytes_[iso::kRemovalMark] = value ? 1 : 0; }

private:
    std::array<std::uint8_t, kIndexSlotSize> bytes_;
};

class TIndexHeader {
public:
    TIndexHeader() { bytes_.fill(0); }

    std::uint8_t* Bytes() { return bytes_.data(); }
    const std::uint8_t* Bytes() const { return bytes_.data(); }
    void Clear() { bytes_.fill(0); }

    std::int32_t GetUpdateStamp() const;
    void SetUpdateStamp(std::int32_t stamp);
    std::uint8_t GetVersion() const { return bytes_[iho::kVersion]; }
    void SetVersion(std::uint8_t version) { bytes_[iho::kVersion] = version; }
    std::int32_t GetFileSize() const;
    void SetFileSize(std::int32_t size);
    std::uint8_t GetIndexCount() const { return bytes_[iho::kIndexCount]; }
    void SetIndexCount(std::uint8_t count) { bytes_[iho::kIndexCount] = count; }
    std::int32_t GetActiveRecordCount() const;
    void SetActiveRecordCount(std::int32_t count);
    bool GetNoPrimaryIndex() const { return bytes_[iho::kNoPrimaryIndex] != 0; }
    void SetNoPrimaryIndex(bool value) { bytes_[iho::kNoPrimaryIndex] = value ? 1 : 0; }
    bool GetHeaderChanged() const { return bytes_[iho::kHeaderChanged] != 0; }
    void SetHeaderChanged(bool value) { bytes_[iho::kHeaderChanged] = value ? 1 : 0; }

    // Slots 0..32; a slot number past 32 is the caller's fault.
    TIndexDefinition GetSlot(std::size_t slot) const;
    void SetSlot(std::size_t slot, const TIndexDefinition& definition);
    std::uint8_t* SlotBytes(std::size_t slot) { return bytes_.data() + SlotOffset(slot); }
    const std::uint8_t* SlotBytes(std::size_t slot) const {
        return bytes_.data() + SlotOffset(slot);
    }
    static std::size_t SlotOffset(std::size_t slot) { return iho::kSlots + slot * kIndexSlotSize; }

private:
    std::array<std::uint8_t, kIndexHeaderSize> bytes_;
};

}  // namespace veldor::engine
