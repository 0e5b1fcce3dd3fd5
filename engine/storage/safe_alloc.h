// The engine's allocator. Every block it hands out is zero-filled and its
// heap size counts in one process-wide total (64-bit, under its own lock,
// the innermost lock of the engine). ResizeBuffer is the growth rule of all
// record, page, block and bitmap buffers: they grow in granularity steps and
// never shrink except to nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace veldor::engine {

// Zero-filled memory; raises 11016 when the heap has none.
void* SafeAlloc(std::size_t size);
// Resizes `block` (nullptr allocates); the new tail is zero. Raises 11016
// and leaves the block as it was on failure.
void* SafeReAlloc(void* block, std::size_t size);
// Frees a block (nothing for nullptr) and sets the pointer to nullptr.
void SafeFreeBlock(void*& block);

template <class T>
void SafeFree(T*& block) {
    void* raw = block;
    SafeFreeBlock(raw);
    block = nullptr;
}

void IncTotalMemoryAllocated(std::int64_t bytes);
void DecTotalMemoryAllocated(std::int64_t bytes);
std::int64_t GetTotalMemoryAllocated();
void LockMemoryAllocationTotal();
void UnlockMemoryAllocationTotal();

// Frees and reallocations between two heap compactions.
constexpr int kHeapCompactInterval = 1020;

// Grows `buffer` so it holds `newSize` bytes, rounded up to a multiple of
// `granularity`; a size below 1 frees it. Raises 11016 when the rounded size
// does not fit the 32-bit capacity.
void ResizeBufferBytes(std::int64_t newSize, std::int32_t granularity, void*& buffer,
                       std::int32_t& capacity);

template <class T>
void ResizeBuffer(std::int64_t newSize, std::int32_t granularity, T*& buffer,
                  std::int32_t& capacity) {
    void* raw = buffer;
    ResizeBufferBytes(newSize, granularity, raw, capacity);
    buffer = static_cast<T*>(raw);
}

}  // namespace veldor::engine
