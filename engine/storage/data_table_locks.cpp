// TDataTable: read, write, user, record and semaphore locks.
//
// A table whose files are read-only takes no file locks but semaphores. An
// exclusive table takes no read or write locks, and user table and record
// locks only while it holds its transaction lock. The flags and bitmaps
// here are what stop one table from taking the same lock twice; the file
// layer's lock list makes two tables of one process exclude each other as
// two processes do.
#include "engine/storage/data_table.h"

#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/lock_bytes.h"
#include "engine/storage/lock_wait.h"

#include <algorithm>

namespace veldor::engine {

bool TDataTable::RetryUserLock(const std::function<bool()>& attempt) const {
    const TDataSession& session = GetSession();
    return RetryLock({session.LockRetryCount, session.LockWaitTime}, attempt);
}

bool TDataTable::TakeReadBytes(std::uint16_t& indexByte, std::uint16_t& blobByte) {
    if (!indexFile_->ReadLock(indexByte)) return false;
    if (!HasBlobFile() || blobFile_->ReadLock(blobByte)) return true;
    indexFile_->ReadUnLock(indexByte);
    indexByte = 0;
    return false;
}

bool TDataTable::ReleaseReadBytes(std::uint16_t indexByte, std::uint16_t blobByte) {
    bool released = indexFile_->ReadUnLock(indexByte);
    if (HasBlobFile()) released = blobFile_->ReadUnLock(blobByte) && released;
    return released;
}

bool TDataTable::ReadLockTable() {
    if (TakesNoLocks() || exclusive_) return false;
    if (readLocked_ || userReadLocked_ || userTableLocked_ || writeLocked_ || transactionLocked_)
        return false;
    if (!TakeReadBytes(readIndexByte_, readBlobByte_)) Raise(ec::kLockFailure);
    readLocked_ = true;
    readLockEndsWithOperation_ = operationDepth_ > 0;
    return PerformChangeDetection();
}

void TDataTable::ReadUnlockTable() {
    if (!readLocked_) return;
    readLocked_ = false;
    readLockEndsWithOperation_ = false;
    const bool released = ReleaseReadBytes(readIndexByte_, readBlobByte_);
    readIndexByte_ = readBlobByte_ = 0;
    if (!released) Raise(ec::kCannotUnlock);
}

bool TDataTable::UserReadLockTable() {
    if (TakesNoLocks() || exclusive_ || userReadLocked_) return false;
    if (!TakeReadBytes(userReadIndexByte_, userReadBlobByte_)) Raise(ec::kLockFailure);
    userReadLocked_ = true;
    return PerformChangeDetection();
}

void TDataTable::UserReadUnlockTable() {
    if (!userReadLocked_) return;
    userReadLocked_ = false;
    const bool released = ReleaseReadBytes(userReadIndexByte_, userReadBlobByte_);
    userReadIndexByte_ = userReadBlobByte_ = 0;
    if (!released) Raise(ec::kCannotUnlock);
}

// The table's own plain read lock goes first: its byte lies inside the
// write lock's range and would refuse it.
bool TDataTable::WriteLockTable() {
    if (TakesNoLocks() || exclusive_ || writeLocked_) return false;
    ReadUnlockTable();
    const bool takeDataByte = !transactionLocked_;
    if (takeDataByte && !dataFile_->WriteLock()) Raise(ec::kLockFailure);
    if (!indexFile_->WriteLock()) {
        if (takeDataByte) dataFile_->WriteUnlock();
        Raise(ec::kLockFailure);
    }
    if (HasBlobFile() && !blobFile_->WriteLock()) {
        indexFile_->WriteUnLock();
        if (takeDataByte) dataFile_->WriteUnlock();
        Raise(ec::kLockFailure);
    }
    writeLocked_ = true;
    return transactionLocked_ ? false : PerformChangeDetection();
}

void TDataTable::WriteUnlockTable() {
    if (!writeLocked_) return;
    writeLocked_ = false;
    bool released = !HasBlobFile() || blobFile_->WriteUnLock();
    released = indexFile_->WriteUnLock() && released;
    if (!transactionLocked_) released = dataFile_->WriteUnlock() && released;
    if (!released) Raise(ec::kLockFailure);
}

bool TDataTable::UserWriteLockTable() {
    if (TakesNoLocks() || userTableLocked_ || (exclusive_ && !transactionLocked_)) return false;
    if (!RetryUserLock([&] { return dataFile_->UserWriteLockTable(); })) Raise(ec::kTableLocked);
    userTableLocked_ = true;
    return exclusive_ ? false : PerformChangeDetection();
}

void TDataTable::UserWriteUnlockTable() {
    if (!userTableLocked_ || transactionLocked_) return;
    userTableLocked_ = false;
    if (!dataFile_->UserWriteUnlockTable()) Raise(ec::kCannotUnlock);
}

// The bitmaps were sized when the table opened; records appended since (by
// this process or another) must still be recorded, or their locks would
// leak and their unlocks fail.
void TDataTable::GrowLockBitmaps(std::int32_t number) {
    for (TRecordsBitmap* bitmap : {&heldLocks_, &deferredLocks_, &cursorLocks_}) {
        if (bitmap->GetNumOfBits() >= number) continue;
        const std::int64_t doubled = std::int64_t{bitmap->GetNumOfBits()} * 2;
        bitmap->SetNumOfBits(static_cast<std::int32_t>(
            std::min<std::int64_t>(std::max<std::int64_t>(doubled, number), kMaxLockableRecord)));
    }
}

bool TDataTable::UserWriteLockRecord(std::int32_t number) {
    if (TakesNoLocks() || userTableLocked_ || (exclusive_ && !transactionLocked_)) return false;
    if (number <= 0 || number > kMaxLockableRecord) Raise(ec::kRecordInUse);
    GrowLockBitmaps(number);
    if (transactionLocked_ && heldLocks_.IsBitSet(number)) {
        // Locked again before the deferred unlock happened: it stays locked.
        deferredLocks_.ClearBit(number);
        return false;
    }
    TTableOperation operation(*this);
    bool changed = false;
    if (!exclusive_ && !GetSession().StrictChangeDetection) changed = ReadLockTable();
    if (!RetryUserLock([&] { return dataFile_->UserWriteLockRecord(number); }))
        Raise(ec::kRecordInUse);
    heldLocks_.SetBit(number);
    deferredLocks_.ClearBit(number);
    return changed;
}

void TDataTable::UserWriteUnlockRecord(std::int32_t number) {
    if (TakesNoLocks() || userTableLocked_ || (exclusive_ && !transactionLocked_)) return;
    if (number <= 0 || number > kMaxLockableRecord) Raise(ec::kCannotUnlock);
    GrowLockBitmaps(number);
    if (transactionLocked_) {
        deferredLocks_.SetBit(number);
        return;
    }
    if (!heldLocks_.IsBitSet(number) || !dataFile_->UserWriteUnlockRecord(number))
        Raise(ec::kCannotUnlock);
    heldLocks_.ClearBit(number);
}

// Adjacent records go in one call (a transaction's appends hold long runs);
// a run the file refuses whole is released record by record, so that every
// lock that can go does.
bool TDataTable::ReleaseRecordRun(std::int32_t first, std::int32_t count) {
    if (count == 0 || dataFile_->UserWriteUnlockRecords(first, count)) return true;
    bool released = true;
    for (std::int32_t number = first; number < first + count; ++number)
        released = dataFile_->UserWriteUnlockRecord(number) && released;
    return released;
}

bool TDataTable::ReleaseRecordLocks(bool deferredOnly) {
    bool released = true;
    std::int32_t position = 0;
    std::int32_t counter = 0;
    std::int32_t runStart = 0;
    std::int32_t runLength = 0;
    while (heldLocks_.GetNextBitsSet(position, 1, counter)) {
        if (deferredOnly && !deferredLocks_.IsBitSet(position)) continue;
        if (position != runStart + runLength) {
            released = ReleaseRecordRun(runStart, runLength) && released;
            runStart = position;
            runLength = 0;
        }
        ++runLength;
        heldLocks_.ClearBit(position);
        deferredLocks_.ClearBit(position);
    }
    released = ReleaseRecordRun(runStart, runLength) && released;
    if (!deferredOnly) deferredLocks_.ClearBits();
    return released;
}

void TDataTable::WriteUnlockAllRecords(bool deferredOnly) {
    if (!ReleaseRecordLocks(deferredOnly)) Raise(ec::kCannotUnlock);
}

bool TDataTable::UserLockSemaphore(std::int32_t number) {
    if (number < 1 || number > kMaxSemaphore || semaphores_.test(number)) return false;
    if (!RetryUserLock([&] { return dataFile_->UserLockSemaphore(number); })) return false;
    semaphores_.set(number);
    return true;
}

bool TDataTable::UserUnlockSemaphore(std::int32_t number) {
    if (number < 1 || number > kMaxSemaphore) return false;
    if (!dataFile_->UserUnlockSemaphore(number)) return false;
    semaphores_.reset(number);
    return true;
}

void TDataTable::TransactionWriteLockTable() {
    if (TakesNoLocks() || transactionLocked_) return;
    // A table holding its write lock holds the same byte already.
    if (!writeLocked_ && !dataFile_->WriteLock()) Raise(ec::kLockFailure);
    userTableLockedBeforeTransaction_ = userTableLocked_;
    transactionLocked_ = true;
    if (!exclusive_) PerformChangeDetection();
}

void TDataTable::ReleaseUserTableLockTakenInTransaction() {
    if (!userTableLocked_ || userTableLockedBeforeTransaction_) return;
    userTableLocked_ = false;
    if (!dataFile_->UserWriteUnlockTable()) Raise(ec::kCannotUnlock);
}

// The deferred record locks go for exclusive tables too: they were taken
// under the transaction lock and nothing else would release them.
void TDataTable::TransactionWriteUnlockTable() {
    if (!transactionLocked_) return;
    transactionLocked_ = false;
    const bool released = writeLocked_ || dataFile_->WriteUnlock();
    const bool recordsReleased = ReleaseRecordLocks(true);
    ReleaseUserTableLockTakenInTransaction();
    if (!released) Raise(ec::kLockFailure);
    if (!recordsReleased) Raise(ec::kCannotUnlock);
}

bool TDataTable::TableIsLocked() {
    if (userTableLocked_) return true;
    if (!dataFile_->UserWriteLockTable()) return true;
    dataFile_->UserWriteUnlockTable();
    return false;
}

bool TDataTable::RecordIsLocked(std::int32_t number) {
    if (number <= 0 || number > kMaxLockableRecord) return false;
    if (userTableLocked_ || heldLocks_.IsBitSet(number)) return true;
    if (!dataFile_->UserWriteLockRecord(number)) return true;
    dataFile_->UserWriteUnlockRecord(number);
    return false;
}

void TDataTable::AddRecordWriteLock(std::int32_t number) {
    GrowLockBitmaps(number);
    heldLocks_.SetBit(number);
}

void TDataTable::RemoveRecordWriteLock(std::int32_t number) {
    heldLocks_.ClearBit(number);
}

bool TDataTable::CheckForRecordWriteLock(std::int32_t number) const {
    return heldLocks_.IsBitSet(number);
}

void TDataTable::AddCursorRecordWriteLock(std::int32_t number) {
    GrowLockBitmaps(number);
    cursorLocks_.SetBit(number);
}

void TDataTable::RemoveCursorRecordWriteLock(std::int32_t number) {
    cursorLocks_.ClearBit(number);
}

bool TDataTable::CheckForCursorRecordWriteLock(std::int32_t number) const {
    return cursorLocks_.IsBitSet(number);
}

// On close: everything this table holds goes, whatever fails on the way
// (closing the files drops the operating system's locks in any case).
void TDataTable::ReleaseAllLocks() {
    if (!dataFile_ || !dataFile_->GetIsOpen()) return;
    if (userTableLocked_) dataFile_->UserWriteUnlockTable();
    ReleaseRecordLocks(false);
    cursorLocks_.ClearBits();
    if (readLocked_) ReleaseReadBytes(readIndexByte_, readBlobByte_);
    if (userReadLocked_) ReleaseReadBytes(userReadIndexByte_, userReadBlobByte_);
    if (writeLocked_) {
        if (HasBlobFile()) blobFile_->WriteUnLock();
        indexFile_->WriteUnLock();
    }
    if (writeLocked_ || transactionLocked_) dataFile_->WriteUnlock();
    for (std::int32_t n = 1; n <= kMaxSemaphore; ++n)
        if (semaphores_.test(n)) dataFile_->UserUnlockSemaphore(n);
    semaphores_.reset();
    userTableLocked_ = readLocked_ = userReadLocked_ = writeLocked_ = false;
    transactionLocked_ = transactionInProgress_ = readLockEndsWithOperation_ = false;
    ResetLockState();
}

}  // namespace veldor::engine
