/*
 * Gives one user of a file its own handle on a file object that the shared pool owns. Opening or
 * creating asks the pool for a file pointer and a positive handle, which later calls pass back to
 * that object; closing returns both to the pool. Pool calls report failure as negated error codes,
 * which CheckResult raises with the file name. Handlers of one file can share its position, so
 * callers hold the section lock across a seek and the read or write that depends on it.
 */
#include "engine/storage/file_handler.h"

#include "engine/storage/engine_error.h"
#include "engine/storage/file_list.h"

#include <cstdint>
#include <cstdlib>

namespace veldor::engine {

TFileHandler::~TFileHandler() {
    // Closing never raises; a pool already gone leaves nothing to release.
    if (handle_ > 0 && file_ != nullptr) {
        if (TFileList* pool = FindFileList()) pool->CloseFile(file_, inMemory_, handle_);
    }
}

// For example, a result of -11013 raises 11013; a handle or 0 passes through.
void TFileHandler::CheckResult(std::int32_t result) const {
    if (result < 0) RaiseError(static_cast<std::uint16_t>(-result), fileName_);
}

TAbstractFile& TFileHandler::OpenedFile() const {
    if (file_ == nullptr) RaiseError(ec::kInvalidFileHandle, fileName_);
    return *file_;
}

// The members are set only after CheckResult, so a failed open leaves the handler closed and its
// earlier state untouched.
void TFileHandler::OpenFile() {
    if (isOpen_) return;
    TFileList& pool = GetFileList();
    if (!pool.FileExists(fileName_, inMemory_)) RaiseError(ec::kInvalidPath, fileName_);
    TAbstractFile* file = nullptr;
    bool fileIsReadOnly = false;
    const std::int32_t id = pool.OpenFile(fileName_, inMemory_, file, fileIsReadOnly, exclusive_,
                                          temporary_, forceBufferFlush_, sequentialScan_,
                                          readOnly_);
    CheckResult(id);
    file_ = file;
    handle_ = id;
    fileIsReadOnly_ = fileIsReadOnly;
    isOpen_ = true;
}

// Clearing the pointer and handle makes a second call, or the destructor after it, release nothing
// twice.
void TFileHandler::CloseFile() {
    if (handle_ > 0 && file_ != nullptr) {
        if (TFileList* pool = FindFileList()) pool->CloseFile(file_, inMemory_, handle_);
        file_ = nullptr;
        handle_ = 0;
    }
    isOpen_ = false;
}

void TFileHandler::CreateFile() {
    TAbstractFile* file = nullptr;
    const std::int32_t id = GetFileList().CreateFile(fileName_, inMemory_, file, temporary_);
    CheckResult(id);
    file_ = file;
    handle_ = id;
    isOpen_ = true;
}

void TFileHandler::DeleteFile() {
    CheckResult(GetFileList().DeleteFile(fileName_, inMemory_));
}

void TFileHandler::RenameFile(const std::string& newName) {
    CheckResult(GetFileList().RenameFile(fileName_, inMemory_, newName));
    // Changed only once the pool has succeeded, so after a failure the handler still names the old
    // file.
    fileName_ = newName;
}

void TFileHandler::CopyFile(const std::string& destName) {
    if (!isOpen_ || file_ == nullptr) return;
    CheckResult(GetFileList().CopyFile(file_, handle_, inMemory_, destName));
}

void TFileHandler::CopyFromFile(const std::string& sourceName) {
    if (!isOpen_ || file_ == nullptr) return;
    CheckResult(GetFileList().CopyFromFile(file_, handle_, inMemory_, sourceName));
}

std::int32_t TFileHandler::ReadAt(std::int64_t offset, void* buffer, std::int32_t count,
                                  bool allowShort, std::uint16_t code) {
    // The offset is checked as 64 bits before it is narrowed; 3000000000 raises the caller's code
    // instead of wrapping to a negative position.
    if (offset < 0 || offset > INT32_MAX) RaiseError(code, fileName_);
    const std::int32_t got =
        OpenedFile().ReadAt(handle_, static_cast<std::int32_t>(offset), buffer, count);
    // A result of -1 stands for an offset that could not be reached and raises the caller's code;
    // other negative results count as read errors.
    if (got == -1) RaiseError(code, fileName_);
    if (got < 0 || (got < count && !allowShort)) RaiseError(ec::kReadError, fileName_);
    return got;
}

std::int32_t TFileHandler::Read(void* buffer, std::int32_t count, bool allowShort) {
    const std::int32_t got = OpenedFile().Read(handle_, buffer, count);
    if (got < 0 || (got < count && !allowShort)) RaiseError(ec::kReadError, fileName_);
    return got;
}

void TFileHandler::Write(const void* buffer, std::int32_t count) {
    // The observer runs first so that it sees the position before the write moves it. GetPos seeks
    // by 0 from the current place and so leaves it unchanged.
    if (writeObserver_) writeObserver_(GetPos(), buffer, count);
    if (OpenedFile().Write(handle_, buffer, count) != count) RaiseError(ec::kWriteError, fileName_);
}

void TFileHandler::Flush() {
    // A failed flush means written data may not be on disk: say so.
    if (OpenedFile().Flush() < 0) RaiseError(ec::kWriteError, fileName_);
}

std::int32_t TFileHandler::Seek(std::int32_t offset, std::int32_t origin) {
    if (file_ == nullptr) return -1;
    return file_->Seek(handle_, offset, origin);
}

void TFileHandler::SeekTo(std::int64_t offset, std::uint16_t code) {
    // File positions are 31-bit; a larger offset is never truncated.
    const bool reachable = offset >= 0 && offset <= INT32_MAX;
    // The range test comes first, so the cast runs only on offsets that fit. A failed seek returns
    // -1, which never equals an offset that passed the test.
    if (!reachable || Seek(static_cast<std::int32_t>(offset), kFromBeginning) != offset)
        RaiseError(code, fileName_);
}

// Finds the size by seeking to the end and back. The lock keeps other handlers of the file from
// using the position while it is displaced. With no file held the result is -1.
std::int32_t TFileHandler::GetSize() {
    TFileHandlerLock lock(*this);
    const std::int32_t position = GetPos();
    const std::int32_t size = Seek(0, kFromEnd);
    Seek(position, kFromBeginning);
    return size;
}

bool TFileHandler::LockRegion(std::int32_t offset, std::int32_t length, bool lock) {
    if (file_ == nullptr) return false;
    return lock ? file_->Lock(offset, length) : file_->Unlock(offset, length);
}

bool TFileHandler::UnlockBytes(std::int32_t offset, std::int32_t count) {
    return file_ != nullptr && file_->UnlockBytes(offset, count);
}

void TFileHandler::SetIsOpen(bool flag) {
    if (flag)
        OpenFile();
    else
        CloseFile();
}

bool TFileHandler::Exists() const {
    return GetFileList().FileExists(fileName_, inMemory_);
}

void TFileHandler::LockFileHandler() {
    if (file_ != nullptr) file_->Section().lock();
}

// Works on the file held now, so the handler must not be closed between locking and unlocking:
// CloseFile clears the pointer and the section would stay locked. TFileHandlerLock avoids this by
// keeping its own pointer.
void TFileHandler::UnlockFileHandler() {
    if (file_ != nullptr) file_->Section().unlock();
}

}  // namespace veldor::engine
