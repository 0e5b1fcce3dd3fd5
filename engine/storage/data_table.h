// TDataTable: one table opened in one directory of one session, shared by
// every cursor on it there. It owns the table's data, index and BLOB files,
// its lock state and, for in-memory tables, the image buffer that loads and
// saves the whole table. Two sessions (or processes) that open the same
// table each have their own object and coordinate only through the lock
// bytes of the files and the header update stamps.
//
// The implementation is split by concern: data_table.cpp (flags, names,
// passwords, forwarders), data_table_files.cpp (open, close, create,
// delete, rename, backups), data_table_images.cpp (in-memory images),
// data_table_locks.cpp (read, write, user, record and semaphore locks),
// data_table_changes.cpp (change detection and flushing) and
// data_table_transactions.cpp.
//
// Lock order: table write (or transaction) lock, then the index and BLOB
// write locks, then record locks; releases go the other way. A failed lock
// operation leaves no partial locks behind.
#pragma once

#include "engine/cursor/records_bitmap.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/data_file.h"
#include "engine/storage/index_file.h"

#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace veldor::engine {

class TDataDirectory;
class TDataSession;

// Everything CreateTable needs: the data file's settings and fields, and the
// index definitions (the first is the primary index, the others secondary).
struct TTableDefinition {
    TDataFileCreateParams data;
    std::vector<TIndexDefinition> indexes;
};

// Most indexes a table may have: the primary and 30 secondary ones.
constexpr std::size_t kMaxTableIndexes = 31;
// Record-lock bitmaps start this large and grow with the records locked.
constexpr std::int32_t kInitialLockBitmapBits = 8192;

class TDataTable final : public TDataFileOwner, public TIndexFileOwner {
public:
    // `name` is the table's file name in its directory (".DAT" is added).
    TDataTable(TDataDirectory* directory, const std::string& name);
    ~TDataTable() override;
    TDataTable(const TDataTable&) = delete;
    TDataTable& operator=(const TDataTable&) = delete;

    // Flags, set before OpenTable or CreateTable.
    void SetExclusive(bool value) { exclusive_ = value; }
    void SetReadOnly(bool value) { readOnly_ = value; }
    void SetInMemory(bool value) { inMemory_ = value; }
    void SetIsResultSet(bool value) { isResultSet_ = value; }
    void SetIsSourceTable(bool value) { isSourceTable_ = value; }
    void SetIsTemporary(bool value) { isTemporary_ = value; }
    void SetIsSequentialScan(bool value) { isSequentialScan_ = value; }
    void SetTableName(const std::string& name);
    void SetIsOpen(bool value) { isOpen_ = value; }
    void SetIndexOptional(bool value) { indexOptional_ = value; }
    // Damaged headers are read as they are, for RepairHeaders to mend.
    void SetOpeningForRepair(bool value) { openingForRepair_ = value; }
    bool GetExclusive() const { return exclusive_; }
    bool GetReadOnly() const { return readOnly_; }
    bool GetFileIsReadOnly() const { return fileIsReadOnly_; }
    bool GetInMemory() const { return inMemory_; }
    bool GetIsResultSet() const { return isResultSet_; }
    bool GetIsSourceTable() const { return isSourceTable_; }
    bool GetIsTemporary() const { return isTemporary_; }
    bool GetIsSequentialScan() const { return isSequentialScan_; }
    bool GetIsOpen() const { return isOpen_; }
    bool GetIndexMissing() const { return indexMissing_; }
    // Once the cursor has made the lost index file's "Sys Deleted" keys again.
    void ClearIndexMissing() { indexMissing_ = false; }
    bool GetChangedInProcess() const { return changedInProcess_; }

    std::int32_t GetUseCount() const { return useCount_; }
    void IncUseCount() { ++useCount_; }
    void DecUseCount();
    TDataDirectory* GetDirectory() const { return directory_; }
    TDataSession& GetSession() const;

    // Files and lifecycle (data_table_files.cpp).
    void AssignTableParameters();
    void OpenTable();
    void CloseTable(bool discardTemporary);
    void CreateTable(const TTableDefinition& definition);
    void DeleteTable();
    void RenameTable(const std::string& newName, bool asBackup);
    void EmptyTable();
    void BackupIndex();
    void RestoreIndex(bool keepCurrent, bool deleteBackup);
    void CheckHeaders();
    // Reports every header finding through `log`; fixes them unless verifyOnly.
    void RepairHeaders(const RepairLog& log, bool verifyOnly);
    void ClearHeaders();
    void ClearIndexHeader();
    void UpdateDataHeader(const std::string& password, const std::string& description,
                          std::int32_t lastRecordId, std::uint16_t userMajor,
                          std::uint16_t userMinor);
    TDataHeader GetDataHeader() const { return dataFile_->GetHeader(); }
    // The full names of the table's files (and of their backups).
    std::string DataFileName() const;
    std::string IndexFileName() const;
    std::string BlobFileName() const;

    // Whether the session holds the password of an encrypted table. A cursor
    // asks the application for more passwords while this answers false,
    // and raises 10498 when it still does (RaiseUnlessPasswordKnown).
    bool HasPasswordAccess() const;
    void RaiseUnlessPasswordKnown() const;

    // In-memory images (data_table_images.cpp); nothing unless this is an
    // open in-memory table.
    void BeginBufferLoad();
    std::int32_t LoadFromBuffer(void* destination, std::int32_t offset, std::int32_t count);
    void EndBufferLoad();
    void BeginBufferSave();
    std::int32_t SaveToBuffer(const void* source, std::int32_t offset, std::int32_t count);
    void EndBufferSave();
    void ResizeMemoryBuffer(std::int32_t size);
    std::int32_t GetBufferSize() const { return static_cast<std::int32_t>(image_.size()); }

    // Locks (data_table_locks.cpp). "Changed" answers: another writer
    // changed the files and cached data was dropped; the cursor rebuilds
    // its range and filters and returns to its bookmark.
    bool ReadLockTable();
    void ReadUnlockTable();
    bool WriteLockTable();
    void WriteUnlockTable();
    bool UserReadLockTable();
    void UserReadUnlockTable();
    bool UserWriteLockTable();
    void UserWriteUnlockTable();
    bool UserWriteLockRecord(std::int32_t number);
    void UserWriteUnlockRecord(std::int32_t number);
    void WriteUnlockAllRecords(bool deferredOnly);
    bool UserLockSemaphore(std::int32_t number);
    bool UserUnlockSemaphore(std::int32_t number);
    void TransactionWriteLockTable();
    void TransactionWriteUnlockTable();
    bool TableIsLocked();
    bool RecordIsLocked(std::int32_t number);
    void AddRecordWriteLock(std::int32_t number);
    void RemoveRecordWriteLock(std::int32_t number);
    bool CheckForRecordWriteLock(std::int32_t number) const;
    void AddCursorRecordWriteLock(std::int32_t number);
    void RemoveCursorRecordWriteLock(std::int32_t number);
    bool CheckForCursorRecordWriteLock(std::int32_t number) const;
    bool GetReadLockHeld() const { return readLocked_; }
    bool GetWriteLockHeld() const { return writeLocked_; }
    bool GetUserTableLockHeld() const { return userTableLocked_; }
    bool GetTransactionLockHeld() const { return transactionLocked_; }
    bool GetRecordDeferred(std::int32_t number) const { return deferredLocks_.IsBitSet(number); }

    // Operations: a read lock taken while one is open (on a cache miss, or
    // before a record lock) ends with the outermost one. TTableOperation
    // brackets them.
    void BeginOperation() { ++operationDepth_; }
    void EndOperation();

    // Change detection and flushing (data_table_changes.cpp).
    bool PerformChangeDetection();
    void FlushBuffers(bool adjustBuffers, bool forceDataHeader, bool forceIndexHeader);
    void FreeBuffers(bool adjustBuffers, bool rereadHeaders);
    void FlushOSBuffers();
    std::int32_t GetLastDataUpdateStamp() const;
    std::int32_t GetLastIndexUpdateStamp() const;
    std::int32_t GetLastBlobUpdateStamp() const;

    // Transactions (data_table_transactions.cpp).
    void StartTransaction();
    void CommitTransaction(bool end);
    void RollbackTransaction();
    bool GetTransactionInProgress() const { return transactionInProgress_; }

    // The files, for cursors and maintenance.
    TDataFile& DataFile() { return *dataFile_; }
    TIndexFile& IndexFile() { return *indexFile_; }
    // nullptr for a table without BLOB fields.
    TBlobFile* BlobFile() { return HasBlobFile() ? blobFile_.get() : nullptr; }
    bool HasBlobFile() const { return blobFile_ && blobFile_->GetIsOpen(); }

    // TDataFileOwner and TIndexFileOwner.
    std::string GetTableName() const override { return tableName_; }
    bool HasPrimaryIndex() const override;
    bool HoldsTransactionLock() const override { return transactionLocked_; }
    void MarkTableChanged() override { changedInProcess_ = true; }
    bool VerifyFieldExpression(const TFieldDefinition& field, const std::string& text) override;
    bool IsLocaleKnown(std::uint16_t languageId, std::uint16_t sortId) override;
    std::string UpperFieldName(const std::string& name) override;
    void SetActiveRecordCount(std::int32_t count) override;
    bool GetEncrypted() const override;
    const TFieldDefinition* GetKeyField(std::uint16_t number) const override;

private:
    // data_table_files.cpp
    std::string BaseName() const;
    void MakeFiles();
    void OpenFiles();
    bool HasBlobDefinitions() const;
    void OpenOrRecreateIndex();
    void RecreateMissingIndex();
    void WriteEmptyIndex(const std::string& name);
    void PlaceEmptyIndex();
    void CreateFiles(const TTableDefinition& definition);
    void DeleteCreatedFiles();
    void ReleaseAllLocks();
    void ResetLockState();
    void CloseFiles();
    void RenameFileBack(const std::vector<std::pair<std::string, std::string>>& done);

    // data_table_images.cpp
    void CheckImage() const;
    void LockImageSections();
    void UnlockImageSections();
    void RestoreFromImage();
    void WriteImageParts(const std::vector<std::uint8_t>& image);
    void ReloadFiles();

    // data_table_locks.cpp
    bool TakesNoLocks() const { return readOnly_; }
    bool TakeReadBytes(std::uint16_t& indexByte, std::uint16_t& blobByte);
    bool ReleaseReadBytes(std::uint16_t indexByte, std::uint16_t blobByte);
    bool RetryUserLock(const std::function<bool()>& attempt) const;
    void GrowLockBitmaps(std::int32_t number);
    bool ReleaseRecordLocks(bool deferredOnly);
    bool ReleaseRecordRun(std::int32_t first, std::int32_t count);
    void ReleaseUserTableLockTakenInTransaction();
    [[noreturn]] void Raise(std::uint16_t code) const;

    // data_table_changes.cpp
    struct TShape;
    TShape CurrentShape() const;
    void FlushFiles(bool adjustBuffers, bool forceDataHeader, bool forceIndexHeader);

    TDataDirectory* directory_;
    std::int32_t useCount_ = 0;
    std::string tableName_;
    bool isOpen_ = false;
    bool exclusive_ = false;
    bool readOnly_ = false;
    bool fileIsReadOnly_ = false;
    bool inMemory_ = false;
    bool isResultSet_ = false;
    bool isSourceTable_ = false;
    bool isTemporary_ = false;
    bool isSequentialScan_ = false;
    std::unique_ptr<TDataFile> dataFile_;
    std::unique_ptr<TIndexFile> indexFile_;
    std::unique_ptr<TBlobFile> blobFile_;
    bool indexMissing_ = false;
    bool indexOptional_ = false;
    bool openingForRepair_ = false;

    // Lock state.
    bool userReadLocked_ = false;
    bool userTableLocked_ = false;
    bool userTableLockedBeforeTransaction_ = false;
    bool readLocked_ = false;
    bool writeLocked_ = false;
    bool transactionLocked_ = false;
    bool transactionInProgress_ = false;
    std::uint16_t readIndexByte_ = 0;
    std::uint16_t readBlobByte_ = 0;
    std::uint16_t userReadIndexByte_ = 0;
    std::uint16_t userReadBlobByte_ = 0;
    TRecordsBitmap heldLocks_;
    TRecordsBitmap deferredLocks_;
    TRecordsBitmap cursorLocks_;
    std::bitset<1025> semaphores_;
    std::int32_t operationDepth_ = 0;
    bool readLockEndsWithOperation_ = false;
    // A header whose shape changed under the open table: every later use
    // raises 8961 until the table is closed.
    bool headerShapeChanged_ = false;

    // In-memory image.
    std::vector<std::uint8_t> image_;
    bool imageSectionsHeld_ = false;
    bool changedInProcess_ = false;
};

// Brackets one cursor operation on a table: a read lock the operation took
// (on a cache miss, before a record lock, or after too many restarts) ends
// with it. Restart() counts the times the operation found the table changed
// and started again; after kMaxOperationRestarts it takes the read lock for
// the rest of the operation, so no other writer can change the table again.
constexpr int kMaxOperationRestarts = 3;

class TTableOperation {
public:
    explicit TTableOperation(TDataTable& table) : table_(table) { table_.BeginOperation(); }
    ~TTableOperation() { table_.EndOperation(); }
    TTableOperation(const TTableOperation&) = delete;
    TTableOperation& operator=(const TTableOperation&) = delete;

    // Called each time the operation starts again after a change report.
    void Restart();
    int GetRestarts() const { return restarts_; }

private:
    TDataTable& table_;
    int restarts_ = 0;
};

}  // namespace veldor::engine
