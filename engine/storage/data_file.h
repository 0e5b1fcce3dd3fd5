// A table's data file: header, field definitions and fixed-length records,
// with a cache of record buffers. The owning table (TDataFileOwner) supplies
// its name, index facts, transaction state and collation; cursors reach
// records only through GetRecord and PutRecord.
//
// Cache: every cached record sits in the sorted list (by record number,
// owned) and in the most-recently-used list (linked through the records).
// Modified records reach the disk only through FlushRecordBuffers, in runs
// of consecutive records. Every seek-and-read or seek-and-write pair holds
// the file handler lock.
#pragma once

#include "engine/storage/data_file_owner.h"
#include "engine/storage/data_header.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/file_handler.h"
#include "engine/storage/key_compare.h"
#include "engine/storage/mru_list.h"
#include "engine/storage/record.h"
#include "engine/storage/record_ring.h"
#include "engine/storage/record_sort.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace veldor::engine {

constexpr std::uint16_t kMaxFieldCount = 1024;
constexpr std::uint16_t kMaxBlobFieldCount = 64;
constexpr std::uint32_t kMaxRecordSize = 65535;
constexpr std::int32_t kMaxRecordCount = 100'000'000;
constexpr std::int64_t kMaxDataBytes = 2'000'000'000;

struct TDataFileStatistics {
    std::int32_t cacheHits = 0;
    std::int32_t cacheMisses = 0;
    std::int32_t recordReads = 0;
    std::int32_t recordWrites = 0;
};

struct TDataFileCreateParams {
    std::int16_t languageId = 0;
    std::uint16_t sortId = 0;
    std::vector<TFieldDefinition> fields;
    std::uint32_t blobBlockSize = 0;
    std::string description;
    std::string password;
    bool encrypted = false;
    std::uint16_t userMajorVersion = 0;
    std::uint16_t userMinorVersion = 0;
};

// Receives one line per finding of a header check or repair.
using RepairLog = std::function<void(const std::string&)>;

class TDataFile : public TFileHandler {
public:
    explicit TDataFile(TDataFileOwner* owner);
    ~TDataFile() override;

    void CreateDataFile(const TDataFileCreateParams& params);
    // Opening for repair accepts a header whose record size or record count
    // is damaged, so that RepairHeader can mend it; records cannot be read
    // until it has. Set before OpenFile.
    void SetOpeningForRepair(bool value) { openingForRepair_ = value; }
    bool GetOpeningForRepair() const { return openingForRepair_; }
    void OpenFile() override;
    void CloseFile() override;
    // Reads and checks the header and definitions again after the file's
    // content was replaced while open; on failure the previous ones stay.
    void ReloadFromFile();

    // Header.
    void ReadHeader();
    void WriteHeader(bool force);
    void UpdateHeaderStamp();
    void ClearHeader();
    TDataHeader GetHeader() const { return header_; }
    void UpdateHeader(const std::string& password, const std::string& description,
                      std::int32_t lastRecordId, std::uint16_t userMajor, std::uint16_t userMinor);
    bool CheckForChanges();

    // Field definitions, 1-based.
    void ReadFields();
    void WriteFields();
    const TFieldDefinition& GetFieldDefinitionByPos(std::uint16_t position) const;
    const TFieldDefinition* GetFieldDefinitionByNumber(std::uint16_t number) const;
    bool GetFieldDefinitionByName(const std::string& name, TFieldDefinition& definition) const;
    void UpdateFieldDefinitionByPos(std::uint16_t position, const TFieldDefinition& definition);

    // Records. GetRecord answers false (no record) when the cursor found the
    // table changed by another process; the caller starts again.
    bool GetRecord(TRecordCursor* cursor, std::int32_t number, bool readAhead,
                   bool useCursorReadAhead, int direction, TRecord*& record);
    void PutRecord(TRecord* record) {
        if (record != nullptr) record->DecUseCount();
    }
    // Spare record buffers from the file's pool.
    std::unique_ptr<TRecord> GetNewRecordInstance() { return stack_.GetNewRecordInstance(); }
    void ReturnRecordInstance(std::unique_ptr<TRecord>& record) { stack_.ReturnRecordInstance(record); }

    // Free chain, record IDs and BLOB signatures.
    std::int32_t GetNextFreeRecordNumber() const;
    void SetNextFreeRecordNumber(std::int32_t number);
    bool GetNextFreeRecord(TRecordCursor* cursor, TRecord*& record);
    void SetNextFreeRecord(TRecord* record);
    std::int32_t GetNextFreeRecordID();
    void SetNextFreeRecordID(std::int32_t id);
    std::int32_t GetLastRecordID() const { return header_.GetLastRecordId(); }
    std::int32_t GetNextFreeBlobSignature();
    std::int32_t GetLastBlobSignature() const { return header_.GetLastBlobSignature(); }
    void SetLastBlobSignature(std::int32_t signature);

    bool FlushRecordBuffers();
    void FreeRecordBuffers();
    void AdjustRecordBuffers();

    // Rewrites the table's active records, renumbered from 1, in sort-key
    // order (ties by record ID): in memory when every record is cached, else
    // through sorted runs in temporary files merged in passes. Deleted
    // records are dropped and the free chain emptied; the file is cut after
    // the last record written. The index file is not touched.
    void SortRecordBuffers(const TSortRequest& request);
    // Builds the sort key of every record in the sort list.
    void GenerateRecordBufferSortKeys();
    void GetSortKeyValues(TRecord* record, std::uint8_t* key) const;
    void GetSortKeyValues(const std::uint8_t* record, std::uint8_t* key) const;
    // Three-way; the trailing record ID counts only `withId`.
    int CompareSortKeys(const std::uint8_t* left, const std::uint8_t* right, bool withId) const;
    // Clears the sort definition and gives back the sort list.
    void FreeSortRecordBuffers();
    std::uint32_t GetSortKeySize() const { return sortKeySize_; }
    const TSortStatistics& GetSortStatistics() const { return sortStatistics_; }
    // Writes plain records, scrambled as the table is, from record `first` on.
    void WriteSortedRecords(std::int32_t first, std::uint8_t* records, std::uint32_t count);

    // Byte-range locks (lock_bytes.h). WriteLock retries for about 25
    // seconds; the others make one attempt. False when refused.
    bool WriteLock();
    bool WriteUnlock();
    bool UserWriteLockRecord(std::int32_t number);
    bool UserWriteUnlockRecord(std::int32_t number);
    // Records first .. first + count - 1, all held, released together.
    bool UserWriteUnlockRecords(std::int32_t first, std::int32_t count);
    bool UserWriteLockTable();
    bool UserWriteUnlockTable();
    // Semaphores 1 to 1024; false for any other number.
    bool UserLockSemaphore(std::int32_t number);
    bool UserUnlockSemaphore(std::int32_t number);

    // Raises 8961 (or 12035, 15878) for the first failed check.
    void CheckHeader();
    // Reports every finding; fixes them unless verifyOnly.
    void RepairHeader(const RepairLog& log, bool verifyOnly);
    // Cuts the file after `records` whole records (a partial record at the end).
    void CutRecordArea(std::int64_t records);

    std::uint16_t GetFieldCount() const { return header_.GetFieldCount(); }
    std::uint16_t GetBlobFieldCount() const { return header_.GetBlobFieldCount(); }
    std::uint16_t GetRecordSize() const { return header_.GetRecordSize(); }
    std::int64_t GetFileSize() const;
    std::uint16_t GetBlobBlockSize() const { return header_.GetBlobBlockSize(); }
    std::int16_t GetLanguageID() const { return header_.GetLanguageId(); }
    std::uint16_t GetSortID() const { return header_.GetSortId(); }
    std::uint16_t GetUserMajorVersion() const { return header_.GetUserMajorVersion(); }
    std::uint16_t GetUserMinorVersion() const { return header_.GetUserMinorVersion(); }
    std::uint8_t GetVersionNum() const { return header_.GetVersion(); }
    std::int32_t GetPhysicalRecordsUsed() const { return header_.GetNextRecord() - 1; }
    std::string GetDescription() const;
    std::string GetPassword() const;
    double GetLastUpdated() const { return header_.GetLastUpdated(); }
    bool GetEncrypted() const { return header_.GetEncrypted(); }
    std::int32_t GetLastUpdateStamp() const { return header_.GetUpdateStamp(); }
    std::string GetTableName() const { return owner_->GetTableName(); }
    const TDataFileStatistics& GetStatistics() const { return statistics_; }
    std::size_t GetCachedRecordCount() const { return sorted_.size(); }
    std::uint32_t GetCacheCapacity() const { return capacity_; }

private:
    void LoadStructure();
    std::int64_t RecordOffset(std::int32_t number) const;
    std::int64_t DefinitionsSize() const;
    [[noreturn]] void Raise(std::uint16_t code) const;
    void ReadHeaderImage(TDataHeader& header);
    void ResetCache();
    std::uint32_t NormalCacheCapacity() const;
    void CheckStructure(const TDataHeader& header, std::int64_t fileSize) const;
    std::int64_t RecordAreaStart(const TDataHeader& header) const;
    std::uint32_t LayoutRecordSize() const;
    void RaiseUnlessRecordsReadable() const;

    TRecord* FindCached(std::int32_t number) const;
    std::size_t SortedPosition(std::int32_t number) const;
    // A buffer for record number; initialize = false when the caller fills it whole.
    TRecord* TakeBuffer(std::int32_t number, bool initialize = true);
    TRecord* Evict(TRecord* victim, std::int32_t number, bool initialize);
    void InsertSorted(std::unique_ptr<TRecord> record);
    std::unique_ptr<TRecord> RemoveSorted(const TRecord* record);
    TRecord* AppendRecord(std::int32_t number);
    void ReadRecordBuffers(std::int32_t number, std::uint32_t count, int direction);
    std::vector<TRecord*> WindowVictims(std::int32_t first, std::uint32_t count,
                                        std::size_t wanted) const;
    std::vector<std::unique_ptr<TRecord>> WindowBuffers(std::int32_t first, std::uint32_t count,
                                                        std::size_t needed);
    // Puts the record read into the cache unless the cached one is newer;
    // returns the cached record either way.
    TRecord* PlaceRecordRead(std::int32_t number, const std::uint8_t* bytes);
    bool PlacesSingly(std::int32_t first, std::uint32_t count) const;
    void PlaceWindowSingly(std::int32_t first, std::uint32_t count, std::int32_t wanted);
    void PlaceWindow(std::int32_t first, std::uint32_t count, std::int32_t wanted);
    std::uint32_t ReadCount(TRecordCursor* cursor, std::int32_t number, bool readAhead,
                            bool useCursorReadAhead, int direction) const;
    void WriteRun(std::size_t first, std::size_t last);

    void BeginSort(const TSortRequest& request);
    std::int32_t SortInMemory(const TSortRequest& request);
    std::int32_t SortExternally(const TSortRequest& request);
    void ReadSortRun(std::int32_t first, std::uint32_t count, std::uint8_t* records,
                     std::uint8_t* keys, std::vector<std::uint32_t>& order);
    void EndSort(std::int32_t written);

    TDataFileOwner* owner_;
    std::vector<std::uint8_t> readBuffer_;
    std::int64_t readWindowOffset_ = 0;
    std::int64_t readWindowLength_ = 0;
    std::vector<std::uint8_t> writeBuffer_;
    std::uint32_t recordsPerRead_ = 1;
    TDataHeader header_;
    bool fieldsChanged_ = false;
    bool extendedInProcess_ = false;
    bool openingForRepair_ = false;
    std::vector<TFieldDefinition> fields_;
    TMruList<TRecord> mru_;
    TRecordRing sorted_;
    std::vector<TRecord*> flushList_;
    TRecordStack stack_;
    std::uint32_t capacity_ = 0;
    TDataFileStatistics statistics_;
    // Sort state, only during SortRecordBuffers.
    std::vector<TFieldDefinition> sortFields_;
    std::vector<KeyField> sortKeyFields_;
    KeyCollation sortCollation_;
    bool sortCaseInsensitive_ = false;
    std::uint32_t sortKeySize_ = 0;
    std::vector<TRecord*> sortList_;
    TSortStatistics sortStatistics_;
};

// Holds one record of a data file for its lifetime (read-ahead forward, no
// cursor), giving it back on every path.
class TRecordHold {
public:
    TRecordHold(TDataFile& file, std::int32_t number) : file_(file) {
        file_.GetRecord(nullptr, number, true, false, 1, record_);
    }
    ~TRecordHold() { file_.PutRecord(record_); }
    TRecordHold(const TRecordHold&) = delete;
    TRecordHold& operator=(const TRecordHold&) = delete;

    TRecord* operator->() const { return record_; }
    TRecord* Get() const { return record_; }

private:
    TDataFile& file_;
    TRecord* record_ = nullptr;
};

}  // namespace veldor::engine
