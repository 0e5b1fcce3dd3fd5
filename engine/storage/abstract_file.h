// TAbstractFile: one file of the process-wide pool (TFileList), shared by
// every TFileHandler that names it. A file hands out logical handles (ids
// from 1 up), each with its own position; it keeps the byte-range locks of
// the whole process in one list, so two handles of one process exclude each
// other just as two processes do. The list is ordered by first byte (locks
// never overlap), so a transaction holding many record locks finds and
// drops each in logarithmic time. Every operation holds the file's section
// lock, which is re-entrant: a caller that holds it (TFileHandler's
// LockFileHandler) may call the operations inside.
//
// This base class is complete for memory files: positions, sizes and locks
// are kept here. TPhysicalFile puts the operating system underneath.
//
// Results: ids and byte counts are >= 0; a failure is a negated engine
// error code.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace veldor::engine {

class TFileList;

struct TFileLockEntry {
    std::int32_t start;
    std::int32_t end;  // inclusive: start + length - 1
    std::int32_t length;
};

struct TFileHandleEntry {
    std::int32_t id;
    std::int32_t position;
};

// Seek origins.
constexpr std::int32_t kFromBeginning = 0;
constexpr std::int32_t kFromCurrent = 1;
constexpr std::int32_t kFromEnd = 2;

class TAbstractFile {
public:
    TAbstractFile() = default;
    virtual ~TAbstractFile() = default;
    TAbstractFile(const TAbstractFile&) = delete;
    TAbstractFile& operator=(const TAbstractFile&) = delete;

    virtual bool IsInMemory() const = 0;

    // Index of the handle entry with that id, or -1.
    std::int32_t GetHandlePos(std::int32_t id) const;

    virtual std::int32_t CreateNew();
    virtual std::int32_t Open();
    virtual void Close(std::int32_t id);
    virtual std::int32_t Rename(const std::string& newName);
    virtual std::int32_t Delete();
    virtual std::int32_t Read(std::int32_t id, void* buffer, std::int32_t count);
    // Reads at `offset`; the handle's position afterwards is unspecified
    // (every caller seeks before its next read or write). -1 when the
    // offset cannot be reached.
    virtual std::int32_t ReadAt(std::int32_t id, std::int32_t offset, void* buffer,
                                std::int32_t count);
    virtual std::int32_t Write(std::int32_t id, const void* buffer, std::int32_t count);
    // The new position, or -1 when it would fall outside 0 .. 2^31 - 1.
    virtual std::int32_t Seek(std::int32_t id, std::int32_t offset, std::int32_t origin);
    // Exclusive lock of [offset, offset + length); refused at once when it
    // overlaps any lock held in this process (or, for physical files, in
    // another process).
    virtual bool Lock(std::int32_t offset, std::int32_t length);
    // Releases exactly a range that was locked with the same offset and
    // length; false otherwise.
    virtual bool Unlock(std::int32_t offset, std::int32_t length);
    // Releases `count` adjacent one-byte locks from `offset` up at once;
    // false, releasing nothing, unless every one of them is held.
    virtual bool UnlockBytes(std::int32_t offset, std::int32_t count);
    // Writes the operating system's buffers to disk (nothing for memory).
    virtual std::int32_t Flush() { return 0; }

    std::recursive_mutex& Section() const { return section_; }

    const std::string& GetFileName() const { return fileName_; }
    bool GetExclusive() const { return exclusive_; }
    bool GetReadOnly() const { return readOnly_; }
    bool GetFileIsReadOnly() const { return fileIsReadOnly_; }
    bool GetTemporary() const { return temporary_; }
    std::int32_t GetFileSize() const { return fileSize_; }
    std::int32_t GetHandleCount() const { return handleCount_; }
    std::size_t GetLockCount() const { return locks_.size(); }

protected:
    friend class TFileList;

    // Ranges must be non-empty and lie within 0 .. 2^31 - 1.
    static bool ValidLockRange(std::int32_t offset, std::int32_t length);
    // Lock-list helpers shared with TPhysicalFile (callers hold the section).
    bool LockConflicts(std::int32_t offset, std::int32_t length) const;
    bool HoldsLock(std::int32_t offset, std::int32_t length) const;
    bool HoldsLockBytes(std::int32_t offset, std::int32_t count) const;
    void AddLock(std::int32_t offset, std::int32_t length);
    void RemoveLock(std::int32_t offset) { locks_.erase(offset); }
    void RemoveLockBytes(std::int32_t offset, std::int32_t count);
    // Position of an open handle, or -1 when it is not open.
    std::int32_t PositionOf(std::int32_t id) const;

    mutable std::recursive_mutex section_;
    bool exclusive_ = false;
    bool readOnly_ = false;
    bool fileIsReadOnly_ = false;
    bool temporary_ = false;
    bool writeThrough_ = false;
    bool sequentialScan_ = false;
    std::string fileName_;
    std::int32_t fileSize_ = 0;
    std::map<std::int32_t, TFileLockEntry> locks_;  // by first byte
    std::int32_t handleCount_ = 0;
    std::vector<TFileHandleEntry> handles_;
};

using TSectionGuard = std::lock_guard<std::recursive_mutex>;

}  // namespace veldor::engine
