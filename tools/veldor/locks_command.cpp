// veldor locks: which of a table's lock bytes other processes hold right
// now - what a user looks at when a table "is locked". Nothing is opened
// through the engine and nothing is locked: each file is asked through
// F_OFD_GETLK, one held range at a time.
#include "engine/storage/engine_error.h"
#include "engine/storage/file_names.h"
#include "engine/storage/lock_bytes.h"
#include "platform/files/file_system.h"
#include "platform/files/lock_probe.h"
#include "tools/veldor/commands.h"
#include "tools/veldor/json_writer.h"

#include <algorithm>
#include <iostream>

namespace veldor::tools {

using namespace veldor::engine;

namespace {

// The most held ranges reported per file.
constexpr std::size_t kMaxReportedLocks = 10000;
// Every engine lock lies below 2^31.
constexpr std::uint64_t kLockArea = 0x80000000ULL;

// What was found on the data file. `records` and `semaphores` hold numbers counted from 1, not
// byte offsets, while `unknown` keeps the raw start offsets.
struct DataFileLocks {
    platform::SharingState sharing = platform::SharingState::NotOpen;
    bool tableWriteLock = false;
    bool userTableLock = false;
    std::vector<std::int64_t> records;
    std::vector<std::int64_t> semaphores;
    std::vector<std::uint64_t> unknown;  // offsets no engine lock uses
    bool truncated = false;
};

// The same for an index or BLOB file, where readers are merely counted. If `present` is false the
// other fields keep their defaults and say nothing about locks.
struct SharedFileLocks {
    bool present = false;
    platform::SharingState sharing = platform::SharingState::NotOpen;
    std::int64_t readers = 0;
    bool writeLock = false;
    std::vector<std::uint64_t> unknown;
    bool truncated = false;
};

// Asks for the held ranges from offset 0 up to kLockArea. `truncated` is set through the
// reference, so callers pass the flag of the result they are filling. An error from the probe is
// raised as kInvalidPath with the path.
std::vector<platform::HeldLockRange> HeldRanges(const std::string& path, bool& truncated) {
    std::vector<platform::HeldLockRange> found;
    if (const std::error_code error =
            platform::FindHeldLocks(path, 0, kLockArea, kMaxReportedLocks, found, truncated))
        RaiseError(ec::kInvalidPath, path);
    return found;
}

// A non-zero error code from the probe is raised, so a returned NotOpen comes from a probe that
// succeeded.
platform::SharingState Sharing(const std::string& path) {
    platform::SharingState state = platform::SharingState::NotOpen;
    if (platform::ProbeSharing(path, state)) RaiseError(ec::kInvalidPath, path);
    return state;
}

// Sorts one held range into its field by start and length together. The two table locks are
// compared exactly, then single bytes are matched against the record and semaphore areas, and
// whatever is left goes to `unknown`.
void Classify(const platform::HeldLockRange& range, DataFileLocks& locks) {
    const auto start = static_cast<std::int64_t>(range.start);
    const auto length = static_cast<std::int64_t>(range.length);
    if (start == kTableWriteLockOffset && length == 1) {
        locks.tableWriteLock = true;
    } else if (start == kUserTableLockOffset && length == kUserTableLockLength) {
        // This lock covers a fixed run of bytes, so a range that starts here with another length
        // is not taken for it.
        locks.userTableLock = true;
    } else if (length == 1 && start <= RecordLockOffset(1) &&
               start >= RecordLockOffset(kMaxLockableRecord)) {
        // Record locks run downward: record 1 has the highest offset and kMaxLockableRecord the
        // lowest, which is why the test above has its bounds that way round. Subtracting from the
        // base gives the number back: a start 5 below kFirstRecordLockOffset is record 5.
        locks.records.push_back(kFirstRecordLockOffset - start);
    } else if (length == 1 && start <= SemaphoreLockOffset(1) &&
               start >= SemaphoreLockOffset(kMaxSemaphore)) {
        locks.semaphores.push_back(kFirstSemaphoreOffset - start);
    } else {
        locks.unknown.push_back(range.start);
    }
}

DataFileLocks ProbeDataFile(const std::string& path) {
    DataFileLocks locks;
    locks.sharing = Sharing(path);
    for (const auto& range : HeldRanges(path, locks.truncated)) Classify(range, locks);
    // Records were found from the top of the area down.
    std::reverse(locks.records.begin(), locks.records.end());
    // Semaphores run downward too. With 1 and 3 held, the lower offset belongs to 3, so the list
    // is built as 3, 1 and turned round to 1, 3.
    std::reverse(locks.semaphores.begin(), locks.semaphores.end());
    return locks;
}

// Probes the index or BLOB file. Each reader holds one byte in the read lock area, so counting the
// single-byte ranges there gives the number of readers.
SharedFileLocks ProbeSharedFile(const std::string& path) {
    SharedFileLocks locks;
    // A table may lack this file, so its absence is an ordinary result and not an error. The check
    // must come before the probes, which raise on failure.
    if (!platform::FileExists(path)) return locks;
    locks.present = true;
    locks.sharing = Sharing(path);
    for (const auto& range : HeldRanges(platform::ResolveFileName(path), locks.truncated)) {
        const auto start = static_cast<std::int64_t>(range.start);
        if (start == kFileWriteLockOffset && range.length == kFileWriteLockLength)
            locks.writeLock = true;
        else if (range.length == 1 && start >= ReadLockOffset(kMaxReadLockByte) &&
                 start <= ReadLockOffset(1))
            ++locks.readers;
        else
            locks.unknown.push_back(range.start);
    }
    return locks;
}

const char* SharingText(platform::SharingState state) {
    switch (state) {
    case platform::SharingState::Shared: return "shared";
    case platform::SharingState::Exclusive: return "exclusive";
    case platform::SharingState::NotOpen: break;
    }
    // Reached for NotOpen and for a value outside the enumeration. Leaving out a default case lets
    // compilers warn when a new state is not handled.
    return "none";
}

// Joins the numbers as "3, 7, 12", or gives "none" so that the line is not left blank.
std::string ListText(const std::vector<std::int64_t>& numbers) {
    if (numbers.empty()) return "none";
    std::string text;
    for (std::int64_t n : numbers) text += (text.empty() ? "" : ", ") + std::to_string(n);
    return text;
}

void WriteText(const std::string& path, const DataFileLocks& data, const SharedFileLocks& index,
               const SharedFileLocks& blob) {
    auto held = [](bool value) { return value ? "held" : "free"; };
    std::cout << "Table: " << path << "\n"
              << "Opened by other processes: " << SharingText(data.sharing) << "\n"
              << "Table write lock (or transaction): " << held(data.tableWriteLock) << "\n"
              << "User table lock: " << held(data.userTableLock) << "\n"
              << "Records locked: " << ListText(data.records) << "\n"
              << "Semaphores: " << ListText(data.semaphores) << "\n";
    // The pairs hold pointers, so the structures are not copied. std::pair turns both names into
    // const char*, which gives the two entries one type although the literals differ in length.
    for (const auto& [name, file] : {std::pair{"Index", &index}, std::pair{"BLOB", &blob}}) {
        if (!file->present) {
            std::cout << name << " file: none\n";
            continue;
        }
        std::cout << name << " readers: " << file->readers << "\n"
                  << name << " write lock: " << held(file->writeLock) << "\n";
    }
    // One total over the three files, where the JSON form gives a count for each file.
    const std::size_t unknown = data.unknown.size() + index.unknown.size() + blob.unknown.size();
    if (unknown > 0) std::cout << "Other locked ranges: " << unknown << "\n";
    if (data.truncated || index.truncated || blob.truncated)
        std::cout << "(more locks held than listed)\n";
}

void WriteNumbers(JsonWriter& json, const std::vector<std::int64_t>& numbers) {
    json.BeginArray();
    for (std::int64_t n : numbers) json.Integer(n);
    json.EndArray();
}

void WriteSharedJson(JsonWriter& json, const SharedFileLocks& file) {
    // The caller has already written the key, so something must follow it: null stands for a file
    // that does not exist.
    if (!file.present) return json.Null();
    json.BeginObject();
    json.Key("sharing"), json.String(SharingText(file.sharing));
    json.Key("readers"), json.Integer(file.readers);
    json.Key("writeLock"), json.Bool(file.writeLock);
    json.Key("otherRanges"), json.Integer(static_cast<long long>(file.unknown.size()));
    json.Key("truncated"), json.Bool(file.truncated);
    json.EndObject();
}

// The data file's fields sit at the top level, with index and BLOB as nested objects. In each line
// the comma operator makes sure the key is written before its value.
void WriteJson(const std::string& path, const DataFileLocks& data, const SharedFileLocks& index,
               const SharedFileLocks& blob) {
    JsonWriter json(std::cout);
    json.BeginObject();
    json.Key("table"), json.String(path);
    json.Key("sharing"), json.String(SharingText(data.sharing));
    json.Key("tableWriteLock"), json.Bool(data.tableWriteLock);
    json.Key("userTableLock"), json.Bool(data.userTableLock);
    json.Key("records"), WriteNumbers(json, data.records);
    json.Key("semaphores"), WriteNumbers(json, data.semaphores);
    json.Key("otherRanges"), json.Integer(static_cast<long long>(data.unknown.size()));
    json.Key("truncated"), json.Bool(data.truncated);
    json.Key("index"), WriteSharedJson(json, index);
    json.Key("blob"), WriteSharedJson(json, blob);
    json.EndObject();
    std::cout << "\n";
}

}  // namespace

// Needs at least one argument, which it reads unchecked. The files are probed one after another,
// so the result is no single snapshot: a lock can come or go between them. The result is 0 whether
// or not locks are held.
int RunLocks(const CommandOptions& options) {
    const std::string path =
        platform::ResolveFileName(EnsureFileExt(options.arguments[0], ".DAT"));
    // Unlike the index and BLOB files, the data file must exist.
    if (!platform::FileExists(path)) RaiseError(ec::kInvalidPath, path);
    const DataFileLocks data = ProbeDataFile(path);
    const SharedFileLocks index = ProbeSharedFile(EnsureFileExt(path, ".IDX"));
    const SharedFileLocks blob = ProbeSharedFile(EnsureFileExt(path, ".BLB"));
    if (options.json)
        WriteJson(path, data, index, blob);
    else
        WriteText(path, data, index, blob);
    return 0;
}

}  // namespace veldor::tools
