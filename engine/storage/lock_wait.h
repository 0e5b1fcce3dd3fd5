// How long lock attempts go on. Internal locks (the table write lock, the
// index and BLOB read and write locks) try once and then 8192 more times,
// 3 ms apart: about 25 seconds. User locks (records, user table lock,
// semaphores) follow the session's retry count and wait time.
//
// Tests shorten the internal wait through SetInternalLockWaitForTesting;
// nothing in the engine calls it and no setting or environment reaches it.
#pragma once

#include <cstdint>
#include <functional>

namespace veldor::engine {

constexpr std::uint32_t kInternalLockRetries = 8192;
constexpr std::uint32_t kInternalLockSleepMs = 3;

struct TLockWait {
    std::uint32_t retries = 0;
    std::uint32_t sleepMs = 0;
};

// The internal locks' wait (kInternalLockRetries, kInternalLockSleepMs
// unless a test changed it).
TLockWait InternalLockWait();
// Test-only: retries and sleep of the internal locks; {0, 0} restores the
// defaults.
void SetInternalLockWaitForTesting(TLockWait wait);

// Calls `attempt` once and then up to wait.retries more times, sleeping
// wait.sleepMs before each retry; true as soon as an attempt succeeds.
bool RetryLock(const TLockWait& wait, const std::function<bool()>& attempt);

// A byte number for a read lock: random in 1..65535 from a generator of
// this process, seeded from the process id and the clock so that two
// processes do not walk the same sequence.
std::uint16_t NextReadLockByte();

}  // namespace veldor::engine
