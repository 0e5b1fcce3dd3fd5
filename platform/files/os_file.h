// One operating-system file descriptor with the behaviour the engine's file
// layer expects from a Windows file handle:
// - sharing modes: every open holds a lock on a byte above 4 GiB (outside any
//   range the engine locks), shared for a normal open and exclusive for an
//   exclusive open or a create, so a conflicting open in another process or
//   through another descriptor is refused with permission_denied (an
//   exclusive open of a descriptor that may only read marks itself on a
//   second byte, which every shared open checks);
// - byte-range locks are open-file-description locks that never wait, so
//   they exclude every other descriptor, in this process or another, and
//   survive the closing of unrelated descriptors of the same file;
// - existing names resolve case-insensitively inside their directory.
// Errors are reported as std::error_code (errno values), never thrown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

namespace veldor::platform {

enum class SeekOrigin { Begin = 0, Current = 1, End = 2 };

struct OsOpenOptions {
    bool readOnly = false;        // open for reading only
    bool exclusive = false;       // no sharing with other opens
    bool writeThrough = false;    // every write reaches the device
    bool sequentialScan = false;  // read front to back (else random access)
    bool deleteOnClose = false;   // unlink when this descriptor closes
};

class OsFile {
public:
    OsFile() = default;
    ~OsFile();
    OsFile(const OsFile&) = delete;
    OsFile& operator=(const OsFile&) = delete;

    // Opens an existing file. Fails with permission_denied when the sharing
    // mode conflicts with another open.
    std::error_code Open(const std::string& path, const OsOpenOptions& options);
    // Creates a file, or empties an existing one, for exclusive read/write
    // use. An existing file that someone else holds open is left untouched
    // and the call fails with permission_denied.
    std::error_code Create(const std::string& path, const OsOpenOptions& options);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }

    // Reads until `count` bytes or the end of the file.
    std::error_code Read(void* buffer, std::size_t count, std::size_t& done);
    // The same at `offset`, leaving the position where it was (one call
    // where a seek and a read would take two).
    std::error_code ReadAt(std::int64_t offset, void* buffer, std::size_t count, std::size_t& done);
    // Writes all `count` bytes unless an error stops it.
    std::error_code Write(const void* buffer, std::size_t count, std::size_t& done);
    std::error_code Seek(std::int64_t offset, SeekOrigin origin, std::int64_t& position);
    // Cuts the file at the current position.
    std::error_code Truncate();
    std::error_code Sync();

    // Exclusive lock of [offset, offset + length); false at once on any
    // conflict with another descriptor. length must be positive.
    bool LockRange(std::uint64_t offset, std::uint64_t length);
    bool UnlockRange(std::uint64_t offset, std::uint64_t length);

private:
    // Takes a freshly opened descriptor: checks it, takes the sharing lock,
    // empties the file when asked, and applies the access hint.
    std::error_code Adopt(int fd, const std::string& resolved, bool writable, bool exclusive,
                          bool truncate, const OsOpenOptions& options);
    bool TakeSharingLock(bool exclusive);
    static std::error_code SharingLockError();

    int fd_ = -1;
    bool writable_ = false;
    bool deleteOnClose_ = false;
    std::string path_;
};

}  // namespace veldor::platform
