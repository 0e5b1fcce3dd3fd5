// One B-tree page of an index file in memory: its 13-byte header, its entries
// expanded to fixed-size slots, and the in-page key-entry operations
// (insert, delete, move between pages, compression, scans).
//
// Page image: byte 0 type, 1-2 entry count, 3-6 left page, 7-10 right page,
// 11-12 compressed size (compressed leaves only), 13.. entries. A non-leaf
// entry is K key bytes, the child's offset and its subtree's key count; a
// leaf entry K key bytes and a record number. Compressed leaves store each
// key relative to the previous one (see the encoders in page.cpp).
//
// In memory every entry takes K + 8 bytes: key, record number or child
// offset, and lower key count (1 on a leaf). Positions are 1-based.
#pragma once

#include "engine/storage/index_header.h"

#include <cstdint>
#include <vector>

namespace veldor::engine {

class TIndexFile;
class TIndexCursor;
class TRecordNumberSet;

constexpr std::size_t kPageHeaderSize = 13;
constexpr std::size_t kPageEntryArea = kIndexPageSize - kPageHeaderSize;  // 4083

// Byte offsets inside a page header.
namespace ipo {
constexpr std::size_t kType = 0;
constexpr std::size_t kCount = 1;
constexpr std::size_t kLeft = 3;
constexpr std::size_t kRight = 7;
constexpr std::size_t kCompressedSize = 11;
constexpr std::size_t kEntries = 13;
}  // namespace ipo

enum TPageType : std::uint8_t {
    ptRoot = 0,      // root with children
    ptInner = 1,     // inner page
    ptLeaf = 2,      // leaf
    ptRootLeaf = 3,  // root that is also a leaf
};

// What a page takes over from its index slot.
struct TPageSettings {
    std::uint16_t keySize = 0;
    std::uint8_t slot = 0;
    bool descending = false;
    bool unique = true;
    std::uint8_t compression = icNone;
};

class TPage {
public:
    explicit TPage(TIndexFile* owner);

    void Setup(const TPageSettings& settings, std::int32_t offset);
    // Takes a plain (unscrambled) 4096-byte image. A page fetched as a free
    // page keeps only its header. Raises 8965 for any damage.
    void Read(const std::uint8_t* image, bool free);
    // Writes the plain image; 8965 when a compressed leaf does not fit.
    void Write(std::uint8_t* image) const;
    // Type 0, no entries, no neighbours, not free.
    void Initialize();
    void Copy(const TPage& other);

    // Capacity: non-leaf 4083 div (K + 10), leaf without compression
    // 4083 div (K + 6); a compressed leaf is bounded by its compressed size
    // (at most 4083 div 6 entries).
    std::uint16_t GetMaximumKeyEntries() const;
    bool Overflows() const;
    bool IsUnderfull() const;
    bool IsLeaf() const { return type_ == ptLeaf || type_ == ptRootLeaf; }
    bool IsRoot() const { return type_ == ptRoot || type_ == ptRootLeaf; }
    bool IsCompressedLeaf() const { return IsLeaf() && settings_.compression != icNone; }

    std::uint16_t GetNumberOfKeyEntries() const { return count_; }
    std::uint8_t GetPageType() const { return type_; }
    void SetPageType(std::uint8_t type) { type_ = type; }
    std::int32_t GetLeftPageOffset() const { return left_; }
    void SetLeftPageOffset(std::int32_t offset) { left_ = offset; }
    std::int32_t GetRightPageOffset() const { return right_; }
    void SetRightPageOffset(std::int32_t offset) { right_ = offset; }
    std::int32_t GetPageOffset() const { return offset_; }
    std::int32_t GetParentPageOffset() const { return parent_; }
    void SetParentPageOffset(std::int32_t offset) { parent_ = offset; }
    std::uint16_t GetCompressedSize() const { return compressedSize_; }
    std::uint16_t CalculateCompressedSize() const;
    const TPageSettings& GetSettings() const { return settings_; }
    std::uint16_t GetKeySize() const { return settings_.keySize; }
    std::uint8_t GetIndexSlot() const { return settings_.slot; }

    // Entries by 1-based position.
    const std::uint8_t* GetKey(std::uint16_t position) const;
    void SetKey(std::uint16_t position, const std::uint8_t* key);
    // Leaf: the record number; non-leaf: the child page offset.
    std::int32_t GetPointer(std::uint16_t position) const;
    std::int32_t GetLowerKeyEntryCount(std::uint16_t position) const;
    void SetLowerKeyEntryCount(std::uint16_t position, std::int32_t count);
    // A leaf: its entry count; a non-leaf: the sum of its lower counts.
    std::int64_t GetTotalLowerKeyEntryCount() const;
    // Keys before `position` in this page's subtree.
    std::int64_t GetPageKeyCount(std::uint16_t position) const;

    std::uint16_t GetCurrentPosition() const { return current_; }
    void SetCurrentPosition(std::uint16_t position) { current_ = position; }
    std::uint16_t GetWorkPosition() const { return work_; }
    void SetWorkPosition(std::uint16_t position) { work_ = position; }
    void SynchKeyCounter() { current_ = work_; }

    // Inserts after `position` (0: in front); the new entry becomes current.
    void InsertKeyEntry(std::uint16_t position, const std::uint8_t* key, std::int32_t pointer,
                        std::int32_t lowerCount);
    void DeleteKeyEntry(std::uint16_t position);
    // Moves the entries first..first+count-1 of `source` to the end (or the
    // front) of this page.
    void AppendEntriesFrom(TPage& source, std::uint16_t first, std::uint16_t count);
    void PrependEntriesFrom(TPage& source, std::uint16_t first, std::uint16_t count);
    // Moves the upper half to the empty `target`; compressed leaves then
    // shift entries until both fit (8965 when they cannot).
    void SplitIntoPage(TPage& target);

    // Binary search (cursor ordering): the last entry not above `key` over
    // `length` bytes, 0 when every entry is above; `equal` when it matches.
    std::uint16_t FindLastNotAbove(const TIndexCursor& cursor, const std::uint8_t* key,
                                   std::uint32_t length, bool& equal) const;
    // Current position on the equal entry, else the last below (0 when all
    // are above: insertion goes after the current position).
    void InsertScan(const TIndexCursor& cursor, const std::uint8_t* key);
    // As InsertScan but at least 1; true when equal on a leaf.
    bool DeleteScan(const TIndexCursor& cursor, const std::uint8_t* key);
    bool SearchScan(const TIndexCursor& cursor, const std::uint8_t* key);
    // Work position; over `length` bytes.
    bool FindExactScan(const TIndexCursor& cursor, const std::uint8_t* key, std::uint32_t length);
    void FirstScan(std::int64_t& count);
    void LastScan(std::int64_t& count);
    // Work position: on a leaf with `after`, the first entry above the key
    // (count + 1 when none); otherwise the equal entry or the last below (at
    // least 1). Adds the keys before the position to `count`; true when equal.
    bool FindScan(const TIndexCursor& cursor, const std::uint8_t* key, bool after,
                  std::int64_t& count);
    // Work position: on a leaf the first entry not below the key (count + 1
    // when none), on a non-leaf the child that may hold it; adds the keys
    // before the position to `count`.
    void FirstRangeScan(const TIndexCursor& cursor, std::int64_t& count, const std::uint8_t* key);
    void BeginRangeScan(const TIndexCursor& cursor, std::int64_t& count, const std::uint8_t* key) {
        FirstRangeScan(cursor, count, key);
    }
    // Work position on the last entry not above the key (at least 1).
    void LastRangeScan(const TIndexCursor& cursor, std::int64_t& count, const std::uint8_t* key);
    void EndRangeScan(const TIndexCursor& cursor, std::int64_t& count, const std::uint8_t* key) {
        LastRangeScan(cursor, count, key);
    }
    // Walks the work position forward from where it is (at least 1) over
    // the entries below the key (with `exact` clear, also over the equal
    // ones) that are not above `rangeEnd`, adding their lower counts to
    // `count`. A leaf stops on the first entry not passed (count + 1 when
    // none); a non-leaf steps back to the child that may hold the key.
    // True when an equal key was found on a leaf.
    bool FindRangeScan(const TIndexCursor& cursor, const std::uint8_t* key, bool exact,
                       std::int64_t& count, const std::uint8_t* rangeEnd);
    // Leaf only. Moves the work position to the next (previous) entry whose
    // record number is in `records`, changing `count` by one per entry
    // moved. At the page's end the result is false and the work position
    // rests on the last (first) entry, so a caller that starts the
    // neighbour at position 0 (count + 1) keeps its count right.
    bool FilterScanForward(std::int64_t& count, const TRecordNumberSet& records);
    bool FilterScanBackward(std::int64_t& count, const TRecordNumberSet& records);
    // As above, also false on reaching an entry above (below) `rangeKey`;
    // the work position then rests on that entry.
    bool FilterRangeScanForward(const TIndexCursor& cursor, std::int64_t& count,
                                const TRecordNumberSet& records, const std::uint8_t* rangeKey);
    bool FilterRangeScanBackward(const TIndexCursor& cursor, std::int64_t& count,
                                 const TRecordNumberSet& records, const std::uint8_t* rangeKey);
    // Leaf only. Adds the record number of every entry from the work
    // position on (at least 1) whose key is not above `key`. True when the
    // page's last key is not above it: the caller goes on with the next page.
    bool FilterSetIndexedBits(const TIndexCursor& cursor, const std::uint8_t* key,
                              TRecordNumberSet& records);
    // Entries from the current one on (direction 1) or back whose record
    // numbers run consecutively, the current one included; at most `count`.
    std::uint32_t CountSequentialRecords(std::uint32_t count, int direction) const;

    // The current (or work) entry.
    std::int32_t GetRecordNumber() const { return GetPointer(current_); }
    void SetRecordNumber(std::int32_t number);
    std::int32_t GetWorkRecordNumber() const { return GetPointer(work_); }
    std::int32_t GetWorkLowerKeyEntryCount() const { return GetLowerKeyEntryCount(work_); }
    const std::uint8_t* GetKeyEntryPtr(bool work) const { return GetKey(work ? work_ : current_); }
    void UpdateKeyEntry(const std::uint8_t* key) { SetKey(current_, key); }
    bool NextKeyEntry();
    bool PriorKeyEntry();
    void FirstKeyEntry() { current_ = count_ > 0 ? 1 : 0; }
    void LastKeyEntry() { current_ = count_; }

    bool GetModified() const { return modified_; }
    void SetModified(bool value) { modified_ = value; }
    bool GetFree() const { return free_; }
    void SetFree(bool value) { free_ = value; }
    std::uint16_t GetUseCount() const { return useCount_; }
    void IncUseCount() { ++useCount_; }
    void DecUseCount() {
        if (useCount_ > 0) --useCount_;
    }
    void ClearUseCount() { useCount_ = 0; }

    // Links of the slot's most-recently-used list.
    TPage* previous = nullptr;
    TPage* next = nullptr;

private:
    [[noreturn]] void RaiseCorrupt() const;
    std::size_t Stride() const { return settings_.keySize + 8u; }
    std::uint8_t* Entry(std::uint16_t position);
    const std::uint8_t* Entry(std::uint16_t position) const;
    void Reserve(std::size_t entries);
    void ReadEntries(const std::uint8_t* area);
    void ReadCompressedEntries(const std::uint8_t* area);
    void RequireEntries() const;
    void RemoveEntries(std::uint16_t first, std::uint16_t count);
    // Bytes of one entry of a compressed leaf.
    std::size_t EntrySize(std::uint16_t position) const;
    static std::uint16_t ClampSize(std::int64_t size);
    std::uint16_t FindLastBelow(const TIndexCursor& cursor, const std::uint8_t* key) const;
    // The record number of a leaf entry: a page's own bytes, so a number
    // below 1 is a damaged index (8965). Requires a leaf with entries.
    std::int32_t CheckedRecordNumber(std::uint16_t position) const;
    void RequireLeafEntries() const;
    // One step of a filter scan: false when `step` leaves the page, the
    // work position then on the page's edge and `count` following it.
    bool StepWork(int step, std::int64_t& count);
    void EnterFromRight(std::int64_t& count);

    TIndexFile* owner_;
    TPageSettings settings_;
    bool modified_ = false;
    bool free_ = false;
    std::uint16_t useCount_ = 0;
    std::int32_t offset_ = 0;
    std::int32_t parent_ = 0;
    std::uint16_t compressedSize_ = 0;
    std::uint16_t count_ = 0;
    std::uint16_t current_ = 0;
    std::uint16_t work_ = 0;
    std::uint8_t type_ = ptRoot;
    std::int32_t left_ = 0;
    std::int32_t right_ = 0;
    std::vector<std::uint8_t> entries_;
};

}  // namespace veldor::engine
