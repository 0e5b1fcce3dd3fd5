/*
 * Carries out file operations on one shared platform file and turns its errors into negative
 * engine codes. Each public file operation holds section_ from start to end, because the
 * descriptor, its position and the lock list are shared by all handles. Opening, creating,
 * renaming and locking ask the operating system first and update the inherited bookkeeping only on
 * success, so a refusal leaves that bookkeeping as it was. Closing runs the other way round, since
 * the remaining handle count decides whether the descriptor goes.
 */
#include "engine/storage/physical_file.h"

#include "engine/storage/error_codes.h"
#include "engine/storage/native_errors.h"
#include "platform/files/file_system.h"

#include <limits>

namespace veldor::engine {

TPhysicalFile::TPhysicalFile(const std::string& name) {
    fileName_ = name;
}

std::uint16_t TPhysicalFile::GetLastNativeError() const {
    return NativeErrorToEngineCode(lastError_);
}

// The error is stored first because GetLastNativeError reads it to work out the code. The code is
// negated so that callers can tell it from a byte count or another non-negative result.
std::int32_t TPhysicalFile::Fail(const std::error_code& error) {
    lastError_ = error;
    return -static_cast<std::int32_t>(GetLastNativeError());
}

platform::OsOpenOptions TPhysicalFile::Options() const {
    platform::OsOpenOptions options;
    options.readOnly = readOnly_;
    options.exclusive = exclusive_;
    options.writeThrough = writeThrough_;
    options.sequentialScan = sequentialScan_;
    return options;
}

std::int32_t TPhysicalFile::Open() {
    TSectionGuard guard(section_);
    // Only the first handle looks at the disk and opens the descriptor; later ones go straight to
    // the base class and get what is already open.
    if (handleCount_ == 0) {
        fileIsReadOnly_ = false;
        bool onDiskReadOnly = false;
        if (auto error = platform::GetFileReadOnly(fileName_, onDiskReadOnly)) return Fail(error);
        // A file marked read-only on disk is opened that way even if writing was requested, and
        // fileIsReadOnly_ records that the disk was the reason.
        if (onDiskReadOnly) readOnly_ = fileIsReadOnly_ = true;
        platform::OsOpenOptions options = Options();
        // Set here and not in Options, which CreateNew also uses, so creation does not carry this
        // flag.
        options.deleteOnClose = temporary_;
        if (auto error = os_.Open(fileName_, options)) return Fail(error);
    }
    return TAbstractFile::Open();
}

std::int32_t TPhysicalFile::CreateNew() {
    TSectionGuard guard(section_);
    // The pool creates only files without open handles.
    if (handleCount_ > 0) return -static_cast<std::int32_t>(ec::kAccessDenied);
    platform::OsOpenOptions options = Options();
    // Creation asks for write access and exclusive use whatever the file's own flags say; the
    // flags themselves stay unchanged.
    options.readOnly = false;
    options.exclusive = true;
    if (auto error = os_.Create(fileName_, options)) return Fail(error);
    return TAbstractFile::CreateNew();
}

void TPhysicalFile::Close(std::int32_t id) {
    TSectionGuard guard(section_);
    // The base class must drop the handle first, because the test below reads the count that is
    // left.
    TAbstractFile::Close(id);
    if (handleCount_ == 0) os_.Close();
}

std::int32_t TPhysicalFile::Rename(const std::string& newName) {
    TSectionGuard guard(section_);
    // The name is changed on disk before the base class takes it over, so a failure keeps the old
    // name in use.
    if (auto error = platform::RenameFile(fileName_, newName)) return Fail(error);
    return TAbstractFile::Rename(newName);
}

std::int32_t TPhysicalFile::Delete() {
    TSectionGuard guard(section_);
    if (auto error = platform::DeleteFile(fileName_)) return Fail(error);
    return 0;
}

// The handle is ignored because the position is shared. The result is the number of bytes actually
// read, which can be less than `count`, so callers must compare the two.
std::int32_t TPhysicalFile::Read(std::int32_t /*id*/, void* buffer, std::int32_t count) {
    TSectionGuard guard(section_);
    if (!os_.IsOpen()) return -static_cast<std::int32_t>(ec::kInvalidFileHandle);
    if (count <= 0) return 0;
    std::size_t done = 0;
    if (auto error = os_.Read(buffer, static_cast<std::size_t>(count), done)) return Fail(error);
    return static_cast<std::int32_t>(done);
}

std::int32_t TPhysicalFile::ReadAt(std::int32_t /*id*/, std::int32_t offset, void* buffer,
                                   std::int32_t count) {
    TSectionGuard guard(section_);
    if (!os_.IsOpen()) return -static_cast<std::int32_t>(ec::kInvalidFileHandle);
    // A negative offset gives a plain -1, not a negated engine code, and leaves lastError_ alone.
    if (offset < 0) return -1;
    if (count <= 0) return 0;
    std::size_t done = 0;
    if (auto error = os_.ReadAt(offset, buffer, static_cast<std::size_t>(count), done))
        return Fail(error);
    return static_cast<std::int32_t>(done);
}

std::int32_t TPhysicalFile::Write(std::int32_t /*id*/, const void* buffer, std::int32_t count) {
    TSectionGuard guard(section_);
    if (!os_.IsOpen()) return -static_cast<std::int32_t>(ec::kInvalidFileHandle);
    // A negative count writes nothing and returns 0; it must not reach the branch below, where 0
    // means truncation, or the cast to an unsigned size.
    if (count < 0) return 0;
    if (count == 0) {
        if (auto error = os_.Truncate()) return Fail(error);
        return 0;
    }
    std::size_t done = 0;
    if (auto error = os_.Write(buffer, static_cast<std::size_t>(count), done)) return Fail(error);
    return static_cast<std::int32_t>(done);
}

std::int32_t TPhysicalFile::Seek(std::int32_t /*id*/, std::int32_t offset, std::int32_t origin) {
    TSectionGuard guard(section_);
    // The origin is checked against its bounds here because it is cast to the platform enum below.
    if (!os_.IsOpen() || origin < kFromBeginning || origin > kFromEnd) return -1;
    std::int64_t position = 0;
    if (auto error = os_.Seek(offset, static_cast<platform::SeekOrigin>(origin), position)) {
        lastError_ = error;
        return -1;
    }
    // Positions above 2147483647 do not fit the return type and are reported as -1.
    return position > std::numeric_limits<std::int32_t>::max()
               ? -1
               : static_cast<std::int32_t>(position);
}

bool TPhysicalFile::Lock(std::int32_t offset, std::int32_t length) {
    TSectionGuard guard(section_);
    // Conflicts within the process are settled from the list, without a system call. The lock is
    // recorded only once the system has granted it, so the list never names a range that was
    // refused.
    if (!ValidLockRange(offset, length) || LockConflicts(offset, length)) return false;
    if (!os_.LockRange(static_cast<std::uint64_t>(offset), static_cast<std::uint64_t>(length)))
        return false;
    AddLock(offset, length);
    return true;
}

bool TPhysicalFile::Unlock(std::int32_t offset, std::int32_t length) {
    TSectionGuard guard(section_);
    if (!HoldsLock(offset, length)) return false;
    // The list entry goes only after the system has released the range; if that fails, the lock
    // still counts as held.
    if (!os_.UnlockRange(static_cast<std::uint64_t>(offset), static_cast<std::uint64_t>(length)))
        return false;
    RemoveLock(offset);
    return true;
}

bool TPhysicalFile::UnlockBytes(std::int32_t offset, std::int32_t count) {
    TSectionGuard guard(section_);
    if (!HoldsLockBytes(offset, count)) return false;
    if (!os_.UnlockRange(static_cast<std::uint64_t>(offset), static_cast<std::uint64_t>(count)))
        return false;
    RemoveLockBytes(offset, count);
    return true;
}

std::int32_t TPhysicalFile::Flush() {
    TSectionGuard guard(section_);
    if (!os_.IsOpen()) return -static_cast<std::int32_t>(ec::kInvalidFileHandle);
    if (auto error = os_.Sync()) return Fail(error);
    return 0;
}

}  // namespace veldor::engine
