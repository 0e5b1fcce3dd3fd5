/*
 * Wraps the platform heap so that the size the heap reports for each block is added to or taken
 * from one process-wide total, guarded by a single mutex. Frees and reallocations also advance a
 * counter under that mutex, which now and then triggers a heap compaction. ResizeBufferBytes
 * builds on the allocation, reallocation and free routines to manage growing buffers.
 */
#include "engine/storage/safe_alloc.h"

#include "engine/storage/engine_error.h"
#include "platform/memory/heap.h"

#include <limits>
#include <mutex>

namespace veldor::engine {

namespace {

std::mutex& TotalMutex() {
    static std::mutex mutex;
    return mutex;
}

std::int64_t totalAllocated = 0;
int freesSinceCompaction = 0;

std::int64_t BlockSize(const void* block) {
    return static_cast<std::int64_t>(platform::HeapSize(block));
}

// Counts one free or reallocation and compacts the heap every so often.
void CountFreeEvent() {
    bool compact = false;
    {
        std::lock_guard lock(TotalMutex());
        if (++freesSinceCompaction >= kHeapCompactInterval) {
            freesSinceCompaction = 0;
            compact = true;
        }
    }
    // Runs after the lock is released, so a slow compaction does not hold up other threads that
    // update the total.
    if (compact) platform::HeapCompact();
}

}  // namespace

// The mutex is not recursive: until it unlocks, the holding thread must not allocate, free or read
// the total through these routines.
void LockMemoryAllocationTotal() {
    TotalMutex().lock();
}
void UnlockMemoryAllocationTotal() {
    TotalMutex().unlock();
}

void IncTotalMemoryAllocated(std::int64_t bytes) {
    std::lock_guard lock(TotalMutex());
    totalAllocated += bytes;
}

void DecTotalMemoryAllocated(std::int64_t bytes) {
    std::lock_guard lock(TotalMutex());
    totalAllocated -= bytes;
}

std::int64_t GetTotalMemoryAllocated() {
    std::lock_guard lock(TotalMutex());
    return totalAllocated;
}

void* SafeAlloc(std::size_t size) {
    void* block = platform::HeapAlloc(size);
    if (block == nullptr) RaiseError(ec::kOutOfMemory);
    IncTotalMemoryAllocated(BlockSize(block));
    return block;
}

void* SafeReAlloc(void* block, std::size_t size) {
    // Taken before the call, since the old block may no longer exist afterwards; only the
    // difference goes into the total.
    const std::int64_t oldSize = BlockSize(block);
    void* grown = platform::HeapReAlloc(block, size);
    if (grown == nullptr) RaiseError(ec::kOutOfMemory);
    CountFreeEvent();
    IncTotalMemoryAllocated(BlockSize(grown) - oldSize);
    return grown;
}

void SafeFreeBlock(void*& block) {
    if (block == nullptr) return;
    DecTotalMemoryAllocated(BlockSize(block));
    platform::HeapFree(block);
    block = nullptr;
    CountFreeEvent();
}

void ResizeBufferBytes(std::int64_t newSize, std::int32_t granularity, void*& buffer,
                       std::int32_t& capacity) {
    if (newSize < 1) {
        if (capacity > 0 || buffer != nullptr) SafeFreeBlock(buffer);
        capacity = 0;
        return;
    }
    const std::int64_t step = granularity > 0 ? granularity : 1;
    // Rounds up to whole steps: 100 bytes with granularity 64 give (100 + 63) / 64 * 64 = 128, and
    // a later request for 120 returns early.
    const std::int64_t rounded = (newSize + step - 1) / step * step;
    if (rounded <= capacity) return;
    if (rounded > std::numeric_limits<std::int32_t>::max()) RaiseError(ec::kOutOfMemory);
    // A first allocation comes zero-filled from the heap, untouched.
    buffer = buffer == nullptr ? SafeAlloc(static_cast<std::size_t>(rounded))
                               : SafeReAlloc(buffer, static_cast<std::size_t>(rounded));
    capacity = static_cast<std::int32_t>(rounded);
}

}  // namespace veldor::engine
