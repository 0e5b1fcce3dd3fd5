// TDataCursor: ranges of the current index. A range is a low and a high
// key; its records are the keys between them, counted once as ordinals
// (range start and end) when the range or the table changes.
#include "engine/cursor/data_cursor.h"

#include "engine/cursor/cursor_read_unlock.h"
#include "engine/storage/engine_error.h"

#include <cstring>

namespace veldor::engine {

void TDataCursor::SetBeginIndexRange(const std::uint8_t* key) {
    rangeLowKey_.assign(kKeyBufferSize, 0);
    std::memcpy(rangeLowKey_.data(), key, keySize_);
}

void TDataCursor::SetEndIndexRange(const std::uint8_t* key) {
    rangeHighKey_.assign(kKeyBufferSize, 0);
    std::memcpy(rangeHighKey_.data(), key, keySize_);
}

void TDataCursor::CancelRange() {
    rangeLowKey_.assign(kKeyBufferSize, 0x00);
    rangeHighKey_.assign(kKeyBufferSize, 0xFF);
    rangeStart_ = 1;
    TIndexFile& file = table_->IndexFile();
    rangeEnd_ = file.GetIsOpen() ? file.GetActualRecordCount() : 0;
    rangeActive_ = false;
}

// One bound of a range: the caller's key, or the key of its record, with
// what the field count leaves open filled as the lowest (highest) key in
// this index's order; no bound at all is the lowest (highest) key.
void TDataCursor::BuildRangeKey(bool keyGiven, const std::uint8_t* data,
                                std::uint16_t fieldCount, bool lowest,
                                std::uint8_t* key) const {
    std::memset(key, 0, kKeyBufferSize);
    if (data == nullptr) return FillKeyFrom(key, 0, lowest);
    if (keyGiven) std::memcpy(key, data, keySize_);
    else GetKeyValues(data, key);
    const auto keyFieldCount = static_cast<std::uint16_t>(keyFields_.size());
    const bool unique = indexDefinition_.GetUnique();
    if (!(fieldCount > 0 && fieldCount < keyFieldCount) && unique) return;
    if (fieldCount == 0) fieldCount = keyFieldCount;
    FillKeyFrom(key, KeyPrefixLength(fieldCount), lowest);
}

void TDataCursor::SetRange(bool keyGiven, const std::uint8_t* low, std::uint16_t lowFieldCount,
                           const std::uint8_t* high, std::uint16_t highFieldCount) {
    if (IsPhysicalNavigation()) return;
    CheckForChangeDetection();
    TCursorReadUnlock unlock(*this);
    std::vector<std::uint8_t> key(kKeyBufferSize, 0);
    BuildRangeKey(keyGiven, low, lowFieldCount, true, key.data());
    SetBeginIndexRange(key.data());
    BuildRangeKey(keyGiven, high, highFieldCount, false, key.data());
    SetEndIndexRange(key.data());
    ActivateRange();
    RefreshRangeAndFilters();
    RepositionCurrentRecord();
}

void TDataCursor::ResetRange() {
    if (IsPhysicalNavigation()) return;
    CheckForChangeDetection();
    TCursorReadUnlock unlock(*this);
    CancelRange();
    RefreshRangeAndFilters();
    RepositionCurrentRecord();
}

void TDataCursor::UpdateRange() {
    if (updatingRange_) return;
    TIndexFile& file = table_->IndexFile();
    if (IsPhysicalNavigation() || !rangeActive_) {
        rangeStart_ = 1;
        rangeEnd_ = file.GetIsOpen() ? file.GetActualRecordCount() : 0;
        return;
    }
    if (CompareKeys(rangeLowKey_.data(), rangeHighKey_.data(), keySize_) > 0) {
        rangeStart_ = rangeEnd_ = 0;
        return;
    }
    updatingRange_ = true;
    try {
        std::int32_t start = 0;
        std::int32_t end = 0;
        RunIndexOperation([&] { return UpdateRangeStart(start) && UpdateRangeEnd(end); });
        // Keys between the bounds but none inside: an empty range.
        if (start == 0 || end == 0 || end < start) start = end = 0;
        rangeStart_ = start;
        rangeEnd_ = end;
    } catch (...) {
        updatingRange_ = false;
        throw;
    }
    updatingRange_ = false;
}

bool TDataCursor::UpdateRangeStart(std::int32_t& start) {
    TLeafWalk walk(&table_->IndexFile());
    bool empty = false;
    bool pastEnd = false;
    if (!LocateKey(rangeLowKey_.data(), walk, empty, pastEnd)) return false;
    start = empty || pastEnd ? 0 : static_cast<std::int32_t>(walk.counter);
    return true;
}

bool TDataCursor::UpdateRangeEnd(std::int32_t& end) {
    TLeafWalk walk(&table_->IndexFile());
    const auto scan = [&](TPage& page, std::int64_t& counter) {
        page.LastRangeScan(indexView_, counter, rangeHighKey_.data());
    };
    bool empty = false;
    if (!DescendIndex(scan, walk, empty)) return false;
    end = 0;
    if (empty) return true;
    if (CompareKeys(walk.leaf.GetKeyEntryPtr(true), rangeHighKey_.data(), keySize_) <= 0) {
        end = static_cast<std::int32_t>(walk.counter);
        return true;
    }
    // Every key of that leaf is above the high key: the left neighbour's
    // last one is the range's end, if it is not above it too.
    const TLeafStep step = FetchNeighbour(walk, false);
    if (step == TLeafStep::Changed) return false;
    if (step == TLeafStep::None) return true;
    walk.leaf.SetWorkPosition(walk.leaf.GetNumberOfKeyEntries());
    if (CompareKeys(walk.leaf.GetKeyEntryPtr(true), rangeHighKey_.data(), keySize_) <= 0)
        end = static_cast<std::int32_t>(walk.counter - 1);
    return true;
}

// The range's records in the range bitmap, for navigation through bitmaps.
void TDataCursor::MarkRangeRecords() {
    range_->SetNumOfBits(navigation_->GetNumOfBits());
    range_->ClearBits();
    if (IsPhysicalNavigation() || !rangeActive_ || rangeStart_ == 0) return;
    RunIndexOperation([this] { return MarkRangeRecordsStep(); });
}

bool TDataCursor::MarkRangeRecordsStep() {
    range_->ClearBits();
    TLeafWalk walk(&table_->IndexFile());
    bool empty = false;
    bool pastEnd = false;
    if (!LocateKey(rangeLowKey_.data(), walk, empty, pastEnd)) return false;
    if (empty || pastEnd) return true;
    while (walk.leaf.FilterSetIndexedBits(indexView_, rangeHighKey_.data(), *range_)) {
        const TLeafStep step = FetchNeighbour(walk, true);
        if (step == TLeafStep::Changed) return false;
        if (step == TLeafStep::None) return true;
        walk.leaf.SetWorkPosition(1);
    }
    return true;
}

}  // namespace veldor::engine
