/*
 * Asks the kernel which byte ranges of a file are locked, without placing a lock. Each call opens
 * its own descriptor and queries it through FirstHeld. FindHeldLocks repeats the query behind each
 * lock it finds, while ProbeSharing asks about two fixed bytes.
 */
#include "platform/files/lock_probe.h"

#include "platform/files/file_system.h"
#include "platform/files/sharing_bytes.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace veldor::platform {

namespace {

// Having its own open file description, it also sees locks that this process holds through another
// open of the file.
class ProbeDescriptor {
public:
    explicit ProbeDescriptor(const std::string& path)
        : fd_(open(ResolveFileName(path).c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~ProbeDescriptor() {
        if (fd_ >= 0) close(fd_);
    }
    ProbeDescriptor(const ProbeDescriptor&) = delete;
    ProbeDescriptor& operator=(const ProbeDescriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// The first lock in [start, end), asked as a write lock so that shared and
// exclusive locks both answer. False when the range is free.
bool FirstHeld(int fd, std::uint64_t start, std::uint64_t end, HeldLockRange& range) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = static_cast<off_t>(start);
    probe.l_len = static_cast<off_t>(end - start);
    if (fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) return false;
    // The kernel has overwritten `probe` with the lock it found, which may begin before `start` or
    // reach past `end`.
    range.start = static_cast<std::uint64_t>(probe.l_start);
    range.length = static_cast<std::uint64_t>(probe.l_len);
    range.exclusive = probe.l_type == F_WRLCK;
    return true;
}

}  // namespace

// With locks on bytes 10-19 and 50-59 and a range of 0 to 100, the probes start at 0, 20 and 60,
// and the third finds nothing.
std::error_code FindHeldLocks(const std::string& path, std::uint64_t offset, std::uint64_t length,
                              std::size_t maxCount, std::vector<HeldLockRange>& found,
                              bool& truncated) {
    found.clear();
    truncated = false;
    ProbeDescriptor fd(path);
    if (fd.Get() < 0) return {errno, std::generic_category()};
    const std::uint64_t end = offset + length;
    std::uint64_t next = offset;
    HeldLockRange range;
    // Every step moves past one lock, so the walk ends after at most
    // maxCount + 1 probes.
    while (next < end && FirstHeld(fd.Get(), next, end, range)) {
        // The list is full, yet one more lock was found: that is what `truncated` reports.
        if (found.size() == maxCount) {
            truncated = true;
            break;
        }
        found.push_back(range);
        // Length 0 reaches to the end of any file, so nothing can follow it.
        if (range.length == 0) break;
        const std::uint64_t after = range.start + range.length;
        if (after <= next) break;
        next = after;
    }
    return {};
}

std::error_code ProbeSharing(const std::string& path, SharingState& state) {
    state = SharingState::NotOpen;
    ProbeDescriptor fd(path);
    if (fd.Get() < 0) return {errno, std::generic_category()};
    HeldLockRange range;
    // The mark is asked first, because a read-only exclusive open holds the sharing byte with just
    // a read lock and would otherwise look shared.
    if (FirstHeld(fd.Get(), kReadOnlyExclusiveMarkByte, kReadOnlyExclusiveMarkByte + 1, range)) {
        state = SharingState::Exclusive;
    } else if (FirstHeld(fd.Get(), kSharingModeByte, kSharingModeByte + 1, range)) {
        state = range.exclusive ? SharingState::Exclusive : SharingState::Shared;
    }
    return {};
}

}  // namespace veldor::platform
