// Where the table files are locked. Every lock is one byte or one range far
// beyond any real content, so locks never cover bytes that are read; other
// programs sharing the tables rely on exactly these offsets.
//
// Data file: the table write lock (also the transaction lock) on the last
// byte below 2^31, record n on the byte n below it, the user table lock on
// a range covering the bytes of records 1 to 100,000,000, and semaphore n
// just below that range. Index and BLOB files: each reader holds one random
// byte of the 65535 below 2^31 - 1; the write lock covers all of them.
#pragma once

#include <cstdint>

namespace veldor::engine {

constexpr std::int32_t kTableWriteLockOffset = 0x7FFFFFFF;
constexpr std::int32_t kFirstRecordLockOffset = 0x7FFFFFFE;  // minus the record number
constexpr std::int32_t kMaxLockableRecord = 100'000'000;
constexpr std::int32_t kUserTableLockOffset = 2047483645;
constexpr std::int32_t kUserTableLockLength = kMaxLockableRecord + 1;
constexpr std::int32_t kFirstSemaphoreOffset = 2047483644;  // minus the semaphore number
constexpr std::int32_t kMaxSemaphore = 1024;
constexpr std::int32_t kReadLockTopOffset = 0x7FFFFFFF;  // minus the random byte number
constexpr std::uint16_t kMaxReadLockByte = 65535;
constexpr std::int32_t kFileWriteLockOffset = 0x7FFF0000;
constexpr std::int32_t kFileWriteLockLength = kMaxReadLockByte;

constexpr std::int32_t RecordLockOffset(std::int32_t record) {
    return kFirstRecordLockOffset - record;
}
constexpr std::int32_t SemaphoreLockOffset(std::int32_t semaphore) {
    return kFirstSemaphoreOffset - semaphore;
}
constexpr std::int32_t ReadLockOffset(std::uint16_t byte) {
    return kReadLockTopOffset - byte;
}

}  // namespace veldor::engine
