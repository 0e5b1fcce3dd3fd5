// TDataCursor: change detection (other writers seen through the tables'
// update stamps) and the cursor's range, live and navigation bitmaps.
#include "engine/cursor/data_cursor.h"

#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/little_endian.h"

#include <algorithm>

namespace veldor::engine {

namespace {

// The data file's read-ahead window: a scan reads the headers about once
// per window it reads from disk.
constexpr std::uint32_t kReadAheadBytes = 65535;

}  // namespace

void TDataCursor::SynchLastUpdateStamps() {
    dataStamp_ = static_cast<std::uint32_t>(table_->GetLastDataUpdateStamp());
    indexStamp_ = static_cast<std::uint32_t>(table_->GetLastIndexUpdateStamp());
    blobStamp_ = static_cast<std::uint32_t>(table_->GetLastBlobUpdateStamp());
}

// Read-only tables are still written by others, so only an exclusive
// cursor skips the comparison.
bool TDataCursor::PerformChangeDetection(bool readHeaders) {
    if (exclusive_) return false;
    if (readHeaders) {
        table_->PerformChangeDetection();
        const std::uint32_t size = std::max<std::uint32_t>(recordSize_, 1);
        stepsBeforeHeaderRead_ = std::max<std::uint32_t>(1, kReadAheadBytes / size);
    }
    const auto data = static_cast<std::uint32_t>(table_->GetLastDataUpdateStamp());
    const auto index = static_cast<std::uint32_t>(table_->GetLastIndexUpdateStamp());
    const auto blob = static_cast<std::uint32_t>(table_->GetLastBlobUpdateStamp());
    if (data == dataStamp_ && index == indexStamp_ && blob == blobStamp_) return false;
    dataStamp_ = data, indexStamp_ = index, blobStamp_ = blob;
    return true;
}

TDataCursor::TCursorPlace TDataCursor::GetPlace() const {
    return {GetBookmark(), atBeginning_, atEnd_};
}

// The ends come from the place, not the cursor: a rebuild in between may
// have moved it. A cursor on no record (after SetToBegin, its next step
// goes to the first one) stays on none: an index bookmark of that state
// would land on the first record and the next step would pass over it.
void TDataCursor::ReturnToBookmark(const TCursorPlace& place) {
    if (place.atBeginning && place.atEnd) {
        ResetIndexPosition();
        return RefreshCurrentRecord(1);
    }
    if (place.atBeginning) return SetToBegin();
    if (place.atEnd) return SetToEnd();
    if (!IsPhysicalNavigation()) {
        GotoIndexBookmark(place.bookmark.data());
        return RefreshCurrentRecord(1);
    }
    GotoPhysicalRecordNumber(le::GetI32(place.bookmark.data(), 0));
    RefreshCurrentRecord(1);
}

// Every shared cursor looks, read-only ones included: a source cursor on a
// table that others write must see their records. Detection moves nothing,
// so the bookmark taken after it is the one from before.
void TDataCursor::CheckForCursorChanges(bool readHeaders) {
    if (exclusive_) return;
    if (!PerformChangeDetection(readHeaders)) return;
    const TCursorPlace place = GetPlace();
    RefreshRangeAndFilters();
    ReturnToBookmark(place);
}

// Another process's change is seen within one window of calls, and at once
// where a call reads from disk (the read lock compares the headers); a
// change made in this process is seen at the next call. Strict detection
// keeps its read lock on every call.
void TDataCursor::CheckForWindowChanges() {
    if (exclusive_) return;
    if (stepsBeforeHeaderRead_ == 0 || table_->GetSession().StrictChangeDetection)
        return CheckForChangeDetection();
    --stepsBeforeHeaderRead_;
    CheckForCursorChanges(false);
}

void TDataCursor::CheckForChangeDetection() {
    if (table_->GetSession().StrictChangeDetection) {
        if (!table_->GetReadLockHeld()) {
            const TCursorPlace place = GetPlace();
            bool changed = table_->ReadLockTable();
            readLockTaken_ = true;
            if (!changed) changed = PerformChangeDetection();
            if (changed) {
                RefreshRangeAndFilters();
                ReturnToBookmark(place);
            }
        }
        return;
    }
    CheckForCursorChanges();
}

void TDataCursor::ReadUnlockTable() {
    if (!readLockTaken_) return;
    readLockTaken_ = false;
    table_->ReadUnlockTable();
}

// For a file read inside an operation: false when the table changed, after
// the cursor rebuilt its bitmaps; the caller fetches again.
bool TDataCursor::ReadLockTable() {
    // Under the table write lock (a record change) nobody else writes: the
    // lock took in any earlier change, and stamps that moved since are this
    // process's own flushes. Restarting would abandon the change half made.
    if (table_->GetWriteLockHeld()) return true;
    bool changed = table_->ReadLockTable();
    if (!changed) changed = PerformChangeDetection();
    if (!changed) return true;
    RefreshRangeAndFilters();
    if (IsPhysicalNavigation()) GotoPhysicalRecordNumber(physicalRecord_);
    else if (!(atBeginning_ && atEnd_)) GotoIndexBookmark(CurrentIndexKey().data());
    return false;
}

void TDataCursor::Refresh() {
    CheckForChangeDetection();
    const TCursorPlace place = GetPlace();
    RefreshRangeAndFilters();
    ReturnToBookmark(place);
    ReadUnlockTable();
}

void TDataCursor::RefreshRangeAndFilters() {
    UpdateRange();
    UpdateAllFilters();
    RebuildFilterBitmap();
}

void TDataCursor::SizeNavigationBitmap() {
    navigation_->SetNumOfBits(table_->DataFile().GetPhysicalRecordsUsed());
}

// Live records come from their deleted flags, through the record cache:
// the records are the truth, so an index that disagrees with them (damage,
// or a table written below the cursor) can neither hide a live record nor
// show a deleted one. The flags are read only for the records a result
// holds (DropDeletedRecords), so a query that an index answers reads a few
// records, not the table.
void TDataCursor::UpdateDeletedBitmap() {
    const std::int32_t count = navigation_->GetNumOfBits();
    live_->SetNumOfBits(count);
    live_->SetBits();
    liveKnown_->SetNumOfBits(count);
    liveChecked_ = HasNoDeletedRecords();
    if (liveChecked_) liveKnown_->SetBits();
    else liveKnown_->ClearBits();
}

// A table whose free chain is empty and whose live count (kept by the index
// file) equals its records has none deleted: both counters must agree, so
// a damaged chain alone does not hide deleted records.
bool TDataCursor::HasNoDeletedRecords() {
    TDataFile& file = table_->DataFile();
    if (file.GetHeader().GetFirstFreeRecord() != 0) return false;
    const TIndexFile& index = table_->IndexFile();
    return index.GetIsOpen() && index.GetActualRecordCount() == file.GetPhysicalRecordsUsed();
}

void TDataCursor::ForgetLiveRecords() {
    live_->SetNumOfBits(0);
    liveKnown_->SetNumOfBits(0);
    liveChecked_ = false;
}

void TDataCursor::DropDeletedRecords(TRecordsBitmap& bitmap) {
    if (liveChecked_) return;
    TDataFile& file = table_->DataFile();
    const std::int32_t known = std::min(live_->GetNumOfBits(), liveKnown_->GetNumOfBits());
    std::int32_t position = 0;
    std::int32_t counter = 0;
    while (bitmap.GetNextBitsSet(position, 1, counter)) {
        if (position > known) break;  // beyond the live bitmap: sized by the next rebuild
        if (!liveKnown_->IsBitSet(position)) {
            liveKnown_->SetBit(position);
            TRecordHold hold(file, position);
            if (hold->GetIsDeleted()) live_->ClearBit(position);
        }
        if (!live_->IsBitSet(position)) bitmap.ClearBit(position);
    }
}

// Range, live and filter bitmaps from the table; restarts bounded as in
// every table operation.
void TDataCursor::UpdateAllFilters() {
    // Never inside a running rebuild (a read that saw a change asks for one).
    if (!bitmapNavigation_ || updatingRange_ || updatingFilters_) return;
    updatingRange_ = true;
    try {
        TTableOperation operation(*table_);
        while (!UpdateAllFilterBitmaps()) {
            operation.Restart();
            if (operation.GetRestarts() > kMaxOperationRestarts) Raise(ec::kRecordChanged);
        }
    } catch (...) {
        updatingRange_ = false;
        throw;
    }
    updatingRange_ = false;
}

void TDataCursor::RebuildFilterBitmap() {
    if (!bitmapNavigation_) return;
    if (navigation_->GetNumOfBits() == 0) {
        filteredCount_ = 0;
        return;
    }
    navigation_->Assign(*live_);
    if (rangeActive_) navigation_->AndBits(*range_);
    for (const auto& filter : filters_)
        if (filter->GetActive()) navigation_->AndBits(filter->Bitmap());
    DropDeletedRecords(*navigation_);
    filteredCount_ = navigation_->GetTotalBitsSet();
}

void TDataCursor::UpdateRecordInBitmap(std::int32_t number, const std::uint8_t* record) {
    SizeNavigationBitmap();
    if (navigation_->GetNumOfBits() == 0) {
        range_->SetNumOfBits(0);
        ForgetLiveRecords();
        return;
    }
    if (rangeActive_) {
        // Sized first: an appended record inside the range must show.
        if (range_->GetNumOfBits() < number) range_->SetNumOfBits(navigation_->GetNumOfBits());
        std::vector<std::uint8_t> key(kKeyBufferSize, 0);
        GetKeyValues(record, key.data());
        if (InRange(key.data())) range_->SetBit(number);
        else range_->ClearBit(number);
    }
    if (live_->GetNumOfBits() < number) live_->SetNumOfBits(navigation_->GetNumOfBits());
    if (liveKnown_->GetNumOfBits() < number) liveKnown_->SetNumOfBits(navigation_->GetNumOfBits());
    live_->SetBit(number);
    liveKnown_->SetBit(number);
    for (const auto& filter : filters_)
        if (filter->GetActive()) filter->UpdateRecord(number, record);
    UpdateNavigationBit(number);
}

// Only record `number` changed since the navigation bitmap was built: its
// bit and the count follow, without a pass over the whole bitmap (a bulk
// change would otherwise cost time quadratic in the table's size).
void TDataCursor::UpdateNavigationBit(std::int32_t number) {
    if (!bitmapNavigation_) return;
    bool visible = live_->IsBitSet(number) && (!rangeActive_ || range_->IsBitSet(number));
    for (const auto& filter : filters_)
        if (filter->GetActive() && !filter->Bitmap().IsBitSet(number)) visible = false;
    if (visible == navigation_->IsBitSet(number)) return;
    if (visible) {
        navigation_->SetBit(number);
        ++filteredCount_;
    } else {
        navigation_->ClearBit(number);
        --filteredCount_;
    }
}

// The navigation bit goes too, and the count drops only for a record that
// was visible.
void TDataCursor::DeleteRecordInBitmap(std::int32_t number) {
    if (rangeActive_) range_->ClearBit(number);
    live_->ClearBit(number);
    if (number <= liveKnown_->GetNumOfBits()) liveKnown_->SetBit(number);
    for (const auto& filter : filters_)
        if (filter->GetActive()) filter->DeleteRecord(number);
    if (navigation_->IsBitSet(number)) {
        navigation_->ClearBit(number);
        --filteredCount_;
    }
}

}  // namespace veldor::engine
