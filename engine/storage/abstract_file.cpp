/*
 * Keeps the handles, the size and the byte-range locks of one file. Read and Write move no bytes
 * here: they leave the buffer alone and just advance the handle's position and adjust the shared
 * size. A handle comes from Open or CreateNew, and its id is looked up again on each use. Locks
 * belong to the file and not to a handle, and they rest on one invariant: ranges in the map never
 * overlap, because Lock tests for conflicts before it adds. The section lock is recursive, so
 * operations can call one another while holding it.
 */
#include "engine/storage/abstract_file.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace veldor::engine {

namespace {
// Positions are stored in 32 bits; sums are formed in 64 bits and compared with this limit before
// they are narrowed.
constexpr std::int64_t kMaxPosition = std::numeric_limits<std::int32_t>::max();
}

// The index holds only as long as the caller keeps the section, since a Close shifts the entries
// behind the one it erases.
std::int32_t TAbstractFile::GetHandlePos(std::int32_t id) const {
    TSectionGuard guard(section_);
    for (std::size_t i = 0; i < handles_.size(); ++i)
        if (handles_[i].id == id) return static_cast<std::int32_t>(i);
    return -1;
}

// Takes no guard around the second access, so the caller must hold the section.
std::int32_t TAbstractFile::PositionOf(std::int32_t id) const {
    const std::int32_t index = GetHandlePos(id);
    return index < 0 ? -1 : handles_[static_cast<std::size_t>(index)].position;
}

std::int32_t TAbstractFile::Open() {
    TSectionGuard guard(section_);
    std::int32_t id = 1;
    // One above the highest open id: with 1 and 3 open the next is 4. Gaps are not filled, but the
    // highest id is given out again once it is closed.
    for (const auto& handle : handles_) id = std::max(id, handle.id + 1);
    ++handleCount_;
    handles_.push_back({id, 0});
    return id;
}

std::int32_t TAbstractFile::CreateNew() {
    TSectionGuard guard(section_);
    // The qualified call runs this class's Open even when a derived class overrides it.
    const std::int32_t id = TAbstractFile::Open();
    fileSize_ = 0;
    return id;
}

void TAbstractFile::Close(std::int32_t id) {
    TSectionGuard guard(section_);
    const std::int32_t index = GetHandlePos(id);
    if (index < 0) return;
    handles_.erase(handles_.begin() + index);
    --handleCount_;
    // Locks belong to the open file: with its last handle they go, as the
    // operating system drops them with its last descriptor.
    if (handleCount_ == 0) locks_.clear();
}

std::int32_t TAbstractFile::Rename(const std::string& newName) {
    TSectionGuard guard(section_);
    fileName_ = newName;
    return 0;
}

std::int32_t TAbstractFile::Delete() {
    return 0;
}

std::int32_t TAbstractFile::Read(std::int32_t id, void* /*buffer*/, std::int32_t count) {
    TSectionGuard guard(section_);
    const std::int32_t index = GetHandlePos(id);
    if (index < 0 || count <= 0) return 0;
    auto& handle = handles_[static_cast<std::size_t>(index)];
    if (handle.position < 0 || handle.position > fileSize_) return 0;
    // Reads stop at the end of the file: at position 90 of 100, a request for 20 returns 10 and
    // leaves the position at 100.
    const std::int32_t n = std::min(count, fileSize_ - handle.position);
    handle.position += n;
    return n;
}

std::int32_t TAbstractFile::ReadAt(std::int32_t id, std::int32_t offset, void* buffer,
                                   std::int32_t count) {
    TSectionGuard guard(section_);
    // The section stays held over both steps, so no other thread can move this handle between the
    // seek and the read.
    if (Seek(id, offset, kFromBeginning) != offset) return -1;
    return Read(id, buffer, count);
}

std::int32_t TAbstractFile::Write(std::int32_t id, const void* /*buffer*/, std::int32_t count) {
    TSectionGuard guard(section_);
    const std::int32_t index = GetHandlePos(id);
    if (index < 0 || count < 0) return 0;
    auto& handle = handles_[static_cast<std::size_t>(index)];
    // A write of zero bytes sets the file size to the current position, which can shorten or
    // extend the file.
    if (count == 0) {
        fileSize_ = handle.position;
        return 0;
    }
    const std::int64_t end = std::int64_t{handle.position} + count;
    // A write that would pass the limit is refused whole, not shortened, and changes neither size
    // nor position.
    if (handle.position < 0 || end > kMaxPosition) return 0;
    fileSize_ = std::max(fileSize_, static_cast<std::int32_t>(end));
    handle.position = static_cast<std::int32_t>(end);
    return count;
}

std::int32_t TAbstractFile::Seek(std::int32_t id, std::int32_t offset, std::int32_t origin) {
    TSectionGuard guard(section_);
    const std::int32_t index = GetHandlePos(id);
    if (index < 0) return 0;
    auto& handle = handles_[static_cast<std::size_t>(index)];
    std::int64_t base = 0;
    if (origin == kFromCurrent)
        base = handle.position;
    else if (origin == kFromEnd)
        base = fileSize_;
    else if (origin != kFromBeginning)
        return -1;
    // Seeking past the end is allowed and leaves the size alone; a later Write there extends the
    // file. A refused seek keeps the old position.
    const std::int64_t position = base + offset;
    if (position < 0 || position > kMaxPosition) return -1;
    handle.position = static_cast<std::int32_t>(position);
    return handle.position;
}

// Locks never overlap, so the last one starting at or before the range's
// end reaches furthest of all that start there: only it can meet the range.
bool TAbstractFile::LockConflicts(std::int32_t offset, std::int32_t length) const {
    // With 10..14 locked, a request for 14 and 15 has last = 15, finds the lock starting at 10 and
    // conflicts because its end, 14, is not below 14. A request starting at 15 passes. The range
    // must be validated first, or the narrowing of last could change its value.
    const std::int64_t last = std::int64_t{offset} + length - 1;
    auto after = locks_.upper_bound(static_cast<std::int32_t>(last));
    if (after == locks_.begin()) return false;
    return std::prev(after)->second.end >= offset;
}

bool TAbstractFile::HoldsLock(std::int32_t offset, std::int32_t length) const {
    const auto found = locks_.find(offset);
    return found != locks_.end() && found->second.length == length;
}

bool TAbstractFile::HoldsLockBytes(std::int32_t offset, std::int32_t count) const {
    if (count < 1 || !ValidLockRange(offset, count)) return false;
    auto lock = locks_.find(offset);
    // One lookup, then a walk through neighbouring entries: each must start exactly one byte after
    // the one before and be one byte long. A longer lock within the range makes the test fail.
    for (std::int32_t i = 0; i < count; ++i, ++lock)
        if (lock == locks_.end() || lock->first != offset + i || lock->second.length != 1)
            return false;
    return true;
}

void TAbstractFile::AddLock(std::int32_t offset, std::int32_t length) {
    // The end is computed in 64 bits because offset + length can reach 2^31 before the 1 is taken
    // off, as with the last valid byte and length 1.
    locks_.emplace(offset, TFileLockEntry{offset,
                                          static_cast<std::int32_t>(std::int64_t{offset} + length - 1),
                                          length});
}

// Callers checked with HoldsLockBytes: the `count` entries follow each other.
void TAbstractFile::RemoveLockBytes(std::int32_t offset, std::int32_t count) {
    const auto first = locks_.find(offset);
    locks_.erase(first, std::next(first, count));
}

bool TAbstractFile::ValidLockRange(std::int32_t offset, std::int32_t length) {
    return offset >= 0 && length >= 1 && std::int64_t{offset} + length - 1 <= kMaxPosition;
}

bool TAbstractFile::Lock(std::int32_t offset, std::int32_t length) {
    TSectionGuard guard(section_);
    // The order matters: LockConflicts relies on a range that has passed ValidLockRange.
    if (!ValidLockRange(offset, length) || LockConflicts(offset, length)) return false;
    AddLock(offset, length);
    return true;
}

bool TAbstractFile::Unlock(std::int32_t offset, std::int32_t length) {
    TSectionGuard guard(section_);
    // A lock of 10..14 is not released by offset 10 with length 3; ranges are never split.
    if (!HoldsLock(offset, length)) return false;
    RemoveLock(offset);
    return true;
}

bool TAbstractFile::UnlockBytes(std::int32_t offset, std::int32_t count) {
    TSectionGuard guard(section_);
    if (!HoldsLockBytes(offset, count)) return false;
    RemoveLockBytes(offset, count);
    return true;
}

}  // namespace veldor::engine
