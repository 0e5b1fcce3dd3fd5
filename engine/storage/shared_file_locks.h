// The read and write locks that index and BLOB files share: readers each
// hold one random byte below 2^31 - 1, the write lock covers all of them.
#pragma once

#include "engine/storage/file_handler.h"

#include <cstdint>

namespace veldor::engine {

// Retries with the internal lock wait.
bool TakeSharedFileWriteLock(TFileHandler& file);
bool ReleaseSharedFileWriteLock(TFileHandler& file);
// Retries with the internal lock wait, on a new random byte each time.
bool TakeSharedFileReadLock(TFileHandler& file, std::uint16_t& byte);
bool ReleaseSharedFileReadLock(TFileHandler& file, std::uint16_t byte);

}  // namespace veldor::engine
