// TIndexFile: the index file's read and write locks.
#include "engine/storage/index_file.h"

#include "engine/storage/shared_file_locks.h"

namespace veldor::engine {

bool TIndexFile::WriteLock() {
    return TakeSharedFileWriteLock(*this);
}

bool TIndexFile::WriteUnLock() {
    return ReleaseSharedFileWriteLock(*this);
}

bool TIndexFile::ReadLock(std::uint16_t& byte) {
    return TakeSharedFileReadLock(*this, byte);
}

bool TIndexFile::ReadUnLock(std::uint16_t byte) {
    return ReleaseSharedFileReadLock(*this, byte);
}

}  // namespace veldor::engine
