// The temporary run files of an external sort. A run holds sorted record
// images as they sit in the table (scrambled for encrypted tables). Runs
// wait closed until they are merged, so the files open at once stay bounded
// by the merge fan-in; every file the set made is deleted when the set goes,
// also when the sort fails.
#pragma once

#include "engine/storage/file_handler.h"
#include "engine/storage/record_sort.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace veldor::engine {

struct TSortRun {
    std::string name;
    std::int64_t records = 0;
};

class TSortRunSet {
public:
    TSortRunSet(std::string directory, bool inMemory, std::uint32_t recordSize, bool encrypted,
                TSortStatistics& statistics);
    ~TSortRunSet();
    TSortRunSet(const TSortRunSet&) = delete;
    TSortRunSet& operator=(const TSortRunSet&) = delete;

    // A new, empty run file, open for writing.
    std::unique_ptr<TFileHandler> CreateRun(std::string& name);
    std::unique_ptr<TFileHandler> OpenRun(const std::string& name);
    void CloseRun(std::unique_ptr<TFileHandler>& file);
    void DeleteRun(const std::string& name);

    std::uint32_t GetRecordSize() const { return recordSize_; }
    bool GetEncrypted() const { return encrypted_; }

private:
    void Opened();

    std::string directory_;
    bool inMemory_;
    std::uint32_t recordSize_;
    bool encrypted_;
    TSortStatistics& statistics_;
    std::uint32_t open_ = 0;
    std::vector<std::string> names_;
};

// Appends plain records to a new run, scrambling them as the table does.
class TSortRunWriter {
public:
    explicit TSortRunWriter(TSortRunSet& set);
    void Append(const std::uint8_t* record);
    // Writes what is buffered and closes the file.
    TSortRun Close();

private:
    void Flush();

    TSortRunSet& set_;
    TSortRun run_;
    std::unique_ptr<TFileHandler> file_;
    std::vector<std::uint8_t> buffer_;
    std::size_t used_ = 0;
};

// Reads the plain records of a run in order, a buffer at a time.
class TSortRunReader {
public:
    TSortRunReader(TSortRunSet& set, const TSortRun& run);
    ~TSortRunReader();
    TSortRunReader(const TSortRunReader&) = delete;
    TSortRunReader& operator=(const TSortRunReader&) = delete;

    // The next record, or nullptr at the end of the run.
    const std::uint8_t* Next();

private:
    TSortRunSet& set_;
    std::unique_ptr<TFileHandler> file_;
    std::int64_t left_;
    std::vector<std::uint8_t> buffer_;
    std::size_t count_ = 0;
    std::size_t position_ = 0;
};

}  // namespace veldor::engine
