// TFileList: the process-wide pool of files. All sessions, directories and
// tables of the process that name the same file (same kind) share one
// TAbstractFile, one operating-system descriptor and one set of byte-range
// locks. A trimmed name matches a pooled file
// exactly, or ignoring case when both resolve to the same file on disk
// (memory files: when no exact name is pooled). Exactly one instance exists
// between InitializeSupportFunctions and ExitSupportFunctions; GetFileList
// reaches it.
//
// Every operation holds the file-list lock throughout and may take a file's
// section lock inside it (never the other way round). Results are 0 or a
// handle id on success and negated engine error codes on failure;
// TFileHandler turns those into raised errors.
#pragma once

#include "engine/storage/abstract_file.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace veldor::engine {

// Files are copied this many bytes at a time.
constexpr std::int32_t kCopyChunkSize = 65535;

class TFileList {
public:
    TFileList() = default;
    ~TFileList();
    TFileList(const TFileList&) = delete;
    TFileList& operator=(const TFileList&) = delete;

    std::int32_t CreateFile(const std::string& name, bool inMemory, TAbstractFile*& file,
                            bool temporary);
    std::int32_t OpenFile(const std::string& name, bool inMemory, TAbstractFile*& file,
                          bool& fileIsReadOnly, bool exclusive, bool temporary, bool writeThrough,
                          bool sequentialScan, bool readOnly = false);
    std::int32_t CloseFile(TAbstractFile* file, bool inMemory, std::int32_t id);
    std::int32_t RenameFile(const std::string& name, bool inMemory, const std::string& newName);
    std::int32_t DeleteFile(const std::string& name, bool inMemory);
    // Copies the whole content of `file` into a new file `destName`.
    std::int32_t CopyFile(TAbstractFile* file, std::int32_t id, bool inMemory,
                          const std::string& destName);
    // Replaces the content of `file` with that of `sourceName`.
    std::int32_t CopyFromFile(TAbstractFile* file, std::int32_t id, bool inMemory,
                              const std::string& sourceName);
    bool FileExists(const std::string& name, bool inMemory);
    // Names matching `pattern`: pooled memory files, or the ordinary files
    // (without directory) of the pattern's directory.
    void GetFileNames(bool inMemory, const std::string& pattern, std::vector<std::string>& list);

    std::size_t GetPoolCount();

private:
    TAbstractFile* Find(const std::string& name, bool inMemory) const;
    std::int32_t IndexOf(const TAbstractFile* file) const;
    TAbstractFile* AddFile(const std::string& name, bool inMemory);
    void Discard(const TAbstractFile* file);

    std::recursive_mutex mutex_;
    std::vector<std::unique_ptr<TAbstractFile>> files_;
};

// The pool; raises 10758 before InitializeSupportFunctions.
TFileList& GetFileList();
// The pool or nullptr, for paths that must not raise.
TFileList* FindFileList();
void CreateFileListInstance();
void FreeFileListInstance();

// Utility forms of the pool's queries.
void ListFiles(std::vector<std::string>& list, const std::string& pattern, bool inMemory);
bool FileNameExists(const std::string& name, bool inMemory);

// A file name in `directory` that no file uses yet: the first five digits of
// the thread id, a counter from 0 and `extension`. A physical name is
// reserved by creating the empty file exclusively, so that two processes
// never get the same one.
std::string GetTempFileName(const std::string& directory, const std::string& extension,
                            bool inMemory);

}  // namespace veldor::engine
