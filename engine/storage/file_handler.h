// TFileHandler: one logical handle on a pooled file; the base of the data,
// index and BLOB files. The table fills the flags before it opens the file:
// Exclusive, ReadOnly, InMemory, Temporary and SequentialScan from its own
// flags, ForceBufferFlush from the session (it makes writes go straight
// through the operating system's cache).
//
// Every failure raises an engine error with the handler's file name as the
// table name. All handlers of one file share one position (physical files)
// and one section lock, so a seek followed by a read or write must run under
// LockFileHandler (or a TFileHandlerLock).
//
// A handler is closed after construction; CreateFile and OpenFile open it,
// the destructor closes it.
#pragma once

#include "engine/storage/abstract_file.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace veldor::engine {

class TFileHandler {
public:
    TFileHandler() = default;
    virtual ~TFileHandler();
    TFileHandler(const TFileHandler&) = delete;
    TFileHandler& operator=(const TFileHandler&) = delete;

    // Nothing when open; 11010 when the file does not exist.
    virtual void OpenFile();
    virtual void CloseFile();
    // Creates (or empties) the file and opens it without sharing.
    virtual void CreateFile();
    virtual void DeleteFile();
    virtual void RenameFile(const std::string& newName);
    // While open: copies the whole content to a new file `destName`.
    virtual void CopyFile(const std::string& destName);
    // While open: replaces the content with that of the file `sourceName`.
    void CopyFromFile(const std::string& sourceName);
    // Reads at the current position and returns the byte count; fewer than
    // `count` bytes raise 9217 unless `allowShort`.
    virtual std::int32_t Read(void* buffer, std::int32_t count, bool allowShort = false);
    // Reads at `offset` (raising `code` when it cannot be reached, 9217 on
    // a short read unless `allowShort`); the position afterwards is
    // unspecified, so the next read or write seeks first.
    std::int32_t ReadAt(std::int64_t offset, void* buffer, std::int32_t count, bool allowShort,
                        std::uint16_t code);
    // Writes at the current position (9218 when not all bytes go out); a
    // count of 0 cuts the file there.
    virtual void Write(const void* buffer, std::int32_t count);
    virtual void Flush();
    // Told of every write (position, bytes, count; a count of 0 cuts the
    // file) before it is made. Tests replay the writes of one change to see
    // each state a crash in its middle could leave on disk.
    using TWriteObserver = std::function<void(std::int64_t, const void*, std::int32_t)>;
    void SetWriteObserver(TWriteObserver observer) { writeObserver_ = std::move(observer); }

    // The new position (origin 0 start, 1 current, 2 end), -1 on failure.
    std::int32_t Seek(std::int32_t offset, std::int32_t origin);
    std::int32_t GetPos() { return Seek(0, kFromCurrent); }
    // Moves to `offset` from the start; raises `code` with the file name
    // when that position cannot be reached (a failed seek must never leave
    // the next read or write at some other place).
    void SeekTo(std::int64_t offset, std::uint16_t code);
    std::int32_t GetSize();
    // Takes (`lock`) or releases one byte range; false when refused or
    // when no file is held.
    bool LockRegion(std::int32_t offset, std::int32_t length, bool lock);
    // Releases `count` adjacent one-byte locks from `offset` up in one go.
    bool UnlockBytes(std::int32_t offset, std::int32_t count);
    void SetIsOpen(bool flag);
    bool Exists() const;
    void LockFileHandler();
    void UnlockFileHandler();

    bool GetInMemory() const { return inMemory_; }
    void SetInMemory(bool value) { inMemory_ = value; }
    const std::string& GetFileName() const { return fileName_; }
    void SetFileName(const std::string& name) { fileName_ = name; }
    bool GetExclusive() const { return exclusive_; }
    void SetExclusive(bool value) { exclusive_ = value; }
    bool GetReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) { readOnly_ = value; }
    bool GetFileIsReadOnly() const { return fileIsReadOnly_; }
    bool GetIsOpen() const { return isOpen_; }
    bool GetTemporary() const { return temporary_; }
    void SetTemporary(bool value) { temporary_ = value; }
    bool GetForceBufferFlush() const { return forceBufferFlush_; }
    void SetForceBufferFlush(bool value) { forceBufferFlush_ = value; }
    bool GetSequentialScan() const { return sequentialScan_; }
    void SetSequentialScan(bool value) { sequentialScan_ = value; }
    TAbstractFile* GetFile() const { return file_; }
    std::int32_t GetHandle() const { return handle_; }

protected:
    // Raises |result| with the file name when `result` is negative.
    void CheckResult(std::int32_t result) const;
    // The open file, or 11014 when none is held.
    TAbstractFile& OpenedFile() const;

    bool inMemory_ = false;
    TAbstractFile* file_ = nullptr;
    std::string fileName_;
    std::int32_t handle_ = 0;
    bool exclusive_ = false;
    bool readOnly_ = false;
    bool fileIsReadOnly_ = false;
    bool isOpen_ = false;
    bool temporary_ = false;
    bool forceBufferFlush_ = false;
    bool sequentialScan_ = false;
    TWriteObserver writeObserver_;
};

// Holds a handler's file section for its lifetime (nothing when closed).
class TFileHandlerLock {
public:
    explicit TFileHandlerLock(TFileHandler& handler) : file_(handler.GetFile()) {
        if (file_ != nullptr) file_->Section().lock();
    }
    ~TFileHandlerLock() {
        if (file_ != nullptr) file_->Section().unlock();
    }
    TFileHandlerLock(const TFileHandlerLock&) = delete;
    TFileHandlerLock& operator=(const TFileHandlerLock&) = delete;

private:
    TAbstractFile* file_;
};

}  // namespace veldor::engine
