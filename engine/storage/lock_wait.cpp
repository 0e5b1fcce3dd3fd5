/*
 * Supplies the retry loop for locks, the wait settings for internal locks and the random byte for
 * read locks. Tests override the wait through two atomics, while the random generator is one
 * shared object guarded by a mutex.
 */
#include "engine/storage/lock_wait.h"

#include "engine/storage/lock_bytes.h"
#include "platform/clock.h"

#include <atomic>
#include <mutex>
#include <random>

namespace veldor::engine {

namespace {

std::atomic<std::uint32_t> testRetries{0};
std::atomic<std::uint32_t> testSleepMs{0};

// Seeded once on first use; drawing changes its state, so call it only with ReadLockGeneratorLock
// held.
std::mt19937& ReadLockGenerator() {
    static std::mt19937 generator([] {
        std::seed_seq seed{platform::CurrentProcessId(), platform::GetTickCount(),
                           static_cast<std::uint32_t>(std::random_device{}())};
        return std::mt19937(seed);
    }());
    return generator;
}

std::mutex& ReadLockGeneratorLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

TLockWait InternalLockWait() {
    const std::uint32_t retries = testRetries.load();
    if (retries == 0) return {kInternalLockRetries, kInternalLockSleepMs};
    return {retries, testSleepMs.load()};
}

void SetInternalLockWaitForTesting(TLockWait wait) {
    // Sleep goes first, so a thread that sees the new retry count also sees its sleep time.
    testSleepMs.store(wait.sleepMs);
    testRetries.store(wait.retries);
}

bool RetryLock(const TLockWait& wait, const std::function<bool()>& attempt) {
    if (attempt()) return true;
    for (std::uint32_t retry = 0; retry < wait.retries; ++retry) {
        platform::Sleep(wait.sleepMs);
        if (attempt()) return true;
    }
    return false;
}

std::uint16_t NextReadLockByte() {
    std::lock_guard<std::mutex> guard(ReadLockGeneratorLock());
    // Bytes 1 to 65535 map through ReadLockOffset to 0x7FFFFFFE down to 0x7FFF0000, exactly the
    // range the write lock covers.
    std::uniform_int_distribution<std::uint32_t> pick(1, kMaxReadLockByte);
    return static_cast<std::uint16_t>(pick(ReadLockGenerator()));
}

}  // namespace veldor::engine
