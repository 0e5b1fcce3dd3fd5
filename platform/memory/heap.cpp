#include "platform/memory/heap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <malloc.h>

namespace veldor::platform {

void* HeapAlloc(std::size_t size) {
    return std::calloc(1, size == 0 ? 1 : size);
}

void* HeapReAlloc(void* block, std::size_t size) {
    const std::size_t oldSize = HeapSize(block);
    void* grown = std::realloc(block, size == 0 ? 1 : size);
    if (grown == nullptr) return nullptr;
    // Keep every byte past the requested size zero, so that a later growth
    // in place shows zeros too.
    const std::size_t newSize = HeapSize(grown);
    const std::size_t keep = std::min(oldSize, size);
    if (newSize > keep) std::memset(static_cast<char*>(grown) + keep, 0, newSize - keep);
    return grown;
}

void HeapFree(void* block) {
    std::free(block);
}

std::size_t HeapSize(const void* block) {
    return block == nullptr ? 0 : malloc_usable_size(const_cast<void*>(block));
}

void HeapCompact() {
    // glibc returns freed memory on its own; nothing to do.
}

}  // namespace veldor::platform
