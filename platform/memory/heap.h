// The process heap as the engine's allocator sees it: zero-filled blocks,
// their usable size, and a compaction step.
#pragma once

#include <cstddef>

namespace veldor::platform {

// A zero-filled block, or nullptr.
void* HeapAlloc(std::size_t size);
// Resizes a block; bytes past the old usable size come back zero. nullptr on
// failure (the old block is then untouched).
void* HeapReAlloc(void* block, std::size_t size);
void HeapFree(void* block);
// The usable size of a block (0 for nullptr).
std::size_t HeapSize(const void* block);
// Returns unused memory to the system where the heap supports it.
void HeapCompact();

}  // namespace veldor::platform
