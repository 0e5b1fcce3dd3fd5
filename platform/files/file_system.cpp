/*
 * Carries out file operations by name on top of the POSIX calls and reports failures as error
 * codes taken from errno. Names of existing files first pass through ResolveFileName, which finds
 * a case variant when the exact name is missing. Rename and delete then go through HoldUnshared,
 * whose descriptor must stay open until the operation is done, because closing it drops the lock.
 * A rename that crosses file systems ends in MoveFileByCopy. The private directory's name is
 * shared by the whole process and guarded by a mutex.
 */
#include "platform/files/file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veldor::platform {

namespace {

// Must match the sharing byte of OsFile.
constexpr off_t kSharingLockByte = 0x100000100LL;
constexpr std::size_t kCopyChunk = 1 << 20;

std::error_code LastError() {
    return {errno, std::generic_category()};
}

char FoldAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualIgnoringCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    // Both texts must end together, otherwise "tab" would match "table".
    return i == a.size() && b[i] == '\0';
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Closes a descriptor on every path.
class FdGuard {
public:
    explicit FdGuard(int fd = -1) : fd_(fd) {}
    ~FdGuard() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor number twice, perhaps after it had been given to
    // another file.
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int Get() const { return fd_; }
    void Reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Holds the file's sharing byte exclusively while a rename or delete runs, so
// that nobody opens it halfway; refuses when someone has it open already.
std::error_code HoldUnshared(const std::string& path, FdGuard& holder) {
    bool writable = true;
    // A write lock needs a writable descriptor, so read-write is tried first. O_NONBLOCK keeps the
    // open from waiting, for example on a named pipe.
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EISDIR)) {
        writable = false;
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    }
    if (fd < 0) return LastError();
    holder.Reset(fd);
    // The braces zero l_pid, which the F_OFD commands require.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kSharingLockByte;
    lock.l_len = 1;
    if (writable) {
        if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return {};
        // EAGAIN and EACCES mean that another open holds the byte; other errors are passed on as
        // they are.
        if (errno != EAGAIN && errno != EACCES) return LastError();
        return std::make_error_code(std::errc::permission_denied);
    }
    // A read-only descriptor cannot take a write lock, so here the byte is only tested: the kernel
    // sets l_type to F_UNLCK when nothing conflicts.
    if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return LastError();
    if (lock.l_type != F_UNLCK) return std::make_error_code(std::errc::permission_denied);
    return {};
}

// Device and inode together identify a file, whatever name or symbolic link leads to it.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {
    }, second{};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool PathExists(const std::string& path) {
    struct stat info {};
    // lstat does not follow links, so a symbolic link whose target is gone still counts as an
    // existing name.
    return lstat(path.c_str(), &info) == 0;
}

std::error_code CopyContent(int from, int to) {
    std::unique_ptr<char[]> buffer(new char[kCopyChunk]);
    for (;;) {
        const ssize_t got = ::read(from, buffer.get(), kCopyChunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return LastError();
        if (got == 0) return {};
        // A write may take fewer bytes than offered, so the rest is offered again from `done`.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put =
                ::write(to, buffer.get() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            // A write of zero bytes becomes an error, since repeating it could loop forever.
            if (put <= 0) return put < 0 ? LastError() : std::make_error_code(std::errc::io_error);
            done += put;
        }
    }
}

}  // namespace

// The directory is scanned only when the exact name is missing, and only the last component is
// matched loosely. With "Orders.db" and "orders.db" in /data, "/data/ORDERS.DB" gives
// "/data/Orders.db", because "O" sorts before "o".
std::string ResolveFileName(const std::string& path) {
    if (PathExists(path)) return path;
    const std::size_t slash = path.rfind(kPathDelimiter);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string prefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    if (name.empty()) return path;
    DirHandle dir(opendir(prefix.empty() ? "." : prefix.c_str()));
    if (!dir) return path;
    std::string best;
    while (const dirent* entry = readdir(dir.get())) {
        // Of several case variants the first in byte order wins, so the
        // choice does not depend on directory order.
        if (EqualIgnoringCase(name, entry->d_name) && (best.empty() || best > entry->d_name))
            best = entry->d_name;
    }
    return best.empty() ? path : prefix + best;
}

std::string RealDirectoryPath(const std::string& path) {
    // Given a null buffer, realpath allocates the result with malloc, so it has to be released
    // with free.
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return path;
    std::string result(real);
    free(real);
    return result;
}

bool FileExists(const std::string& path) {
    struct stat info {};
    return stat(ResolveFileName(path).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::error_code GetFileReadOnly(const std::string& path, bool& readOnly) {
    const std::string resolved = ResolveFileName(path);
    struct stat info {};
    if (stat(resolved.c_str(), &info) != 0) return LastError();
    // access asks for the real user and also reports a read-only file system, which the mode bits
    // alone would not show. `readOnly` is left untouched when the file cannot be examined.
    readOnly = access(resolved.c_str(), W_OK) != 0;
    return {};
}

std::error_code RenameFile(const std::string& from, const std::string& to) {
    const std::string source = ResolveFileName(from);
    FdGuard holder;
    if (auto error = HoldUnshared(source, holder)) return error;
    const std::string target = ResolveFileName(to);
    // A target that is the source itself is let through, so that only the letter case can change:
    // for "a.db" to "A.DB" the target resolves to "a.db", the same file.
    if (PathExists(target) && !SameFile(source, target))
        return std::make_error_code(std::errc::file_exists);
    // The new name is `to` as given, not the resolved one, which would undo a change of case.
    // RENAME_NOREPLACE also refuses a target that appeared after the check above.
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    // EINVAL is the answer of file systems that do not know the flag. If the plain rename fails
    // too, its errno decides the next line.
    if (errno == EINVAL && ::rename(source.c_str(), to.c_str()) == 0) return {};
    if (errno == EXDEV) return MoveFileByCopy(source, to);
    return LastError();
}

std::error_code DeleteFile(const std::string& path) {
    const std::string resolved = ResolveFileName(path);
    FdGuard holder;
    if (auto error = HoldUnshared(resolved, holder)) return error;
    if (unlink(resolved.c_str()) != 0) return LastError();
    return {};
}

std::error_code CreateFileExclusive(const std::string& path) {
    // O_EXCL makes the test and the creation one step, so of two processes only one succeeds. The
    // name is not resolved, so a case variant does not count as existing.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return LastError();
    ::close(fd);
    return {};
}

std::error_code ListFiles(const std::string& directory, std::vector<std::string>& names) {
    names.clear();
    const std::string base = directory.empty() ? "." : directory;
    DirHandle dir(opendir(base.c_str()));
    if (!dir) return LastError();
    while (const dirent* entry = readdir(dir.get())) {
        bool regular = entry->d_type == DT_REG;
        // Some file systems do not report a type, and a link reports only itself, so stat decides;
        // a link to a regular file is listed.
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat info {};
            const std::string full = base + kPathDelimiter + entry->d_name;
            regular = stat(full.c_str(), &info) == 0 && S_ISREG(info.st_mode);
        }
        if (regular) names.emplace_back(entry->d_name);
    }
    std::sort(names.begin(), names.end());
    return {};
}

// The source is unlinked only after the copy has been synced, so a failure before that leaves the
// original in place. Of the mode, just the permission bits are carried over, reduced by the umask.
std::error_code MoveFileByCopy(const std::string& from, const std::string& to) {
    FdGuard source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (source.Get() < 0) return LastError();
    struct stat info {};
    if (fstat(source.Get(), &info) != 0) return LastError();
    FdGuard target(
        ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 0777));
    if (target.Get() < 0) return LastError();
    std::error_code error = CopyContent(source.Get(), target.Get());
    if (!error && fsync(target.Get()) != 0) error = LastError();
    if (!error && unlink(from.c_str()) != 0) error = LastError();
    // O_EXCL proved that this call created `to`, so removing it destroys no earlier file; when
    // `to` already existed, the function returned before this point.
    if (error) unlink(to.c_str());
    return error;
}

namespace {
std::mutex privateDirectoryMutex;
std::string privateDirectory;
}  // namespace

std::string DefaultPrivateDirectory() {
    std::lock_guard lock(privateDirectoryMutex);
    if (!privateDirectory.empty()) return privateDirectory;
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/veldor-" + std::to_string(getpid()) + "-XXXXXX";
    // mkdtemp replaces the six X in place, so `pattern` becomes the real name. After a failure the
    // stored name stays empty and the next call tries again.
    if (mkdtemp(pattern.data()) != nullptr) privateDirectory = pattern;
    return privateDirectory;
}

void RemoveDefaultPrivateDirectory() {
    std::lock_guard lock(privateDirectoryMutex);
    if (privateDirectory.empty()) return;
    // rmdir refuses a directory that still has entries; the name is then kept and stays in use.
    // Once cleared, the next request makes a new directory.
    if (rmdir(privateDirectory.c_str()) == 0) privateDirectory.clear();
}

}  // namespace veldor::platform
