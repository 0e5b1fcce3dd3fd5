/*
 * Keeps sorted records in temporary files: a writer fills a buffer and flushes it to a new run,
 * and a reader later loads the run back in batches. Both create, open and close their files
 * through the run set, which tracks the names still to be deleted and the number of open files.
 * The set must outlive its writers and readers, since they hold references to it.
 */
#include "engine/storage/sort_runs.h"

#include "engine/storage/engine_error.h"
#include "engine/storage/file_list.h"
#include "engine/storage/scramble.h"

#include <algorithm>
#include <cstring>

namespace veldor::engine {

namespace {

constexpr std::size_t kRunBufferBytes = 65535;
constexpr char kRunExtension[] = ".TMP";

std::size_t RecordsPerBuffer(std::uint32_t recordSize) {
    // Whole records only: size 100 gives 655 records, or 65500 bytes. A record larger than the
    // buffer size still gets room for one.
    return std::max<std::size_t>(1, kRunBufferBytes / recordSize);
}

}  // namespace

TSortRunSet::TSortRunSet(std::string directory, bool inMemory, std::uint32_t recordSize,
                         bool encrypted, TSortStatistics& statistics)
    : directory_(std::move(directory)),
      inMemory_(inMemory),
      recordSize_(recordSize),
      encrypted_(encrypted),
      statistics_(statistics) {}

TSortRunSet::~TSortRunSet() {
    // Covers the names DeleteRun has not removed. Each deletion has its own try block, so one
    // engine error does not stop the rest.
    for (const std::string& name : names_) {
        TFileHandler file;
        file.SetFileName(name);
        file.SetInMemory(inMemory_);
        try {
            file.DeleteFile();
        } catch (const EVELDOREngineError&) {
            // Already gone, or the sort is failing anyway: the first error counts.
        }
    }
}

void TSortRunSet::Opened() {
    ++open_;
    statistics_.mostOpenRunFiles = std::max(statistics_.mostOpenRunFiles, open_);
}

std::unique_ptr<TFileHandler> TSortRunSet::CreateRun(std::string& name) {
    name = GetTempFileName(directory_, kRunExtension, inMemory_);
    // Registered before the file is created, so the destructor also tries to delete it when a
    // later step raises.
    names_.push_back(name);
    statistics_.mostRunFiles =
        std::max(statistics_.mostRunFiles, static_cast<std::uint32_t>(names_.size()));
    auto file = std::make_unique<TFileHandler>();
    file->SetFileName(name);
    file->SetInMemory(inMemory_);
    file->SetExclusive(true);
    file->CreateFile();
    // Counted only once creation has succeeded, so a failure leaves the open count unchanged.
    Opened();
    return file;
}

std::unique_ptr<TFileHandler> TSortRunSet::OpenRun(const std::string& name) {
    auto file = std::make_unique<TFileHandler>();
    file->SetFileName(name);
    file->SetInMemory(inMemory_);
    file->SetExclusive(true);
    file->OpenFile();
    Opened();
    return file;
}

void TSortRunSet::CloseRun(std::unique_ptr<TFileHandler>& file) {
    if (file == nullptr) return;
    file->CloseFile();
    file.reset();
    --open_;
}

void TSortRunSet::DeleteRun(const std::string& name) {
    TFileHandler file;
    file.SetFileName(name);
    file.SetInMemory(inMemory_);
    file.DeleteFile();
    names_.erase(std::remove(names_.begin(), names_.end(), name), names_.end());
}

TSortRunWriter::TSortRunWriter(TSortRunSet& set)
    : set_(set), buffer_(RecordsPerBuffer(set.GetRecordSize()) * set.GetRecordSize()) {
    file_ = set_.CreateRun(run_.name);
}

void TSortRunWriter::Append(const std::uint8_t* record) {
    const std::uint32_t size = set_.GetRecordSize();
    // The buffer holds a whole number of records, so a record is never split between two flushes.
    if (used_ + size > buffer_.size()) Flush();
    std::uint8_t* image = buffer_.data() + used_;
    std::memcpy(image, record, size);
    // Scrambles the copy, not the caller's record. The byte sequence restarts with each record, so
    // the reader has to undo it record by record.
    if (set_.GetEncrypted()) EncryptBuffer(image, size, GetScrambleSettings().data);
    used_ += size;
    ++run_.records;
}

void TSortRunWriter::Flush() {
    if (used_ == 0) return;
    TFileHandlerLock lock(*file_);
    file_->Write(buffer_.data(), static_cast<std::int32_t>(used_));
    used_ = 0;
}

// Needed to complete a run: without it, the records still in the buffer never reach the file.
TSortRun TSortRunWriter::Close() {
    Flush();
    set_.CloseRun(file_);
    return run_;
}

TSortRunReader::TSortRunReader(TSortRunSet& set, const TSortRun& run)
    : set_(set),
      file_(set.OpenRun(run.name)),
      left_(run.records),
      buffer_(RecordsPerBuffer(set.GetRecordSize()) * set.GetRecordSize()) {}

// Closes the file but leaves it on disk; deleting is up to DeleteRun or the set's destructor.
TSortRunReader::~TSortRunReader() {
    set_.CloseRun(file_);
}

const std::uint8_t* TSortRunReader::Next() {
    const std::uint32_t size = set_.GetRecordSize();
    if (position_ == count_) {
        if (left_ == 0) return nullptr;
        // Loads a full buffer or whatever is left: 1500 records of size 100 arrive as 655, 655 and
        // 190.
        count_ = static_cast<std::size_t>(
            std::min<std::int64_t>(left_, static_cast<std::int64_t>(buffer_.size() / size)));
        {
            TFileHandlerLock lock(*file_);
            file_->Read(buffer_.data(), static_cast<std::int32_t>(count_ * size), false);
        }
        left_ -= static_cast<std::int64_t>(count_);
        position_ = 0;
        if (set_.GetEncrypted())
            for (std::size_t i = 0; i < count_; ++i)
                DecryptBuffer(buffer_.data() + i * size, size, GetScrambleSettings().data);
    }
    // The pointer leads into the buffer, so its contents last only until a later call refills it.
    return buffer_.data() + size * position_++;
}

}  // namespace veldor::engine
