// TDataCursor: record write locks, and the table write lock a record change
// runs under. Inside one process the table's cursor-lock bitmap keeps two
// cursors off one record at once, without waiting for file-lock retries.
#include "engine/cursor/data_cursor.h"

#include "engine/storage/engine_error.h"

namespace veldor::engine {

void TDataCursor::CheckNotReadOnly() const {
    if (!isOpen_) Raise(ec::kNoCurrentRecord);
    if (readOnly_ || tableReadOnly_ || table_->GetReadOnly()) Raise(ec::kAccessDenied);
}

void TDataCursor::UserWriteLockRecord(std::int32_t number) {
    const TCursorPlace place = GetPlace();
    if (number == 0) number = GetPhysicalRecordNumber();
    if (number <= 0) Raise(ec::kNoCurrentRecord);
    if (table_->CheckForCursorRecordWriteLock(number)) Raise(ec::kRecordInUse);
    bool changed = table_->UserWriteLockRecord(number);
    table_->AddCursorRecordWriteLock(number);
    // Inside a record change the table write lock already looked.
    if (table_->GetWriteLockHeld()) return;
    if (!changed) changed = PerformChangeDetection();
    else PerformChangeDetection();
    if (!changed) return;
    RefreshRangeAndFilters();
    ReturnToBookmark(place);
}

void TDataCursor::UserWriteUnlockRecord(std::int32_t number) {
    if (number == 0) number = GetPhysicalRecordNumber();
    if (number <= 0) Raise(ec::kNoCurrentRecord);
    table_->RemoveCursorRecordWriteLock(number);
    table_->UserWriteUnlockRecord(number);
}

// Another writer's flushed change is taken in (the table drops its caches)
// before anything is checked. The cursor's bitmaps follow only when the
// change repositions: an append without it (an import) never pays for
// rebuilding them, and the cursor's next move sees the new stamps.
void TDataCursor::LockTableForChange() {
    table_->WriteLockTable();
    foreignChange_ = !exclusive_ &&
                     (dataStamp_ != static_cast<std::uint32_t>(table_->GetLastDataUpdateStamp()) ||
                      indexStamp_ != static_cast<std::uint32_t>(table_->GetLastIndexUpdateStamp()) ||
                      blobStamp_ != static_cast<std::uint32_t>(table_->GetLastBlobUpdateStamp()));
}

}  // namespace veldor::engine
