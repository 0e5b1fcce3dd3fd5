/*
 * Wraps a file descriptor with sharing rules that are kept as locks on two agreed bytes of the
 * file. Open and Create resolve the name, open it and hand the descriptor to Adopt, which checks
 * it, takes the sharing lock and only then empties the file if asked. The locks belong to the open
 * file description, so they also work between two opens in one process and end when Close closes
 * the descriptor. Reads, writes and range locks then work on that descriptor, and `writable_`
 * decides which kind of lock is possible.
 */
#include "platform/files/os_file.h"

#include "platform/files/file_system.h"
#include "platform/files/sharing_bytes.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veldor::platform {

namespace {

constexpr off_t kSharingLockByte = static_cast<off_t>(kSharingModeByte);
constexpr off_t kReadOnlyExclusiveByte = static_cast<off_t>(kReadOnlyExclusiveMarkByte);

std::error_code LastError() {
    return {errno, std::generic_category()};
}

std::error_code AccessDenied() {
    return std::make_error_code(std::errc::permission_denied);
}

// F_OFD_SETLK does not wait: a conflict returns false at once, with the reason in errno. It serves
// for unlocking too, with F_UNLCK as the type.
bool SetLock(int fd, short type, off_t start, off_t length) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// True when some other open file description holds a lock in the range.
bool RangeHeldElsewhere(int fd, off_t start, off_t length) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = start;
    probe.l_len = length;
    // A query that fails counts as held, so that doubt leads to a refusal.
    if (fcntl(fd, F_OFD_GETLK, &probe) != 0) return true;
    return probe.l_type != F_UNLCK;
}

// A lock on a descriptor opened for reading only cannot be a write lock:
// refuse when anyone else holds the range, then hold it shared.
bool TakeExclusive(int fd, bool writable, off_t start, off_t length) {
    if (writable) return SetLock(fd, F_WRLCK, start, length);
    if (RangeHeldElsewhere(fd, start, length)) return false;
    return SetLock(fd, F_RDLCK, start, length);
}

// Opening a directory for reading succeeds on Linux, so it has to be turned away here. Directories
// are the only kind refused.
std::error_code RequireRegularFile(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return LastError();
    if (S_ISDIR(info.st_mode)) return std::make_error_code(std::errc::is_a_directory);
    return {};
}

}  // namespace

OsFile::~OsFile() {
    Close();
}

// Shared: hold the sharing byte, then look for a read-only exclusive
// holder. Read-only exclusive: hold the marker byte, then look for anyone
// on the sharing byte. Each takes its own lock before it looks at the
// other's, so of two racing opens at least one sees the other and fails.
bool OsFile::TakeSharingLock(bool exclusive) {
    // A write lock on the sharing byte conflicts with the read lock of every other open, so this
    // one step is enough.
    if (exclusive && writable_) return SetLock(fd_, F_WRLCK, kSharingLockByte, 1);
    if (!exclusive) {
        if (!SetLock(fd_, F_RDLCK, kSharingLockByte, 1)) return false;
        if (!RangeHeldElsewhere(fd_, kReadOnlyExclusiveByte, 1)) return true;
    } else {
        // The sharing byte will carry only a read lock, which looks like a shared open; the marker
        // is what tells others that this one is exclusive.
        if (!SetLock(fd_, F_RDLCK, kReadOnlyExclusiveByte, 1)) return false;
        if (TakeExclusive(fd_, false, kSharingLockByte, 1)) return true;
    }
    // Finding a holder by query sets no errno, so the refusal is given one here. A lock already
    // taken stays until Adopt calls Close.
    errno = EACCES;
    return false;
}

// Conflicts, and refusals that left errno at 0, become permission_denied; other causes, such as
// ENOLCK, keep their own code.
std::error_code OsFile::SharingLockError() {
    if (errno == EAGAIN || errno == EACCES || errno == 0) return AccessDenied();
    return LastError();
}

std::error_code OsFile::Open(const std::string& path, const OsOpenOptions& options) {
    Close();
    const std::string resolved = ResolveFileName(path);
    int flags = (options.readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC;
    if (options.writeThrough) flags |= O_DSYNC;
    const int fd = ::open(resolved.c_str(), flags);
    if (fd < 0) return LastError();
    return Adopt(fd, resolved, !options.readOnly, options.exclusive, false, options);
}

// The file is opened for reading and writing and held exclusively, whatever `readOnly` and
// `exclusive` say in the options.
std::error_code OsFile::Create(const std::string& path, const OsOpenOptions& options) {
    Close();
    const std::string resolved = ResolveFileName(path);
    // No O_TRUNC: the file is emptied only once the exclusive sharing lock
    // shows that nobody else has it open.
    int flags = O_RDWR | O_CREAT | O_CLOEXEC;
    if (options.writeThrough) flags |= O_DSYNC;
    const int fd = ::open(resolved.c_str(), flags, 0666);
    if (fd < 0) return LastError();
    return Adopt(fd, resolved, true, true, true, options);
}

std::error_code OsFile::Adopt(int fd, const std::string& resolved, bool writable, bool exclusive,
                              bool truncate, const OsOpenOptions& options) {
    // The members are set before the checks, so that Close can release the descriptor and its
    // locks on failure.
    fd_ = fd;
    writable_ = writable;
    path_ = resolved;
    // Clears a value left by earlier calls, which SharingLockError could otherwise take for the
    // cause of a refusal.
    errno = 0;
    std::error_code error = RequireRegularFile(fd_);
    if (!error && !TakeSharingLock(exclusive)) error = SharingLockError();
    if (!error && truncate && ftruncate(fd_, 0) != 0) error = LastError();
    if (error) {
        Close();
        return error;
    }
    // This is only a hint about the whole file (length 0 means up to the end), so its result does
    // not matter.
    posix_fadvise(fd_, 0, 0, options.sequentialScan ? POSIX_FADV_SEQUENTIAL : POSIX_FADV_RANDOM);
    // Taken over only after every check has passed, so a refused open does not act on this option
    // when it closes.
    deleteOnClose_ = options.deleteOnClose;
    return {};
}

// May be called repeatedly: `fd_` becomes -1, and later calls return at once. Closing the
// descriptor also gives up its range locks.
void OsFile::Close() {
    if (fd_ < 0) return;
    // Unlink while the sharing lock is still held.
    if (deleteOnClose_) unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
    writable_ = false;
    deleteOnClose_ = false;
    path_.clear();
}

// Repeats short reads until `count` bytes have arrived or the file ends. With 60 bytes left and
// 100 asked, `done` is 60 and there is no error, so callers must compare `done` with `count`.
// After an error, `done` tells how much arrived before it.
std::error_code OsFile::Read(void* buffer, std::size_t count, std::size_t& done) {
    done = 0;
    auto* bytes = static_cast<char*>(buffer);
    while (done < count) {
        const ssize_t got =
            ::read(fd_, bytes + done, std::min<std::size_t>(count - done, SSIZE_MAX));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return LastError();
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return {};
}

// pread leaves the file position alone, so this can be mixed with Read, Write and Seek without
// disturbing them.
std::error_code OsFile::ReadAt(std::int64_t offset, void* buffer, std::size_t count,
                              std::size_t& done) {
    done = 0;
    auto* bytes = static_cast<char*>(buffer);
    while (done < count) {
        const ssize_t got = ::pread(fd_, bytes + done, std::min<std::size_t>(count - done, SSIZE_MAX),
                                    static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return LastError();
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return {};
}

std::error_code OsFile::Write(const void* buffer, std::size_t count, std::size_t& done) {
    done = 0;
    // Only an open read-only file is refused here; on a closed one the system call itself reports
    // the bad descriptor.
    if (fd_ >= 0 && !writable_) return AccessDenied();
    const auto* bytes = static_cast<const char*>(buffer);
    while (done < count) {
        const ssize_t put =
            ::write(fd_, bytes + done, std::min<std::size_t>(count - done, SSIZE_MAX));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return LastError();
        if (put == 0) return std::make_error_code(std::errc::io_error);
        done += static_cast<std::size_t>(put);
    }
    return {};
}

std::error_code OsFile::Seek(std::int64_t offset, SeekOrigin origin, std::int64_t& position) {
    // Indexed by the value of SeekOrigin, so the order here must match its enumerators.
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    const off_t result = lseek(fd_, offset, kWhence[static_cast<int>(origin)]);
    if (result < 0) return LastError();
    position = result;
    return {};
}

// The current position becomes the file's size: after a seek to 4096 the file has 4096 bytes, cut
// or extended with zeros. The position itself does not move.
std::error_code OsFile::Truncate() {
    if (fd_ >= 0 && !writable_) return AccessDenied();
    const off_t position = lseek(fd_, 0, SEEK_CUR);
    if (position < 0 || ftruncate(fd_, position) != 0) return LastError();
    return {};
}

std::error_code OsFile::Sync() {
    if (fsync(fd_) != 0) return LastError();
    return {};
}

// fcntl reads length 0 as "to the end of any file", so an empty range is refused instead of
// locking everything behind `offset`. On a read-only file the range is held by a read lock after a
// check that nobody else has it.
bool OsFile::LockRange(std::uint64_t offset, std::uint64_t length) {
    if (fd_ < 0 || length == 0) return false;
    return TakeExclusive(fd_, writable_, static_cast<off_t>(offset), static_cast<off_t>(length));
}

bool OsFile::UnlockRange(std::uint64_t offset, std::uint64_t length) {
    // Here length 0 would release everything from `offset` on, including the sharing lock when
    // that byte lies behind it.
    if (fd_ < 0 || length == 0) return false;
    return SetLock(fd_, F_UNLCK, static_cast<off_t>(offset), static_cast<off_t>(length));
}

}  // namespace veldor::platform
