// TPage: the scans and entry steps a cursor uses while it navigates.
#include "engine/storage/page.h"

#include "engine/storage/index_file_owner.h"
#include "engine/storage/little_endian.h"

#include <algorithm>

namespace veldor::engine {

// Binary search for the last entry strictly below `key`, or 0 if there is none. With keys 3, 5, 5,
// 8 and key 5 it tests positions 2 and 1 and returns 1, just before the first duplicate.
std::uint16_t TPage::FindLastBelow(const TIndexCursor& cursor, const std::uint8_t* key) const {
    RequireEntries();
    std::uint16_t found = 0;
    int low = 1;
    int high = count_;
    while (low <= high) {
        const int middle = (low + high) / 2;
        if (cursor.CompareKeys(GetKey(static_cast<std::uint16_t>(middle)), key, settings_.keySize) < 0) {
            found = static_cast<std::uint16_t>(middle);
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return found;
}

bool TPage::FindScan(const TIndexCursor& cursor, const std::uint8_t* key, bool after,
                     std::int64_t& count) {
    bool equal = false;
    const std::uint16_t last = FindLastNotAbove(cursor, key, settings_.keySize, equal);
    // Only a leaf can be placed after the match, possibly at count_ + 1. Otherwise a result of 0
    // is raised to entry 1.
    work_ = IsLeaf() && after ? static_cast<std::uint16_t>(last + 1) : std::max<std::uint16_t>(1, last);
    count += GetPageKeyCount(work_);
    return equal;
}

void TPage::FirstRangeScan(const TIndexCursor& cursor, std::int64_t& count, const std::uint8_t* key) {
    const std::uint16_t below = FindLastBelow(cursor, key);
    // A leaf lands on the first entry not below `key`, which may be count_ + 1; an inner page
    // stays on the entry before it.
    work_ = IsLeaf() ? static_cast<std::uint16_t>(below + 1) : std::max<std::uint16_t>(1, below);
    count += GetPageKeyCount(work_);
}

void TPage::LastRangeScan(const TIndexCursor& cursor, std::int64_t& count, const std::uint8_t* key) {
    bool equal = false;
    // If every entry is above `key`, work_ still becomes 1, so it does not prove that entry 1 is
    // within the range.
    work_ = std::max<std::uint16_t>(1, FindLastNotAbove(cursor, key, settings_.keySize, equal));
    count += GetPageKeyCount(work_);
}

// Counts how many entries from current_ on have record numbers that change by exactly one per
// step, capped at `count`. Numbers 7, 8, 9, 12 read forward from the first give 3. A direction
// other than 1 walks backward and expects falling numbers.
std::uint32_t TPage::CountSequentialRecords(std::uint32_t count, int direction) const {
    if (current_ < 1 || current_ > count_ || count == 0) return 0;
    const int step = direction == 1 ? 1 : -1;
    std::uint32_t run = 1;
    for (int at = current_ + step; run < count && at >= 1 && at <= count_; at += step, ++run) {
        // The sum is made in 64 bits so that a neighbour of the largest or smallest 32-bit number
        // cannot overflow.
        const std::int64_t expected = std::int64_t{GetPointer(static_cast<std::uint16_t>(at - step))} + step;
        if (GetPointer(static_cast<std::uint16_t>(at)) != expected) break;
    }
    return run;
}

void TPage::SetRecordNumber(std::int32_t number) {
    le::PutI32(Entry(current_), settings_.keySize, number);
    modified_ = true;
}

bool TPage::NextKeyEntry() {
    if (current_ >= count_) return false;
    ++current_;
    return true;
}

bool TPage::PriorKeyEntry() {
    if (current_ <= 1) return false;
    --current_;
    return true;
}

}  // namespace veldor::engine
