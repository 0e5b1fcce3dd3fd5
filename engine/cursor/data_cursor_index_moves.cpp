// TDataCursor: positioning and stepping in index order, going to a record
// number, keeping the position after changes, and read-ahead sizing.
// Ordinals count keys in the whole index from 1; with a range the record
// number is the ordinal less the range's start, plus 1.
#include "engine/cursor/data_cursor.h"

#include "engine/storage/engine_error.h"

#include <cstring>

namespace veldor::engine {

namespace {

// Direction codes for RefreshCurrentRecord and the read-ahead counts; CountSequentialRawRecords
// takes any value other than kBackward as forward.
constexpr int kForward = 1;
constexpr int kBackward = 2;

}  // namespace

// Physical navigation is tested first because it has no tree to walk, then the empty set, which is
// marked without a descent. The callback returns false when its walk met a changed index;
// EndByIndex takes over the new position at its end, so a false result leaves no half-made move.
void TDataCursor::GotoFirstIndexPosition() {
    if (IsPhysicalNavigation()) return FirstPhysical();
    if (GetRecordCount() == 0) return ResetIndexPosition();
    RunIndexOperation([this] { return FirstByIndex(); });
}

void TDataCursor::GotoLastIndexPosition() {
    if (IsPhysicalNavigation()) return LastPhysical();
    if (GetRecordCount() == 0) return ResetIndexPosition();
    RunIndexOperation([this] { return LastByIndex(); });
}

// A zero count is tested after the empty check, so skipping by 0 on an empty set still resets the
// position.
void TDataCursor::SkipIndexKeys(std::int32_t count) {
    if (IsPhysicalNavigation()) return SkipPhysical(count);
    if (GetRecordCount() == 0) return ResetIndexPosition();
    if (count == 0) return;
    RunIndexOperation([this, count] { return SkipByIndex(count); });
}

bool TDataCursor::FirstByIndex() { return EndByIndex(true); }

bool TDataCursor::LastByIndex() { return EndByIndex(false); }

// The first (or last) visible entry, inside the range when one is active.
bool TDataCursor::EndByIndex(bool first) {
    TLeafWalk walk(&table_->IndexFile());
    bool empty = false;
    bool found = true;
    if (rangeActive_) {
        const auto scan = [&](TPage& page, std::int64_t& counter) {
            if (first) page.FirstRangeScan(indexView_, counter, rangeLowKey_.data());
            else page.LastRangeScan(indexView_, counter, rangeHighKey_.data());
        };
        // False means the index changed during the walk, which is then void. An empty tree or
        // range is a normal result and comes back through `empty` and `found`.
        if (!DescendIndex(scan, walk, empty)) return false;
        if (!empty && !CheckWithinRangeBounds(walk, first, found)) return false;
    } else {
        const auto scan = [first](TPage& page, std::int64_t& counter) {
            if (first) page.FirstScan(counter);
            else page.LastScan(counter);
        };
        if (!DescendIndex(scan, walk, empty)) return false;
    }
    // The search for a visible entry runs inward from the edge: forward from the first entry,
    // backward from the last.
    if (!empty && found && !Visible(walk.leaf) && !ScanVisible(walk, first, found)) return false;
    if (empty || !found) {
        ResetIndexPosition();
        return true;
    }
    MakeCurrent(walk);
    atBeginning_ = atEnd_ = false;
    return true;
}

// A range scan may stop just outside the range (past a leaf's end, or on
// the entry before the low key's neighbour): move to the neighbour's edge
// entry when that one is inside. `inside` false: the range holds no key.
bool TDataCursor::CheckWithinRangeBounds(TLeafWalk& walk, bool fromLow, bool& inside) {
    TPage& leaf = walk.leaf;
    inside = false;
    // With 20 entries in the leaf and a low key above them all, the scan stops at position 21,
    // where there is no entry. Entry 1 of the next leaf has the same ordinal, so the counter stays
    // as it is.
    if (fromLow && leaf.GetWorkPosition() > leaf.GetNumberOfKeyEntries()) {
        const TLeafStep step = FetchNeighbour(walk, true);
        if (step == TLeafStep::Changed) return false;
        if (step == TLeafStep::None) return true;
        leaf.SetWorkPosition(1);
    } else if (!fromLow &&
               CompareKeys(leaf.GetKeyEntryPtr(true), rangeHighKey_.data(), keySize_) > 0) {
        // The entry found is already above the high key, so the candidate is the last entry of the
        // previous leaf. Its ordinal is one less, for example 40 instead of 41, hence the
        // decrement below.
        const TLeafStep step = FetchNeighbour(walk, false);
        if (step == TLeafStep::Changed) return false;
        if (step == TLeafStep::None) return true;
        leaf.SetWorkPosition(leaf.GetNumberOfKeyEntries());
        --walk.counter;
    }
    // Both bounds are tested again. With keys 5 and 20 and a range of 10 to 12, the low scan stops
    // at 20, which is past the high key, so the range is empty.
    inside = InRange(leaf.GetKeyEntryPtr(true));
    return true;
}

bool TDataCursor::SkipByIndex(std::int32_t count) {
    const bool forward = count > 0;
    TLeafWalk walk(&table_->IndexFile());
    bool moved = false;
    if (!RefetchCurrentLeaf(walk, moved)) return false;
    // Widened before negating, as the smallest 32-bit count has no positive counterpart. If the
    // current entry vanished, the walk stands on its successor: a skip of 1 is then already done,
    // while a skip of -1 still has to step back.
    std::int64_t remaining = forward ? count : -static_cast<std::int64_t>(count);
    // Landing on the next entry after the current one vanished is a step.
    if (moved && forward && Visible(walk.leaf)) --remaining;
    bool atBeginning = false;
    bool atEnd = false;
    // Copy of the last visible entry passed, needed because the walk may run out of leaves on
    // filtered entries.
    TLeafWalk lastVisible(&table_->IndexFile());
    bool haveVisible = false;
    while (remaining > 0) {
        const TLeafStep step = StepEntry(walk, forward);
        if (step == TLeafStep::Changed) return false;
        if (step == TLeafStep::None) {
            (forward ? atEnd : atBeginning) = true;
            // A skip of 5 with two visible entries ahead, then hidden ones to the end of the
            // index, comes back to the second visible entry and reports the end.
            if (bitmapNavigation_ && haveVisible) {
                walk.leaf.Copy(lastVisible.leaf);
                walk.counter = lastVisible.counter;
            } else if (bitmapNavigation_ && !Visible(walk.leaf)) {
                // No visible entry was met and the starting one is hidden too, so there is nothing
                // to stand on.
                ResetIndexPosition();
                return true;
            }
            break;
        }
        if (rangeActive_ && !InRange(walk.leaf.GetKeyEntryPtr(true))) {
            (forward ? atEnd : atBeginning) = true;
            break;
        }
        // Hidden entries are passed without using up the count.
        if (!Visible(walk.leaf)) continue;
        --remaining;
        if (bitmapNavigation_) {
            lastVisible.leaf.Copy(walk.leaf);
            lastVisible.counter = walk.counter;
            haveVisible = true;
        }
    }
    MakeCurrent(walk);
    atBeginning_ = atBeginning;
    atEnd_ = atEnd;
    return true;
}

std::int32_t TDataCursor::GetRecordNumber() const {
    if (table_ == nullptr || IsPhysicalNavigation()) return logicalPosition_;
    // Without the test for 0, a cursor with no position and a range starting at 5 would report -4.
    return logicalPosition_ <= 0 ? 0 : logicalPosition_ - rangeStart_ + 1;
}

// Goes down by the subtree counts to the ordinal of the k-th key of the
// range; with bitmap navigation on to the next visible record from there.
void TDataCursor::GotoLogicalByIndex(std::int32_t number) {
    if (GetRecordCount() == 0) return ResetIndexPosition();
    if (number < 1) {
        GotoFirstIndexPosition();
        // Both flags together mean an empty set, so that state is kept and not turned into a plain
        // "before the first".
        if (!(atBeginning_ && atEnd_)) atBeginning_ = true, atEnd_ = false;
        return;
    }
    // The limit counts the keys of the range, hidden ones included, not the visible records.
    if (number > rangeEnd_ - rangeStart_ + 1) {
        GotoLastIndexPosition();
        if (!(atBeginning_ && atEnd_)) atEnd_ = true, atBeginning_ = false;
        return;
    }
    // With a range starting at ordinal 5, record number 3 is ordinal 5 + 3 - 1 = 7.
    const std::int64_t target = std::int64_t{rangeStart_} + number - 1;
    RunIndexOperation([this, target] {
        TLeafWalk walk(&table_->IndexFile());
        const auto scan = [&](TPage& page, std::int64_t& counter) {
            const std::uint16_t entries = page.GetNumberOfKeyEntries();
            if (page.IsLeaf()) {
                // The counter holds the ordinal of the leaf's first key: target 12 with counter 11
                // gives position 2. A position outside the leaf means the counts above do not
                // match the leaf, which is raised as corruption.
                const std::int64_t at = target - counter + 1;
                if (at < 1 || at > entries) RaiseIndexCorrupt();
                page.SetWorkPosition(static_cast<std::uint16_t>(at));
                counter = target;
                return;
            }
            std::uint16_t at = 1;
            // With subtree counts 10 and 8, counter 1 and target 12, 1 + 10 <= 12 moves on to the
            // second entry with counter 11. The last entry is taken without a test.
            while (at < entries && counter + page.GetLowerKeyEntryCount(at) <= target)
                counter += page.GetLowerKeyEntryCount(at++);
            page.SetWorkPosition(at);
        };
        bool empty = false;
        if (!DescendIndex(scan, walk, empty)) return false;
        bool found = !empty;
        if (found && !Visible(walk.leaf)) {
            if (!ScanVisible(walk, true, found)) return false;
            // Nothing visible from the target onward, so the nearest visible entry before it is
            // taken.
            if (!found && !ScanVisible(walk, false, found)) return false;
        }
        if (!found) {
            ResetIndexPosition();
            return true;
        }
        MakeCurrent(walk);
        atBeginning_ = atEnd_ = false;
        return true;
    });
}

void TDataCursor::SetToRecordNumber(std::int32_t number) {
    CheckForChangeDetection();
    try {
        // The read lock has to be released on both paths, as the move can raise.
        GotoLogicalRecordNumber(number);
    } catch (...) {
        ReadUnlockTable();
        throw;
    }
    ReadUnlockTable();
}

// After a change of index, range or filters: the same record when it is
// still visible, else the nearest one in the new order.
void TDataCursor::RepositionCurrentRecord() {
    if ((atBeginning_ && atEnd_) || atBeginning_ || !hasCurrentRecord_) return SetToBegin();
    if (atEnd_) return SetToEnd();
    if (IsPhysicalNavigation()) {
        GotoPhysicalRecordNumber(physicalRecord_);
        return RefreshCurrentRecord(kForward);
    }
    // The key comes from the buffered record and must be built before the refresh below overwrites
    // that buffer.
    std::vector<std::uint8_t> key(kKeyBufferSize, 0);
    GetKeyValues(currentRecord_.data(), key.data());
    if (!FindIndexKey(key.data(), true, true) && atBeginning_ && atEnd_) SetToBegin();
    RefreshCurrentRecord(kForward);
}

bool TDataCursor::GotoIndexBookmark(const std::uint8_t* bookmark) {
    std::vector<std::uint8_t> key(kKeyBufferSize, 0);
    // A bookmark holds just keySize_ bytes, so copying the full buffer size would read past its
    // end.
    std::memcpy(key.data(), bookmark, keySize_);
    return FindIndexKey(key.data(), true, false);
}

// Read-ahead.

std::uint32_t TDataCursor::GetNumReadAheadRecords(std::uint32_t count, int direction) const {
    if (IsPhysicalNavigation()) return CountSequentialRawRecords(count, direction);
    if (!page_ || atBeginning_ || atEnd_) return 1;
    return std::max<std::uint32_t>(1, page_->CountSequentialRecords(count, direction));
}

std::uint32_t TDataCursor::CountSequentialRawRecords(std::uint32_t count, int direction) const {
    const std::int32_t step = direction == kBackward ? -1 : 1;
    // The current record counts as the first of the run. From record 7 with 8 and 9 set and 10
    // clear, a count of 4 gives 3.
    std::uint32_t run = 1;
    for (std::int64_t number = std::int64_t{physicalRecord_} + step;
         run < count && number >= 1 && number <= navigation_->GetNumOfBits(); number += step) {
        if (!navigation_->IsBitSet(static_cast<std::int32_t>(number))) break;
        ++run;
    }
    return run;
}

std::uint32_t TDataCursor::GetNumReadAheadBlocks(std::uint32_t bytes) {
    const std::uint32_t block = GetBlobBlockBufferSize();
    // Rounds up to whole blocks: 1000 bytes in blocks of 512 need 2. A block size of 0 gives 0 and
    // avoids the division.
    return block == 0 ? 0 : (bytes + block - 1) / block;
}

}  // namespace veldor::engine
