#include "engine/storage/abstract_file.h"

#include <algorithm>
#include <limits>

namespace veldor::engine {

namespace {
constexpr std::int64_t kMaxPosition = std::numeric_limits<std::int32_t>::max();
}

std::int32_t TAbstractFile::GetHandlePos(std::int32_t id) const {
    TSectionGuard guard(section_);
    for (std::size_t i = 0; i < handles_.size(); ++i)
        if (handles_[i].id == id) return static_cast<std::int32_t>(i);
    return -1;
}

std::int32_t TAbstractFile::PositionOf(std::int32_t id) const {
    const std::int32_t index = GetHandlePos(id);
    return index < 0 ? -1 : handles_[static_cast<std::size_t>(index)].position;
}

std::int32_t TAbstractFile::Open() {
    TSectionGuard guard(section_);
    std::int32_t id = 1;
    for (const auto& handle : handles_) id = std::max(id, handle.id + 1);
    ++handleCount_;
    handles_.push_back({id, 0});
    return id;
}

std::int32_t TAbstractFile::CreateNew() {
    TSectionGuard guard(section_);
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
    const std::int32_t n = std::min(count, fileSize_ - handle.position);
    handle.position += n;
    return n;
}

std::int32_t TAbstractFile::ReadAt(std::int32_t id, std::int32_t offset, void* buffer,
                                   std::int32_t count) {
    TSectionGuard guard(section_);
    if (Seek(id, offset, kFromBeginning) != offset) return -1;
    return Read(id, buffer, count);
}

std::int32_t TAbstractFile::Write(std::int32_t id, const void* /*buffer*/, std::int32_t count) {
    TSectionGuard guard(section_);
    const std::int32_t index = GetHandlePos(id);
    if (index < 0 || count < 0) return 0;
    auto& handle = handles_[static_cast<std::size_t>(index)];
    if (count == 0) {
        fileSize_ = handle.position;
        return 0;
    }
    const std::int64_t end = std::int64_t{handle.position} + count;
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
    const std::int64_t position = base + offset;
    if (position < 0 || position > kMaxPosition) return -1;
    handle.position = static_cast<std::int32_t>(position);
    return handle.position;
}

bool TAbstractFile::LockConflicts(std::int32_t offset, std::int32_t length) const {
    const std::int64_t last = std::int64_t{offset} + length - 1;
    return std::any_of(locks_.begin(), locks_.end(), [&](const TFileLockEntry& lock) {
        return (lock.start <= offset && offset <= lock.end) ||
               (offset <= lock.start && lock.start <= last);
    });
}

std::int32_t TAbstractFile::FindLock(std::int32_t offset, std::int32_t length) const {
    for (std::size_t i = 0; i < locks_.size(); ++i)
        if (locks_[i].start == offset && locks_[i].length == length)
            return static_cast<std::int32_t>(i);
    return -1;
}

void TAbstractFile::AddLock(std::int32_t offset, std::int32_t length) {
    locks_.push_back(
        {offset, static_cast<std::int32_t>(std::int64_t{offset} + length - 1), length});
}

bool TAbstractFile::ValidLockRange(std::int32_t offset, std::int32_t length) {
    return offset >= 0 && length >= 1 && std::int64_t{offset} + length - 1 <= kMaxPosition;
}

bool TAbstractFile::Lock(std::int32_t offset, std::int32_t length) {
    TSectionGuard guard(section_);
    if (!ValidLockRange(offset, length) || LockConflicts(offset, length)) return false;
    AddLock(offset, length);
    return true;
}

bool TAbstractFile::Unlock(std::int32_t offset, std::int32_t length) {
    TSectionGuard guard(section_);
    const std::int32_t index = FindLock(offset, length);
    if (index < 0) return false;
    RemoveLock(index);
    return true;
}

}  // namespace veldor::engine
