// One cached record of a data file: its number, its bytes and its place in
// the file's most-recently-used list. Cursors hold records through use
// counts; a modified record reaches the disk only when the file flushes.
//
// Record image: byte 0 deleted flag, bytes 1-4 the record's own number (or,
// when deleted, the next record of the free chain), bytes 5-8 the record ID,
// then the field slots.
#pragma once

#include "engine/storage/little_endian.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace veldor::engine {

class TDataFile;

namespace rco {
constexpr std::size_t kDeleted = 0;
constexpr std::size_t kNumberOrLink = 1;
constexpr std::size_t kRecordId = 5;
constexpr std::size_t kFirstField = 9;
}  // namespace rco

class TRecord {
public:
    explicit TRecord(TDataFile* owner);

    // Zeroes the buffer, stores the record number and, with `newId`, the
    // file's next record ID; the record is then unmodified.
    void Initialize(bool newId);
    // Takes `bytes` (S bytes as on disk, scrambled for encrypted tables).
    void Read(const std::uint8_t* bytes);
    // The same with the file's record size and scrambling given, for a
    // read-ahead that fills many records at once.
    void Read(const std::uint8_t* bytes, std::uint16_t size, bool encrypted);
    // Writes the record as it goes to disk into `bytes`.
    void Write(std::uint8_t* bytes);

    bool GetIsDeleted() const { return buffer_[rco::kDeleted] == 1; }
    void SetIsDeleted(bool deleted);
    std::int32_t GetNextFreeRecord() const;
    void SetNextFreeRecord(std::int32_t record);
    std::int32_t GetRecordID() const { return le::GetI32(buffer_.data(), rco::kRecordId); }
    void SetRecordID(std::int32_t id);
    std::int32_t GetRecordNumber() const { return recordNumber_; }
    void SetRecordNumber(std::int32_t number) { recordNumber_ = number; }
    std::uint16_t GetRecordSize() const { return recordSize_; }
    void SetRecordSize(std::uint16_t size) {
        recordSize_ = size;
        if (buffer_.size() < size) GrowBuffer(size);
    }
    void SetSortKeySize(std::uint32_t size);

    void Copy(const TRecord& other);
    bool IsEqualTo(const TRecord& other) const;
    bool IsEqualToRecordBuffer(const std::uint8_t* buffer) const;
    // Copies the field area (from byte 9 on) and marks the record modified.
    void CopyRecordBuffer(const std::uint8_t* buffer);
    std::uint8_t* GetRecordBufferPtr() { return buffer_.data(); }
    const std::uint8_t* GetRecordBufferPtr() const { return buffer_.data(); }
    std::uint8_t* GetSortKeyBufferPtr() { return sortKey_.data(); }

    bool GetModified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }
    std::uint16_t GetUseCount() const { return useCount_; }
    void IncUseCount() { ++useCount_; }
    void DecUseCount() {
        if (useCount_ > 0) --useCount_;
    }
    void ClearUseCount() { useCount_ = 0; }

    // Links of the owner's most-recently-used list.
    TRecord* previous = nullptr;
    TRecord* next = nullptr;

private:
    void GrowBuffer(std::uint16_t size);

    TDataFile* owner_;
    bool modified_ = false;
    std::uint16_t useCount_ = 0;
    std::int32_t recordNumber_ = 0;
    std::uint16_t recordSize_ = 0;
    std::vector<std::uint8_t> buffer_;
    std::vector<std::uint8_t> sortKey_;
};

// Spare records, recycled instead of freed. Records move between the stack
// and the file's cache as owned pointers.
class TRecordStack {
public:
    static constexpr std::size_t kInitialCapacity = 16383;

    explicit TRecordStack(TDataFile* owner);

    // The last spare (use count 0, sized for the file) or a new record.
    std::unique_ptr<TRecord> GetNewRecordInstance();
    void ReturnRecordInstance(std::unique_ptr<TRecord>& record);
    void FreeAllRecords() { spares_.clear(); }
    std::size_t GetCount() const { return spares_.size(); }

private:
    void GrowBuffer(std::uint16_t size);

    TDataFile* owner_;
    std::vector<std::unique_ptr<TRecord>> spares_;
};

}  // namespace veldor::engine
