// Looking at the byte-range locks other processes hold on a file, without
// taking any: what `veldor locks` shows when a table "is locked". The file
// is opened for reading only and asked with F_OFD_GETLK, which reports one
// conflicting lock at a time; open-file-description locks carry no owner,
// so only the ranges and their kind are known.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

namespace veldor::platform {

struct HeldLockRange {
    std::uint64_t start = 0;
    std::uint64_t length = 0;  // 0: to the end of every possible file
    bool exclusive = false;    // a write lock; else a shared (read) lock
};

// The locks held on [offset, offset + length) of the file, in ascending
// order, at most `maxCount` of them (`truncated` tells when more exist).
// Fails when the file cannot be opened.
std::error_code FindHeldLocks(const std::string& path, std::uint64_t offset, std::uint64_t length,
                              std::size_t maxCount, std::vector<HeldLockRange>& found,
                              bool& truncated);

// How other opens hold the file: not at all, shared, or exclusively.
enum class SharingState { NotOpen, Shared, Exclusive };

// Fails when the file cannot be opened.
std::error_code ProbeSharing(const std::string& path, SharingState& state);

}  // namespace veldor::platform
