// TDataFile: the data file's lock bytes. Only the table write lock retries;
// the table repeats user locks by the session's retry rules.
#include "engine/storage/data_file.h"

#include "engine/storage/lock_bytes.h"
#include "engine/storage/lock_wait.h"

namespace veldor::engine {

namespace {

bool ValidRecordLock(std::int32_t number) {
    return number >= 1 && number <= kMaxLockableRecord;
}

bool ValidSemaphore(std::int32_t number) {
    return number >= 1 && number <= kMaxSemaphore;
}

}  // namespace

bool TDataFile::WriteLock() {
    return RetryLock(InternalLockWait(),
                     [&] { return LockRegion(kTableWriteLockOffset, 1, true); });
}

bool TDataFile::WriteUnlock() {
    return LockRegion(kTableWriteLockOffset, 1, false);
}

bool TDataFile::UserWriteLockRecord(std::int32_t number) {
    return ValidRecordLock(number) && LockRegion(RecordLockOffset(number), 1, true);
}

bool TDataFile::UserWriteUnlockRecord(std::int32_t number) {
    return ValidRecordLock(number) && LockRegion(RecordLockOffset(number), 1, false);
}

// Record n's byte lies below record n - 1's: the run's lowest byte is its
// last record's.
bool TDataFile::UserWriteUnlockRecords(std::int32_t first, std::int32_t count) {
    if (count < 1 || count > kMaxLockableRecord || !ValidRecordLock(first) ||
        !ValidRecordLock(first + count - 1))
        return false;
    return UnlockBytes(RecordLockOffset(first + count - 1), count);
}

bool TDataFile::UserWriteLockTable() {
    return LockRegion(kUserTableLockOffset, kUserTableLockLength, true);
}

bool TDataFile::UserWriteUnlockTable() {
    return LockRegion(kUserTableLockOffset, kUserTableLockLength, false);
}

bool TDataFile::UserLockSemaphore(std::int32_t number) {
    return ValidSemaphore(number) && LockRegion(SemaphoreLockOffset(number), 1, true);
}

bool TDataFile::UserUnlockSemaphore(std::int32_t number) {
    return ValidSemaphore(number) && LockRegion(SemaphoreLockOffset(number), 1, false);
}

}  // namespace veldor::engine
