// TPage: the range walk and the scans that follow a set of record numbers
// (a cursor's visible records, a filter's accepted ones) through a leaf.
#include "engine/storage/page.h"

#include "engine/storage/index_file_owner.h"
#include "engine/storage/record_number_set.h"

#include <algorithm>

namespace veldor::engine {

// Walks entries from work_ (at least 1) and leaves work_ on the entry where it stopped, or at
// count_ + 1. On a leaf with keys 3, 5, 5, 8, a start at 1, key 5 and a range end of 9, `exact`
// stops at position 2; without it the walk passes both fives and stops at 4. Both return true.
bool TPage::FindRangeScan(const TIndexCursor& cursor, const std::uint8_t* key, bool exact,
                          std::int64_t& count, const std::uint8_t* rangeEnd) {
    RequireEntries();
    const std::uint16_t start = std::max<std::uint16_t>(1, work_);
    const std::uint32_t k = settings_.keySize;
    std::uint16_t at = start;
    bool equal = false;
    for (; at <= count_; ++at) {
        const std::uint8_t* entry = GetKey(at);
        // The range end is tested before `equal` is updated, so a stop here or at a larger key
        // keeps the result of the previous entry.
        if (cursor.CompareKeys(entry, rangeEnd, k) > 0) break;
        const int order = cursor.CompareKeys(entry, key, k);
        if (order > 0) break;
        // Without `exact` the walk passes the equal keys, remembering them.
        equal = order == 0;
        if (equal && exact) break;
    }
    // An inner page goes back to the last entry passed unless an exact match stopped the walk, but
    // never before the start. This must precede the counting, which covers only the entries before
    // the final position.
    if (!IsLeaf() && !(equal && exact) && at > start) --at;
    for (std::uint16_t i = start; i < at; ++i) count += GetLowerKeyEntryCount(i);
    work_ = at;
    return equal && IsLeaf();
}

void TPage::RequireLeafEntries() const {
    RequireEntries();
    if (!IsLeaf()) RaiseCorrupt();
}

std::int32_t TPage::CheckedRecordNumber(std::uint16_t position) const {
    const std::int32_t number = GetPointer(position);
    if (number < 1) RaiseCorrupt();
    return number;
}

// Moves work_ and `count` by the same amount, so the count stays in step with the position. At an
// edge both are clamped: with work_ 10 of 10, a step of 1 adds 0 and returns false.
bool TPage::StepWork(int step, std::int64_t& count) {
    const int target = work_ + step;
    if (target < 1 || target > count_) {
        const std::uint16_t edge = step > 0 ? count_ : 1;
        count += edge - work_;
        work_ = edge;
        return false;
    }
    work_ = static_cast<std::uint16_t>(target);
    count += step;
    return true;
}

// With 10 entries and work_ 14, `count` changes by -3 and work_ becomes 11, so the next backward
// step lands on entry 10.
void TPage::EnterFromRight(std::int64_t& count) {
    // A backward scan may start one past the last entry (coming in from the
    // right neighbour); a position further out counts as that one.
    if (work_ <= count_ + 1) return;
    count += count_ + 1 - work_;
    work_ = static_cast<std::uint16_t>(count_ + 1);
}

// The step comes before the test, so the entry at work_ on arrival is not examined. On true, work_
// is the accepted entry; on false, it is the last one.
bool TPage::FilterScanForward(std::int64_t& count, const TRecordNumberSet& records) {
    RequireLeafEntries();
    while (StepWork(1, count))
        if (records.IsBitSet(CheckedRecordNumber(work_))) return true;
    return false;
}

bool TPage::FilterScanBackward(std::int64_t& count, const TRecordNumberSet& records) {
    RequireLeafEntries();
    EnterFromRight(count);
    while (StepWork(-1, count))
        if (records.IsBitSet(CheckedRecordNumber(work_))) return true;
    return false;
}

bool TPage::FilterRangeScanForward(const TIndexCursor& cursor, std::int64_t& count,
                                   const TRecordNumberSet& records, const std::uint8_t* rangeKey) {
    RequireLeafEntries();
    while (StepWork(1, count)) {
        // Keys equal to rangeKey still belong to the range. The first larger one ends the scan
        // with work_ resting on it and its step already counted.
        if (cursor.CompareKeys(GetKey(work_), rangeKey, settings_.keySize) > 0) return false;
        if (records.IsBitSet(CheckedRecordNumber(work_))) return true;
    }
    return false;
}

bool TPage::FilterRangeScanBackward(const TIndexCursor& cursor, std::int64_t& count,
                                    const TRecordNumberSet& records, const std::uint8_t* rangeKey) {
    RequireLeafEntries();
    EnterFromRight(count);
    while (StepWork(-1, count)) {
        if (cursor.CompareKeys(GetKey(work_), rangeKey, settings_.keySize) < 0) return false;
        if (records.IsBitSet(CheckedRecordNumber(work_))) return true;
    }
    return false;
}

// Starts at work_ itself and leaves it unmoved. True means the page ended without a key above
// `key`; false means such a key was met.
bool TPage::FilterSetIndexedBits(const TIndexCursor& cursor, const std::uint8_t* key,
                                 TRecordNumberSet& records) {
    RequireLeafEntries();
    for (std::uint16_t at = std::max<std::uint16_t>(1, work_); at <= count_; ++at) {
        if (cursor.CompareKeys(GetKey(at), key, settings_.keySize) > 0) return false;
        records.SetBit(CheckedRecordNumber(at));
    }
    return true;
}

}  // namespace veldor::engine
