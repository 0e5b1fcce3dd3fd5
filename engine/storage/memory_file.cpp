/*
 * Keeps a file's content in one memory buffer, while the base class decides how many bytes each
 * call transfers. CreateNew, Read and Write hold section_ over both the base call and the buffer
 * work, so that position, size and content stay in step.
 */
#include "engine/storage/memory_file.h"

#include "engine/storage/safe_alloc.h"

#include <cstring>
#include <limits>

namespace veldor::engine {

TMemoryFile::TMemoryFile(const std::string& name) {
    fileName_ = name;
}

TMemoryFile::~TMemoryFile() {
    SafeFree(buffer_);
}

void TMemoryFile::ResizeFileBuffer(std::int64_t size) {
    ResizeBuffer(size, kMemoryFileGranularity, buffer_, capacity_);
}

std::int32_t TMemoryFile::CreateNew() {
    TSectionGuard guard(section_);
    ResizeFileBuffer(0);
    return TAbstractFile::CreateNew();
}

std::int32_t TMemoryFile::Read(std::int32_t id, void* buffer, std::int32_t count) {
    TSectionGuard guard(section_);
    const std::int32_t n = TAbstractFile::Read(id, buffer, count);
    // The position has already moved past the bytes read: after reading 20 from 100 it is 120, so
    // the copy starts at 120 - 20.
    if (n > 0) std::memcpy(buffer, buffer_ + (PositionOf(id) - n), static_cast<std::size_t>(n));
    return n;
}

std::int32_t TMemoryFile::Write(std::int32_t id, const void* buffer, std::int32_t count) {
    TSectionGuard guard(section_);
    const std::int32_t position = PositionOf(id);
    if (position < 0 || count < 0) return 0;
    // Added in 64 bits, since position + count can exceed the 32-bit range.
    const std::int64_t end = std::int64_t{position} + count;
    if (end > std::numeric_limits<std::int32_t>::max()) return 0;
    // Grow first: if that fails nothing has changed yet.
    if (end > capacity_) ResizeFileBuffer(end);
    // A gap left by seeking past the end reads as zeros, not as bytes of an
    // earlier, longer content.
    if (position > fileSize_)
        std::memset(buffer_ + fileSize_, 0, static_cast<std::size_t>(position - fileSize_));
    // Runs after the gap is zeroed, which needs the old fileSize_. The copy uses the position
    // saved earlier, not the one after this call.
    const std::int32_t n = TAbstractFile::Write(id, buffer, count);
    if (n > 0) std::memcpy(buffer_ + position, buffer, static_cast<std::size_t>(n));
    if (count == 0) ResizeFileBuffer(fileSize_);
    return n;
}

}  // namespace veldor::engine
