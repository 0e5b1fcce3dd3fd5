/*
 * Takes and releases region locks on a file; taking goes through RetryLock, releasing is tried
 * once.
 */
#include "engine/storage/shared_file_locks.h"

#include "engine/storage/lock_bytes.h"
#include "engine/storage/lock_wait.h"

namespace veldor::engine {

bool TakeSharedFileWriteLock(TFileHandler& file) {
    return RetryLock(InternalLockWait(), [&] {
        return file.LockRegion(kFileWriteLockOffset, kFileWriteLockLength, true);
    });
}

bool ReleaseSharedFileWriteLock(TFileHandler& file) {
    return file.LockRegion(kFileWriteLockOffset, kFileWriteLockLength, false);
}

bool TakeSharedFileReadLock(TFileHandler& file, std::uint16_t& byte) {
    return RetryLock(InternalLockWait(), [&] {
        // Written to the caller's variable on each attempt, so it ends as the byte of the last
        // one, which the release needs.
        byte = NextReadLockByte();
        return file.LockRegion(ReadLockOffset(byte), 1, true);
    });
}

bool ReleaseSharedFileReadLock(TFileHandler& file, std::uint16_t byte) {
    // Zero means no byte was taken.
    if (byte == 0) return false;
    return file.LockRegion(ReadLockOffset(byte), 1, false);
}

}  // namespace veldor::engine
