/*
 * Keeps one shared object for a file that several parts of the process use, and runs creating,
 * opening, closing, renaming, deleting, copying and listing against that pool. An operation first
 * asks Find for a pooled entry; creating and opening may add one with AddFile, and the entry's
 * handle count then decides whether the request is allowed. The pointers given to callers are
 * borrowed from files_ and dangle once Discard erases the entry. Two locks are in play:
 * instanceMutex guards the pointer to the pool, mutex_ the pool's content. CreateFileListInstance
 * has to run before GetFileList and the free functions that go through it.
 */
#include "engine/storage/file_list.h"

#include "engine/storage/engine_error.h"
#include "engine/storage/file_names.h"
#include "engine/storage/memory_file.h"
#include "engine/storage/native_errors.h"
#include "engine/storage/physical_file.h"
#include "platform/clock.h"
#include "platform/files/file_system.h"

#include <algorithm>

namespace veldor::engine {

namespace {

// Turns an engine code into a negative result, so that one integer can carry either a handle id or
// an error: 10758 becomes -10758. Sixteen bits negated fit in 32, so no code overflows.
constexpr std::int32_t Failure(std::uint16_t code) {
    return -static_cast<std::int32_t>(code);
}

// Temporary names differ by a 16-bit counter.
constexpr std::uint32_t kTempNameCount = 0x10000;
// A shorter thread id is used whole, because substr stops at the end of the string.
constexpr std::size_t kTempStemDigits = 5;

// Copies from the start of `source` to the current position of `target`
// until a read returns nothing. A read may come back short before the end
// (a network file, a signal), so only an empty read ends the copy.
std::int32_t CopyContent(TAbstractFile& source, std::int32_t sourceId, TAbstractFile& target,
                         std::int32_t targetId) {
    // The source's section is held from the seek to the last read, so that the copy runs as one
    // step for others who take the same section.
    TSectionGuard guard(source.Section());
    if (source.Seek(sourceId, 0, kFromBeginning) != 0) return Failure(ec::kReadError);
    std::vector<std::uint8_t> chunk(kCopyChunkSize);
    for (;;) {
        const std::int32_t got = source.Read(sourceId, chunk.data(), kCopyChunkSize);
        if (got < 0) return Failure(ec::kReadError);
        if (got == 0) return 0;
        // A short write counts as a failure, unlike a short read. With full reads, 150000 bytes go
        // over as 65535, 65535 and 18930, and the fourth read returns 0 and ends the loop.
        if (target.Write(targetId, chunk.data(), got) != got) return Failure(ec::kWriteError);
    }
}

}  // namespace

TFileList::~TFileList() {
    // Pooled files close their descriptors as they go.
    files_.clear();
}

// Searches in order of certainty: the exact trimmed name first, then names that differ in case.
// The exact pass has to finish before the loose one starts, or an entry that merely resembles the
// name could win over the right one. The result is borrowed from files_; nullptr means not pooled.
TAbstractFile* TFileList::Find(const std::string& name, bool inMemory) const {
    const std::string wanted = TrimName(name);
    for (const auto& file : files_)
        if (file->IsInMemory() == inMemory && TrimName(file->GetFileName()) == wanted)
            return file.get();
    // Memory files have no disk to settle a difference in case, so the first entry that is equal
    // ignoring case is taken.
    if (inMemory) {
        for (const auto& file : files_)
            if (file->IsInMemory() && SameFileName(file->GetFileName(), name)) return file.get();
        return nullptr;
    }
    // Names that differ in case are one file only where the disk says so:
    // "a.DAT" and "A.DAT" may both exist, while "t.dat" names "T.DAT" when
    // only that one does.
    const std::string resolved = platform::ResolveFileName(wanted);
    // The cheap comparison of names comes first, so the disk is asked about an entry only when its
    // name could match.
    for (const auto& file : files_)
        if (!file->IsInMemory() && SameFileName(file->GetFileName(), wanted) &&
            platform::ResolveFileName(TrimName(file->GetFileName())) == resolved)
            return file.get();
    return nullptr;
}

// Compares addresses without looking into `file`, so a pointer whose entry is already gone can be
// passed and gives -1.
std::int32_t TFileList::IndexOf(const TAbstractFile* file) const {
    for (std::size_t i = 0; i < files_.size(); ++i)
        if (files_[i].get() == file) return static_cast<std::int32_t>(i);
    return -1;
}

TAbstractFile* TFileList::AddFile(const std::string& name, bool inMemory) {
    if (inMemory)
        files_.push_back(std::make_unique<TMemoryFile>(name));
    else
        files_.push_back(std::make_unique<TPhysicalFile>(name));
    return files_.back().get();
}

// Destroys the object along with its entry; the caller must not use the pointer afterwards. A file
// that is not pooled is ignored.
void TFileList::Discard(const TAbstractFile* file) {
    const std::int32_t index = IndexOf(file);
    if (index >= 0) files_.erase(files_.begin() + index);
}

// Counts closed files that wait for reuse as well as open ones.
std::size_t TFileList::GetPoolCount() {
    std::lock_guard lock(mutex_);
    return files_.size();
}

// Creates the file through a closed pooled entry of that name if there is one, else through a new
// entry. A created file is held exclusively, so OpenFile refuses further handles until this one is
// closed.
std::int32_t TFileList::CreateFile(const std::string& name, bool inMemory, TAbstractFile*& file,
                                   bool temporary) {
    std::lock_guard lock(mutex_);
    // A name needs something besides directory and extension: "/data/.dat" leaves an empty stem
    // and is refused.
    if (TrimName(StripFilePathAndExtension(name)).empty()) return Failure(ec::kInvalidPath);
    TAbstractFile* target = Find(name, inMemory);
    if (target != nullptr && target->GetHandleCount() > 0) return Failure(ec::kAccessDenied);
    if (target == nullptr) target = AddFile(name, inMemory);
    target->exclusive_ = true;
    target->temporary_ = temporary;
    const std::int32_t id = target->CreateNew();
    // The caller's pointer is set on success only; after a failure it keeps its old value.
    if (id > 0) file = target;
    return id;
}

// Adds a handle to a file that is already open, or performs the first open. The first opener's
// flags hold for as long as the file stays open: later calls are checked against them but do not
// change them.
std::int32_t TFileList::OpenFile(const std::string& name, bool inMemory, TAbstractFile*& file,
                                 bool& fileIsReadOnly, bool exclusive, bool temporary,
                                 bool writeThrough, bool sequentialScan, bool readOnly) {
    std::lock_guard lock(mutex_);
    TAbstractFile* target = Find(name, inMemory);
    if (target != nullptr && target->GetHandleCount() > 0) {
        // Exclusive use conflicts in both directions: with a holder that has it and with a
        // newcomer that wants it.
        if (target->GetExclusive() || exclusive) return Failure(ec::kAccessDenied);
        // One descriptor serves every handle: one opened for reading only
        // cannot serve a writer.
        if (!inMemory && !readOnly && target->GetReadOnly() && !target->GetFileIsReadOnly())
            return Failure(ec::kAccessDenied);
    } else {
        // Memory files exist only after CreateFile.
        if (target == nullptr && inMemory) return Failure(ec::kInvalidPath);
        // Only a physical file can get here without an entry, since the line before has turned
        // memory files away; hence the fixed false.
        if (target == nullptr) target = AddFile(name, false);
        // Asked for at each first open; the file's own read-only attribute
        // is added by the open.
        if (!inMemory) target->readOnly_ = readOnly;
        // The flags must be in place before Open runs, and they replace those left from an earlier
        // use of the pooled entry.
        target->exclusive_ = exclusive;
        target->temporary_ = temporary;
        target->writeThrough_ = writeThrough;
        target->sequentialScan_ = sequentialScan;
    }
    const std::int32_t id = target->Open();
    // A failed open leaves both output parameters untouched.
    if (id <= 0) return id;
    fileIsReadOnly = target->GetFileIsReadOnly();
    file = target;
    return id;
}

std::int32_t TFileList::CloseFile(TAbstractFile* file, bool /*inMemory*/, std::int32_t id) {
    std::lock_guard lock(mutex_);
    // The pool is searched before `file` is dereferenced; the other order would read a destroyed
    // object when a stale pointer is passed.
    if (IndexOf(file) < 0 || file->GetHandleCount() == 0) return Failure(ec::kInvalidPath);
    file->Close(id);
    // A temporary file leaves the pool with its last handle; a memory file's
    // content goes with it. Other files stay, closed, for reuse.
    if (file->GetHandleCount() == 0 && file->GetTemporary()) Discard(file);
    return 0;
}

std::int32_t TFileList::RenameFile(const std::string& name, bool inMemory,
                                   const std::string& newName) {
    std::lock_guard lock(mutex_);
    if (TAbstractFile* pooled = Find(name, inMemory)) {
        // An open file keeps its name, as other handles may be using it.
        if (pooled->GetHandleCount() > 0) return Failure(ec::kAccessDenied);
        return pooled->Rename(newName);
    }
    if (inMemory) return Failure(ec::kInvalidPath);
    // A file that is not pooled is renamed through a temporary object, so the pool does not grow
    // for a file nobody has opened.
    TPhysicalFile transient(name);
    return transient.Rename(newName);
}

std::int32_t TFileList::DeleteFile(const std::string& name, bool inMemory) {
    std::lock_guard lock(mutex_);
    if (TAbstractFile* pooled = Find(name, inMemory)) {
        if (pooled->GetHandleCount() > 0) return Failure(ec::kAccessDenied);
        const std::int32_t result = pooled->Delete();
        // The entry leaves the pool only after the deletion has succeeded; on failure it stays as
        // it was.
        if (result < 0) return result;
        Discard(pooled);
        return 0;
    }
    if (inMemory) return Failure(ec::kInvalidPath);
    TPhysicalFile transient(name);
    return transient.Delete();
}

std::int32_t TFileList::CopyFile(TAbstractFile* file, std::int32_t id, bool inMemory,
                                 const std::string& destName) {
    // CreateFile and CloseFile lock mutex_ again on the same thread, which works because it is a
    // recursive mutex. Holding it here as well keeps others from opening the destination between
    // the steps.
    std::lock_guard lock(mutex_);
    TAbstractFile* target = nullptr;
    const std::int32_t targetId = CreateFile(destName, inMemory, target, false);
    // A destination that is open is refused by CreateFile, which also covers copying a file onto
    // itself.
    if (targetId < 0) return targetId;
    const std::int32_t result = CopyContent(*file, id, *target, targetId);
    CloseFile(target, inMemory, targetId);
    return result;
}

std::int32_t TFileList::CopyFromFile(TAbstractFile* file, std::int32_t id, bool inMemory,
                                     const std::string& sourceName) {
    std::lock_guard lock(mutex_);
    TAbstractFile* source = nullptr;
    bool sourceReadOnly = false;
    // The source is opened exclusively and for sequential reading, so the call fails while another
    // handle has it open. That includes naming `file` itself as the source.
    const std::int32_t sourceId =
        OpenFile(sourceName, inMemory, source, sourceReadOnly, true, false, false, true);
    if (sourceId < 0) return sourceId;
    std::int32_t result = 0;
    {
        // The target's section stays locked over seek, copy and cut, and is released at the end of
        // the block, before the source is closed.
        TSectionGuard guard(file->Section());
        if (file->Seek(id, 0, kFromBeginning) != 0) result = Failure(ec::kWriteError);
        if (result == 0) result = CopyContent(*source, sourceId, *file, id);
        // Cut what lay beyond the copied content, so the file holds exactly
        // the source's bytes.
        if (result == 0 && file->Write(id, nullptr, 0) != 0) result = Failure(ec::kWriteError);
    }
    // Reached after a failed copy too, so the source's handle is given back either way.
    CloseFile(source, inMemory, sourceId);
    return result;
}

bool TFileList::FileExists(const std::string& name, bool inMemory) {
    std::lock_guard lock(mutex_);
    // A closed physical file stays pooled for reuse; whether it still
    // exists is the disk's answer (another program may have removed it).
    const TAbstractFile* pooled = Find(name, inMemory);
    // For a memory file the pool entry is the file; a physical one counts without asking the disk
    // only while a handle is open.
    if (pooled != nullptr && (inMemory || pooled->GetHandleCount() > 0)) return true;
    return !inMemory && platform::FileExists(name);
}

void TFileList::GetFileNames(bool inMemory, const std::string& pattern,
                             std::vector<std::string>& list) {
    std::lock_guard lock(mutex_);
    list.clear();
    if (inMemory) {
        // Memory files are matched by their full pooled name, while the disk branch below matches
        // names without their directory.
        for (const auto& file : files_)
            if (file->IsInMemory() && MatchFile(file->GetFileName(), pattern))
                list.push_back(file->GetFileName());
        return;
    }
    std::vector<std::string> names;
    // If the listing reports an error, the caller gets the empty list and no error.
    if (platform::ListFiles(ExtractFilePath(pattern), names)) return;
    const std::string namePattern = ExtractFileName(pattern);
    for (auto& name : names)
        if (MatchFile(name, namePattern)) list.push_back(std::move(name));
}

namespace {
std::mutex instanceMutex;
std::unique_ptr<TFileList> instance;
}  // namespace

TFileList* FindFileList() {
    std::lock_guard lock(instanceMutex);
    return instance.get();
}

// Relies on RaiseError not returning; otherwise the last line would dereference a null pointer.
TFileList& GetFileList() {
    TFileList* list = FindFileList();
    if (list == nullptr) RaiseError(ec::kNotInitialized);
    return *list;
}

// Calling it again keeps the existing pool and the files in it.
void CreateFileListInstance() {
    std::lock_guard lock(instanceMutex);
    if (!instance) instance = std::make_unique<TFileList>();
}

void FreeFileListInstance() {
    // Declared outside the locked block so that the pool is destroyed after instanceMutex is
    // released; closing its files then does not block FindFileList, which already returns nullptr.
    std::unique_ptr<TFileList> doomed;
    {
        std::lock_guard lock(instanceMutex);
        doomed = std::move(instance);
    }
}

void ListFiles(std::vector<std::string>& list, const std::string& pattern, bool inMemory) {
    GetFileList().GetFileNames(inMemory, pattern, list);
}

bool FileNameExists(const std::string& name, bool inMemory) {
    return GetFileList().FileExists(name, inMemory);
}

// Tries names in counting order. With thread id 1234567, directory "/tmp" and extension ".tmp" the
// candidates are "/tmp/123450.tmp", "/tmp/123451.tmp" and so on.
std::string GetTempFileName(const std::string& directory, const std::string& extension,
                            bool inMemory) {
    const std::string stem = std::to_string(platform::CurrentThreadId()).substr(0, kTempStemDigits);
    const std::string prefix = AddBS(directory) + stem;
    for (std::uint32_t n = 0; n < kTempNameCount; ++n) {
        std::string candidate = prefix + std::to_string(n) + extension;
        if (FileNameExists(candidate, inMemory)) continue;
        // A memory name is returned without being reserved; it counts as used once a file is
        // created under it.
        if (inMemory) return candidate;
        const std::error_code error = platform::CreateFileExclusive(candidate);
        if (!error) return candidate;
        // Another process may take the name between the check and the creation; that case moves on
        // to the next number, while other errors, such as a missing directory, would recur and are
        // raised at once.
        if (error != std::errc::file_exists) RaiseError(NativeErrorToEngineCode(error), candidate);
    }
    RaiseError(ec::kUnknownOsError, directory);
}

}  // namespace veldor::engine
