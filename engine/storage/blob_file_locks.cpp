// TBlobFile: the BLOB file's read and write locks.
#include "engine/storage/blob_file.h"

#include "engine/storage/shared_file_locks.h"

namespace veldor::engine {

bool TBlobFile::WriteLock() {
    return TakeSharedFileWriteLock(*this);
}

bool TBlobFile::WriteUnLock() {
    return ReleaseSharedFileWriteLock(*this);
}

bool TBlobFile::ReadLock(std::uint16_t& byte) {
    return TakeSharedFileReadLock(*this, byte);
}

bool TBlobFile::ReadUnLock(std::uint16_t byte) {
    return ReleaseSharedFileReadLock(*this, byte);
}

}  // namespace veldor::engine
