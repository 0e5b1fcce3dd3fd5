// TDataCursor: the engine's handle on one open table. It opens the table
// through its directory, keeps its own current record, position, range and
// open BLOBs, and turns the shared table's records into field values.
//
// Split by concern: data_cursor.cpp (options, open, close, properties),
// data_cursor_fields.cpp (logical field table, field access),
// data_cursor_defaults.cpp (defaults and validity checks),
// data_cursor_navigation.cpp (physical positioning, current record,
// bookmarks), data_cursor_changes.cpp (change detection and the cursor's
// bitmaps) and data_cursor_blobs.cpp (open BLOB buffers).
//
// Record buffers are the table's record image followed by the slots of
// cursor-only fields; their length is the logical record size.
#pragma once

#include "engine/cursor/cursor_callbacks.h"
#include "engine/cursor/filter.h"
#include "engine/cursor/filter_ranges.h"
#include "engine/cursor/records_bitmap_stack.h"
#include "engine/cursor/table_structure.h"
#include "engine/expr/exp_token.h"
#include "engine/storage/blob_buffer.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_file_owner.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/index_file_owner.h"
#include "engine/storage/index_keys.h"
#include "engine/storage/page.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace veldor::engine {

class TBlock;
class TExpConditionScratch;
class TRecord;
class TRecordChange;
struct TKeyChanges;

// Largest field value, and the buffers values are converted in.
constexpr std::size_t kFieldValueBufferSize = 251;
// Every key buffer holds the largest key.
constexpr std::size_t kKeyBufferSize = 528;
constexpr std::size_t kMaxOpenBlobs = 64;
constexpr std::uint8_t kNoIndex = 255;
constexpr std::size_t kMaxTableNameLength = 255;
// A 16-bit boolean as stored.
constexpr std::uint16_t kStoredTrue = 1;

enum TFieldCharCase : std::uint8_t { fcNoChange = 0, fcLowerCase = 1, fcUpperCase = 2 };
enum TFieldCheckKind { feMinimum, feMaximum };
enum TBlobOpenMode : std::uint8_t { bomRead = 0, bomWrite = 1, bomReadWrite = 2 };

// Answers true when the application supplied a password to the session.
using TPasswordCallback = std::function<bool(void* context)>;

class TDataCursor final : public TRecordCursor {
public:
    explicit TDataCursor(TDataDirectory* directory);
    ~TDataCursor() override;
    TDataCursor(const TDataCursor&) = delete;
    TDataCursor& operator=(const TDataCursor&) = delete;

    // Options (data_cursor.cpp); each but IsResultSet refuses a change while open (10031).
    void SetTableName(const std::string& name);
    const std::string& GetTableName() const { return tableName_; }
    void SetExclusive(bool value);
    void SetOverrideExclusive(bool value);
    void SetReadOnly(bool value);
    void SetInMemory(bool value);
    void SetIsTemporary(bool value);
    void SetIsSequentialScan(bool value);
    void SetIsSourceTable(bool value);
    void SetIsResultSet(bool value) { isResultSet_ = value; }
    // Read-only inspection of a table whose index file may be missing.
    void SetIndexOptional(bool value);
    void SetSuppressAutoIncValues(bool value);
    bool GetExclusive() const { return exclusive_; }
    bool GetReadOnly() const { return readOnly_; }
    bool GetInMemory() const { return inMemory_; }
    bool GetIsSourceTable() const { return isSourceTable_; }
    bool GetIsOpen() const { return isOpen_; }
    void SetIsOpen(bool value);
    void SetPasswordCallback(void* context, TPasswordCallback callback);

    void OpenCursor();
    void CloseCursor(bool release);
    TDataTable* GetTable() const { return table_; }
    TDataDirectory* GetDirectory() const { return directory_; }

    // Table properties; on a closed cursor from the data file's header.
    TDataHeader GetDataHeader();
    std::uint16_t GetLanguageID();
    std::uint16_t GetSortID();
    std::uint16_t GetUserMajorVersion();
    std::uint16_t GetUserMinorVersion();
    std::string GetVersionNum();
    std::uint32_t GetBlobBlockSize();
    std::uint32_t GetBlobBlockBufferSize();
    bool GetEncrypted();
    std::string GetPassword();
    std::string GetDescription();
    double GetLastUpdated();
    std::int32_t GetLastRecordID();

    // Field definitions (data_cursor_fields.cpp). Positions from 1.
    std::uint16_t GetFieldCount() const { return fieldCount_; }
    std::uint32_t GetRecordSize() const { return recordSize_; }
    const TFieldDefinition& GetFieldDefinition(std::uint16_t number) const;
    const TFieldDefinition& GetFieldDefinitionByPos(std::uint16_t position) const;
    const TFieldDefinition& GetFieldDefinitionByNumber(std::uint16_t number) const;
    const TFieldDefinition& GetFieldDefinitionByName(const std::string& name) const;
    void UpdateFieldDefinitionByPos(std::uint16_t position, const TFieldDefinition& field);
    const TFieldDefinition& GetPhysicalFieldDefinitionByPos(std::uint16_t position) const;
    std::uint16_t GetPhysicalFieldCount() const;
    std::uint16_t GetPhysicalRecordSize() const;
    std::uint16_t GetBlobFieldCount() const;
    void SetFieldMapping(std::uint16_t count, const TFieldDefinition* fields);
    void ResetFieldMapping();
    bool GetHasValidityChecks() const { return hasValidityChecks_; }
    bool GetHasDefaults() const { return hasDefaults_; }
    bool GetHasCalculatedFields() const { return hasCalculatedFields_; }
    bool GetHasAutoIncField() const { return hasAutoIncField_; }

    // Field values. `value` may be null: read only the blank flag, or write null.
    void GetField(std::uint16_t number, const std::uint8_t* record, bool& blank, void* value) const;
    void PutField(std::uint16_t number, std::uint8_t* record, bool evaluating, const void* value);
    void GetPhysicalField(std::uint16_t number, const std::uint8_t* record, bool& blank,
                          void* value) const;
    void PutPhysicalField(std::uint16_t number, std::uint8_t* record, const void* value);
    void InternalGetField(const TFieldDefinition& field, const std::uint8_t* record, bool& blank,
                          void* value) const;
    void InternalPutField(const TFieldDefinition& field, std::uint8_t* record, bool evaluating,
                          const void* value);
    void ClearRecord(std::uint8_t* record) const;
    // Calculated fields (data_cursor_calculated.cpp). The layer that maps
    // the fields parses and verifies each calculated field's expression and
    // hands the tree over; a field without one keeps its slot as written.
    void SetCalculatedFieldTree(std::uint16_t position, TExpTokenPtr tree);
    void CalculateExpressionFields(std::uint8_t* record);
    // Loads a physical field named by a field node of a calculated field.
    static bool EvaluateCalculatedFieldData(void* context, const void* record, TExpToken& node);
    static std::int32_t GetRecordID(const std::uint8_t* record);
    static void PutRecordID(std::int32_t id, std::uint8_t* record);
    static std::int32_t GetBlobRecord(const std::uint8_t* record);

    // Defaults and checks (data_cursor_defaults.cpp).
    void InitRecord(std::uint8_t* record);
    void CheckRecordValidity(const std::uint8_t* record);
    bool CheckField(const std::string& bound, TFieldCheckKind kind, const TFieldDefinition& field,
                    const std::uint8_t* value) const;

    // Position (data_cursor_navigation.cpp).
    bool IsPhysicalNavigation() const;
    std::uint8_t GetIndexPos() const { return indexPos_; }
    void SetToBegin();
    void SetToEnd();
    std::uint16_t GetNextRecord(std::uint8_t* record);
    std::uint16_t GetPriorRecord(std::uint8_t* record);
    void GotoPhysicalRecordNumber(std::int32_t number);
    void GotoLogicalRecordNumber(std::int32_t number);
    std::int32_t GetPhysicalRecordNumber() const;
    std::int32_t GetRecordNumber() const;
    std::int32_t GetRecordCount() const;
    bool GetAtBeginning() const { return atBeginning_; }
    bool GetAtEnd() const { return atEnd_; }
    // `stepping` reads ahead the records that follow in `direction`; a
    // search or a jump reads only the record it lands on.
    void RefreshCurrentRecord(int direction, bool stepping = false);
    std::uint16_t GetCurrentRecord(std::uint8_t* record, bool lock);
    // The current record with private copies of its BLOBs, to append as new.
    std::uint16_t CloneCurrentRecord(std::uint8_t* record);
    std::uint8_t* GetCurrentRecordBuffer() { return currentRecord_.data(); }
    std::uint16_t SetToRecordBuffer(TDataCursor& other);
    std::unique_ptr<TDataCursor> CloneCursor();

    std::uint16_t GetBookmarkSize() const;
    std::vector<std::uint8_t> GetBookmark() const;
    bool SetToBookmark(const std::uint8_t* bookmark, bool nearest, bool skipCheck);
    int CompareBookmarks(const std::uint8_t* a, const std::uint8_t* b) const;

    // Change detection and bitmaps (data_cursor_changes.cpp).
    // Without `readHeaders` only the table's stamps in memory are compared:
    // changes made in this process, or seen by its last header read.
    bool PerformChangeDetection(bool readHeaders = true);
    void CheckForCursorChanges(bool readHeaders = true);
    void CheckForChangeDetection();
    // Before a step or a search: the headers are read once per read-ahead
    // window of calls, the stamps in memory compared at every call.
    void CheckForWindowChanges();
    void SynchLastUpdateStamps();
    void Refresh();
    void ReadUnlockTable();
    void RefreshRangeAndFilters();
    void UpdateAllFilters();
    void RebuildFilterBitmap();
    void UpdateRecordInBitmap(std::int32_t number, const std::uint8_t* record);
    void DeleteRecordInBitmap(std::int32_t number);
    bool GetBitmapNavigation() const { return bitmapNavigation_; }
    std::int32_t GetFilteredRecordCount() const { return filteredCount_; }
    const TRecordsBitmap& NavigationBitmap() const { return *navigation_; }
    const TRecordsBitmap& RangeBitmap() const { return *range_; }
    const TRecordsBitmap& LiveBitmap() const { return *live_; }
    // Seam for index ranges: whether a record's key lies in the active range.
    bool GetRangeActive() const { return rangeActive_; }

    // Filters (data_cursor_filters.cpp: the list and preparing texts;
    // filter_levels.cpp: optimize levels; filter_bitmap.cpp: building and
    // keeping the bitmaps; filter_ranges.cpp: key ranges over the indexes).
    // A filter handle is the filter itself; one not in this cursor's list is
    // refused (10050) before it is used.
    TFilter* AddFilter(void* context, const std::string& text, TExpToken* tree,
                       bool ownsExpression, TFilterCallback callback, TFilterOptions options,
                       bool caseInsensitive, bool noPartialCompare);
    void DropFilter(TFilter* filter);
    void ActivateFilter(TFilter* filter);
    void DeactivateFilter(TFilter* filter);
    void ResetFilter(TExpToken* tree, TFilter* filter);
    void ActivateAllFilters();
    void DeactivateAllFilters();
    void DropAllFilters();
    void CheckForActiveFilters();
    std::size_t GetFilterCount() const { return filters_.size(); }
    TExpTokenPtr ParseFilter(const std::string& text);
    void VerifyFilter(TExpToken* tree);
    static bool VerifyFilterFieldData(void* context, TExpToken& node);
    static void NormalizeFilter(TExpToken* tree);
    static bool EvaluateFilterFieldData(void* context, const void* record, TExpToken& node);
    TOptimizeLevel GetExpressionOptimizeLevel(TExpOperator parent, TExpToken* node,
                                              bool checkCounts);
    TOptimizeLevel GetFilterOptimizeLevel() const;
    // Off, every filter is evaluated record by record (on by default).
    void SetFilterOptimization(bool on) { filterOptimization_ = on; }
    // The first index (primary first) whose first key field is `field`, with
    // the case-insensitivity asked for unless `anyCase` or not a string.
    bool ChangeToIndexForField(std::uint16_t field, bool caseInsensitive, bool anyCase,
                               std::uint8_t& slot);
    TIndexKeys MakeIndexKeys(std::uint8_t slot) const;
    // Marks the records an indexed node (level olFull) accepts; the result
    // may hold records outside the range and deleted ones. False when a
    // page read saw the table changed. `countFirst`: ranges holding most
    // of the table are marked from their complement.
    bool BuildIndexedBitmap(const TExpToken* node, TRecordsBitmap& bitmap,
                            bool countFirst = false);
    bool NavigateIndexedRecords(const TIndexKeys& keys, const TKeyRange& range,
                                TRecordsBitmap& bitmap);
    // The range's records marked as the inverse of the keys outside it (so
    // also deleted records and those no key names).
    bool BuildOptimizedIndexedBitmap(const TIndexKeys& keys, const TKeyRange& range,
                                     TRecordsBitmap& bitmap);
    // The range's keys, counted up to `limit` (0: all); -1 when a page read
    // saw the table changed.
    std::int64_t CountIndexedRecords(const TIndexKeys& keys, const TKeyRange& range,
                                     std::int64_t limit = 0);
    // Matching keys of an indexed node, -1 on a table change.
    std::int64_t GetOptimizationCount(const TExpToken* node);
    // Reads record `number` into `buffer` (the logical record size); false
    // when the table changed; a deleted record reads as `deleted`.
    bool ReadFilterRecord(std::int32_t number, std::vector<std::uint8_t>& buffer, bool& deleted);
    // With a scratch the evaluation reuses its nodes from record to record.
    bool EvaluateFilterForRecord(const TExpToken* tree, const std::uint8_t* record,
                                 TExpConditionScratch* scratch = nullptr);

private:
    [[nodiscard]] bool UpdateFilter(TFilter& filter);
    [[nodiscard]] bool UpdateAllFilterBitmaps();
    void RebuildAndReposition();
    void UpdateNavigationBit(std::int32_t number);
    void RebuildFilters(bool all, TFilter* one);
    void StartingBitmap(TRecordsBitmap& bitmap) const;
    std::vector<std::unique_ptr<TFilter>>::iterator FindFilter(const TFilter* filter);
    TOptimizeLevel ComparisonLevel(TExpToken* node, const TExpToken* field, bool noCase);
    bool IsFilterField(const TExpToken* node) const;
    TOptimizeLevel BlankLevel(const TExpToken* node);
    TOptimizeLevel CompareNodeLevel(TExpToken* node);
    TOptimizeLevel CombinedLevel(TExpToken* node, bool checkCounts);
    TOptimizeLevel CountCheckedLevel(TExpToken* node);
    bool ConstantFitsField(const TExpToken& constant, std::uint16_t field);
    bool IndexedLeafRanges(const TExpToken* node, const TIndexKeys& keys,
                           std::vector<TKeyRange>& ranges, bool& negated, bool& withNulls);
    bool TrueForNull(const TExpToken* node);
    bool MarkIndexedRange(const TIndexKeys& keys, const TKeyRange& range, bool countFirst,
                          TRecordsBitmap& bitmap);
    std::vector<std::uint8_t> FieldKey(const TIndexKeys& keys, std::uint16_t field,
                                       const TExpToken* constant);

    std::vector<std::unique_ptr<TFilter>> filters_;
    bool updatingFilters_ = false;
    bool filterOptimization_ = true;

public:
    // BLOBs (data_cursor_blobs.cpp); 16-bit codes, 0 = success.
    std::uint16_t OpenBlob(std::uint16_t field, std::uint8_t* record, bool physical,
                           TBlobOpenMode mode);
    std::uint16_t FreeBlob(std::uint16_t field, std::uint8_t* record, bool physical);
    std::uint16_t GetBlob(std::uint16_t field, const std::uint8_t* record, bool physical,
                          std::int32_t& read, std::int32_t count, void* dest, std::int32_t offset);
    std::uint16_t PutBlob(std::uint16_t field, std::uint8_t* record, bool physical,
                          std::int32_t count, const void* source, std::int32_t offset);
    std::uint16_t TruncateBlob(std::uint16_t field, std::uint8_t* record, bool physical,
                               std::int32_t size);
    std::uint16_t GetBlobSize(std::uint16_t field, const std::uint8_t* record, bool physical,
                              std::int32_t& size);
    bool ValidBlobHandle(std::uint16_t field, const std::uint8_t* record, bool physical) const;
    bool ValidBlobBufferHandle(std::int32_t handle) const;
    void FreeAllBlobs();
    std::size_t GetOpenBlobCount() const { return blobs_.size(); }

    // TRecordCursor.
    bool StrictChangeDetection() const override;
    bool ReadLockTable() override;
    std::uint32_t ReadAheadCount(std::uint32_t recordsPerRead, int direction) override;

private:
    struct TOpenBlob {
        std::int32_t handle = 0;
        std::uint16_t fieldNumber = 0;
        std::int32_t storedReference = 0;
        TBlobOpenMode mode = bomRead;
        std::unique_ptr<TBlobBuffer> buffer;
        std::vector<std::uint8_t> empty;  // content when the table has no BLOB file
    };

    void CheckClosed() const;
    [[noreturn]] void Raise(std::uint16_t code, const std::string& field = {}) const;
    void CheckHeadersWhenAlone();
    void AskForPassword(const std::string& password);
    void OpenSteps();
    void CloseSteps();
    void OpenAsProbeOf(const TDataCursor& closed);
    template <typename Answer>
    auto FromTable(Answer answer);
    void GrowRecordSize(std::uint32_t& size, const TFieldDefinition& field) const;
    void ComputeSummaryFlags();
    const TFieldDefinition& LookupField(std::uint16_t number, bool physical) const;
    void PutString(const TFieldDefinition& field, std::uint8_t* slot, const void* value) const;
    // navigation
    void ResetIndexPosition();
    void FirstPhysical();
    void LastPhysical();
    void SkipPhysical(std::int32_t count);
    bool FetchRecord(std::int32_t number, int direction, bool readAhead,
                     std::vector<std::uint8_t>& out);
    // bitmaps
    void SizeNavigationBitmap();
    void UpdateDeletedBitmap();
    // Clears from `bitmap` the records whose deleted flag is set, reading
    // the flags not read yet.
    void DropDeletedRecords(TRecordsBitmap& bitmap);
    void ForgetLiveRecords();
    bool HasNoDeletedRecords();
    // Where the cursor stands, taken before a rebuild: the bookmark and
    // whether it stood before the first or after the last record, which a
    // rebuild may reset.
    struct TCursorPlace {
        std::vector<std::uint8_t> bookmark;
        bool atBeginning = false;
        bool atEnd = false;
    };
    TCursorPlace GetPlace() const;
    void ReturnToBookmark(const TCursorPlace& place);
    // blobs
    TOpenBlob* FindBlob(std::int32_t handle);
    const TOpenBlob* FindBlob(std::int32_t handle) const;
    std::uint16_t CheckBlobField(std::uint16_t field, const std::uint8_t* record, bool physical,
                                 TOpenBlob*& blob);
    std::int32_t BlobReference(const TFieldDefinition& field, const std::uint8_t* record) const;
    std::int32_t BlobSizeOf(const TOpenBlob& blob) const;
    std::uint8_t* BlobData(TOpenBlob& blob);
    void CopyBlobInto(std::uint16_t field, std::uint8_t* record);
    void ResizeBlob(TOpenBlob& blob, std::int32_t size);

    TDataDirectory* directory_;
    TDataTable* table_ = nullptr;
    std::string tableName_;
    bool exclusive_ = false;
    bool overrideExclusive_ = false;
    bool readOnly_ = false;
    bool inMemory_ = false;
    bool isTemporary_ = false;
    bool isSequentialScan_ = false;
    bool isSourceTable_ = false;
    bool isResultSet_ = false;
    bool indexOptional_ = false;
    bool suppressAutoIncValues_ = false;
    bool tableReadOnly_ = false;
    bool isOpen_ = false;
    bool openingForRepair_ = false;
    bool restructuring_ = false;

    std::uint32_t dataStamp_ = 0;
    std::uint32_t indexStamp_ = 0;
    std::uint32_t blobStamp_ = 0;
    std::uint32_t stepsBeforeHeaderRead_ = 0;
    std::vector<std::uint8_t> currentRecord_;
    bool hasCurrentRecord_ = false;

    std::int32_t physicalRecord_ = 0;
    std::int32_t logicalPosition_ = 0;
    std::uint8_t indexPos_ = kNoIndex;
    std::uint16_t keySize_ = 0;
    bool atBeginning_ = false;
    bool atEnd_ = false;
    std::int32_t rangeStart_ = 0;
    std::int32_t rangeEnd_ = 0;
    bool rangeActive_ = false;
    std::vector<std::uint8_t> rangeLowKey_;
    std::vector<std::uint8_t> rangeHighKey_;
    std::int32_t filteredCount_ = 0;
    bool bitmapNavigation_ = false;
    bool updatingRange_ = false;
    bool readLockTaken_ = false;

    TRecordsBitmapPtr navigation_;
    TRecordsBitmapPtr range_;
    // Records not known to be deleted, and which of them were checked:
    // deleted flags are read only for records a result needs.
    TRecordsBitmapPtr live_;
    TRecordsBitmapPtr liveKnown_;
    // Every bit of live_ is known (the table had no deleted records).
    bool liveChecked_ = false;

    std::vector<TOpenBlob> blobs_;
    std::int32_t nextBlobHandle_ = -1;

    std::vector<TFieldDefinition> fields_;
    std::uint16_t fieldCount_ = 0;
    std::uint32_t recordSize_ = 0;
    std::uint16_t languageId_ = 0;
    std::uint16_t sortId_ = 0;
    bool hasValidityChecks_ = false;
    bool hasDefaults_ = false;
    bool hasCalculatedFields_ = false;
    bool hasAutoIncField_ = false;
    std::vector<TExpTokenPtr> calculatedTrees_;
    bool evaluatingCalculated_ = false;

    void* passwordContext_ = nullptr;
    TPasswordCallback passwordCallback_;

    // Index navigation, searching and ranges (data_cursor_index.cpp,
    // data_cursor_index_moves.cpp, data_cursor_search.cpp,
    // data_cursor_ranges.cpp). Positions: 0 primary, 1..n secondary, 31
    // "Sys Deleted", 255 physical order.
public:
    void SetIndexName(const std::string& name);
    void SetIndexPos(std::uint8_t position);
    void InternalSetIndexPos(std::uint8_t position);
    void InternalUpdateKeyInformation();
    const std::string& GetIndexName() const { return indexName_; }
    std::uint16_t GetKeySize() const { return keySize_; }
    void GetKeyValues(const std::uint8_t* record, std::uint8_t* key) const;
    static void GetDeletedKeyValues(const std::uint8_t* record, std::uint8_t* key);
    int CompareKeys(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t length) const;
    void SetLowBytes(std::uint8_t* key, std::uint32_t from) const;
    void SetHighBytes(std::uint8_t* key, std::uint32_t from) const;
    static void IncLastByte(std::uint8_t* key, std::uint32_t length);
    static void DecLastByte(std::uint8_t* key, std::uint32_t length);
    void GotoFirstIndexPosition();
    void GotoLastIndexPosition();
    void SkipIndexKeys(std::int32_t count);
    void SetToRecordNumber(std::int32_t number);
    bool FindIndexKey(const std::uint8_t* key, bool nearest, bool keepCrack);
    bool FindExactIndexKey(const std::uint8_t* key, std::uint32_t length);
    bool FindExact(const std::uint8_t* record, std::uint8_t* out);
    bool Find(bool keyGiven, const std::uint8_t* data, std::uint16_t fieldCount, bool nearest,
              std::uint16_t partialLength, std::uint8_t* out);
    void SetRange(bool keyGiven, const std::uint8_t* low, std::uint16_t lowFieldCount,
                  const std::uint8_t* high, std::uint16_t highFieldCount);
    void ResetRange();
    void SetBeginIndexRange(const std::uint8_t* key);
    void SetEndIndexRange(const std::uint8_t* key);
    void ActivateRange() { rangeActive_ = true; }
    void CancelRange();
    void UpdateRange();
    std::int32_t GetRangeStart() const { return rangeStart_; }
    std::int32_t GetRangeEnd() const { return rangeEnd_; }
    void RepositionCurrentRecord();
    std::uint32_t GetNumReadAheadRecords(std::uint32_t count, int direction) const;
    std::uint32_t CountSequentialRawRecords(std::uint32_t count, int direction) const;
    std::uint32_t GetNumReadAheadBlocks(std::uint32_t bytes);

    // --- forwarders to the table (data_cursor_forwards.cpp) ---
    // One-line delegations for maintenance code that works below the cursor.
    const TFieldDefinition& GetPhysicalFieldDefinition(std::uint16_t number) const;
    const TFieldDefinition& GetPhysicalFieldDefinitionByNumber(std::uint16_t number) const;
    const TFieldDefinition& GetPhysicalFieldDefinitionByName(const std::string& name) const;
    void UpdatePhysicalFieldDefinitionByPos(std::uint16_t position, const TFieldDefinition& field);
    std::int32_t GetNextFreeRecordID();
    void SetNextFreeRecordID(std::int32_t id);
    std::int32_t GetNextFreeBlobSignature();
    bool GetPage(std::int32_t offset, TPage*& page);
    void PutPage(TPage* page);
    bool GetRootPage(TPage*& page);
    void SetRootPtr(std::int32_t offset);
    bool GetNextFreePage(TPage*& page);
    void SetNextFreePage(TPage* page);
    std::unique_ptr<TPage> GetNewPageInstance();
    void ReturnPageInstance(std::unique_ptr<TPage>& page);
    bool GetRecord(std::int32_t number, bool readAhead, TRecord*& record);
    void PutRecord(TRecord* record);
    std::unique_ptr<TRecord> GetNewRecordInstance();
    void ReturnRecordInstance(std::unique_ptr<TRecord>& record);
    bool GetNextFreeRecord(TRecord*& record);
    void SetNextFreeRecord(TRecord* record);
    std::int32_t GetNextFreeRecordNumber() const;
    void SetNextFreeRecordNumber(std::int32_t number);
    bool GetBlock(std::int32_t offset, TBlock*& block);
    void PutBlock(TBlock* block);
    bool GetNextFreeBlock(TBlock*& block);
    std::int32_t GetActualRecordCount() const;
    void SetActualRecordCount(std::int32_t count);
    void IncActualRecordCount();
    void DecActualRecordCount();
    std::int32_t GetPhysicalRecordsUsed() const;
    std::uint8_t GetIndexCount() const;
    void SetIndexCount(std::uint8_t count);
    bool GetNoPrimaryIndex() const;
    void SetNoPrimaryIndex(bool value);
    std::uint8_t GetKeyFields(std::uint8_t slot) const;
    // Position kNoIndex (physical order) answers an all-zero definition.
    TIndexDefinition GetIndexDefinition(std::uint8_t slot) const;
    std::int64_t GetDataFileSize() const;
    std::int32_t GetIndexFileSize() const;
    std::int32_t GetBlobFileSize() const;
    void FreeBuffers(bool adjustBuffers, bool rereadHeaders);
    void FlushBuffers(bool adjustBuffers, bool forceDataHeader, bool forceIndexHeader);
    void FlushOSBuffers();
    void BeginBufferLoad();
    void EndBufferLoad();
    void BeginBufferSave();
    // Also resets the range, drops every filter and starts again at the beginning.
    void EndBufferSave();
    std::int32_t LoadFromBuffer(void* destination, std::int32_t offset, std::int32_t count);
    std::int32_t SaveToBuffer(const void* source, std::int32_t offset, std::int32_t count);
    std::int32_t GetBufferSize() const;
    bool TableIsLocked();
    // Whether the current record is locked.
    bool RecordIsLocked();
    bool TransactionIsLocked() const;
    bool UserLockSemaphore(std::int32_t number);
    bool UserUnlockSemaphore(std::int32_t number);
    void WriteUnlockTable();
    void UserReadUnlockTable();
    void UserWriteUnlockTable();
    // --- end of forwarders ---

private:
    // The cursor as the index file sees it: the current slot, its ordering
    // and change detection on page reads.
    class TIndexView final : public TIndexCursor {
    public:
        explicit TIndexView(TDataCursor& cursor) : cursor_(cursor) {}
        std::uint8_t GetIndexPosition() const override { return cursor_.indexPos_; }
        int CompareKeys(const std::uint8_t* left, const std::uint8_t* right,
                        std::uint32_t length) const override {
            return cursor_.CompareKeys(left, right, length);
        }
        bool StrictChangeDetection() const override { return cursor_.StrictChangeDetection(); }
        bool ReadLockTable() override { return cursor_.IndexReadLockTable(); }

    private:
        TDataCursor& cursor_;
    };
    // A leaf being walked: a copy of the page with its work entry, the
    // ordinal of that entry, and the leaves crossed so far (bounded).
    struct TLeafWalk {
        explicit TLeafWalk(TIndexFile* file) : leaf(file) {}
        TPage leaf;
        std::int64_t counter = 1;
        std::int32_t crossings = 0;
    };
    enum class TLeafStep { Moved, None, Changed };
    using TPageScan = std::function<void(TPage& page, std::int64_t& counter)>;

    bool IndexReadLockTable();
    [[noreturn]] void RaiseIndexCorrupt() const;
    // Runs `step` until it finishes without a change report.
    void RunIndexOperation(const std::function<bool()>& step);
    bool DescendIndex(const TPageScan& scan, TLeafWalk& walk, bool& empty);
    TLeafStep FetchNeighbour(TLeafWalk& walk, bool right);
    TLeafStep StepEntry(TLeafWalk& walk, bool forward);
    bool ScanVisible(TLeafWalk& walk, bool forward, bool& found);
    bool LocateKey(const std::uint8_t* key, TLeafWalk& walk, bool& empty, bool& pastEnd);
    bool RefetchCurrentLeaf(TLeafWalk& walk, bool& moved);
    void MakeCurrent(const TLeafWalk& walk);
    std::int32_t EntryRecordNumber(const TPage& leaf, std::uint16_t position) const;
    bool Visible(const TPage& leaf) const;
    bool InRange(const std::uint8_t* key) const;
    bool IsIndexPositionValid(std::uint8_t position) const;
    void SelectIndex(std::uint8_t position);
    void FillKeyFrom(std::uint8_t* key, std::uint32_t from, bool lowest) const;
    std::uint32_t KeyPrefixLength(std::uint16_t fieldCount) const;
    bool FirstByIndex();
    bool LastByIndex();
    bool EndByIndex(bool first);
    bool CheckWithinRangeBounds(TLeafWalk& walk, bool fromLow, bool& inside);
    bool SkipByIndex(std::int32_t count);
    void GotoLogicalByIndex(std::int32_t number);
    bool FindIndexKeyStep(const std::uint8_t* key, bool nearest, bool& found);
    void KeepCrack(bool wasBeginning, bool wasEnd);
    void BuildRangeKey(bool keyGiven, const std::uint8_t* data, std::uint16_t fieldCount,
                       bool lowest, std::uint8_t* key) const;
    bool UpdateRangeStart(std::int32_t& start);
    bool UpdateRangeEnd(std::int32_t& end);
    void MarkRangeRecords();
    bool MarkRangeRecordsStep();
    std::vector<std::uint8_t> CurrentIndexKey() const;
    bool GotoIndexBookmark(const std::uint8_t* bookmark);

    std::string indexName_;
    std::unique_ptr<TIndexKeys> keys_;
    std::vector<TFieldDefinition> keyFields_;
    TIndexDefinition indexDefinition_;
    std::unique_ptr<TPage> page_;
    TIndexView indexView_{*this};

    // Record changes
public:
    // Appends, modifies and deletes records with their keys and BLOBs
    // (data_cursor_append.cpp, data_cursor_modify.cpp, data_cursor_delete.cpp).
    // A failure leaves the table as it was.
    void CheckNotReadOnly() const;
    void AppendRecord(std::uint8_t* record, bool reposition);
    void ModifyRecord(std::uint8_t* record, bool unlock, bool reposition);
    void DeleteRecord(const std::uint8_t* record, bool reposition);
    // Record write locks (data_cursor_record_locks.cpp); 0 = the current record.
    void UserWriteLockRecord(std::int32_t number);
    void UserWriteUnlockRecord(std::int32_t number);
    // Unique-key checks (data_cursor_keys.cpp), slot = index position.
    bool CheckForKeyViolation(std::uint8_t slot, const std::uint8_t* key);
    [[noreturn]] void RaiseKeyViolationError(std::uint8_t slot) const;
    // BLOB buffers and the record they belong to (data_cursor_blobs.cpp).
    void DeleteAllBlobs(std::uint8_t* record);
    void UpdateBlobOffsets(std::uint8_t* record, bool physical);
    void UpdateBlobSignatures(std::uint8_t* record, bool physical);
    void FlushBlobBuffers();
    // Callbacks (data_cursor_callbacks.cpp); close clears all but the upgrade ones.
    void SetRepairProgressCallback(void* context, TProgressCallback callback);
    void SetRepairLogCallback(void* context, TLogCallback callback);
    void SetUpgradeProgressCallback(void* context, TUpgradeProgressCallback callback);
    void SetUpgradeLogCallback(void* context, TLogCallback callback);
    void SetIndexProgressCallback(void* context, TProgressCallback callback);
    void SetCopyProgressCallback(void* context, TProgressCallback callback);
    void SetOptimizeProgressCallback(void* context, TProgressCallback callback);
    void SetRestructureProgressCallback(void* context, TProgressCallback callback);
    void SetDataLostCallback(void* context, TDataLostCallback callback);
    const TCursorCallback<TProgressCallback>& GetRepairProgressCallback() const { return repairProgress_; }
    const TCursorCallback<TLogCallback>& GetRepairLogCallback() const { return repairLog_; }
    const TCursorCallback<TUpgradeProgressCallback>& GetUpgradeProgressCallback() const { return upgradeProgress_; }
    const TCursorCallback<TLogCallback>& GetUpgradeLogCallback() const { return upgradeLog_; }
    const TCursorCallback<TProgressCallback>& GetIndexProgressCallback() const { return indexProgress_; }
    const TCursorCallback<TProgressCallback>& GetCopyProgressCallback() const { return copyProgress_; }
    const TCursorCallback<TProgressCallback>& GetOptimizeProgressCallback() const { return optimizeProgress_; }
    const TCursorCallback<TProgressCallback>& GetRestructureProgressCallback() const { return restructureProgress_; }
    const TCursorCallback<TDataLostCallback>& GetDataLostCallback() const { return dataLost_; }

private:
    friend class TRecordChange;
    // Index positions whose keys every change maintains, and their key builders.
    std::vector<std::uint8_t> MaintainedSlots() const;
    const TIndexKeys& ChangeKeys(std::uint8_t slot);
    std::string IndexName(std::uint8_t slot) const;
    bool RecordIDInUse(std::int32_t id);
    std::int32_t NextUnusedRecordID();
    void LockTableForChange();
    void RepositionAfterChange(std::int32_t number, bool deleted);
    void FreeRecordBlobs(std::uint8_t* image, std::int32_t number);
    std::vector<std::uint8_t> StoreAppendedRecord(const std::uint8_t* record, std::int32_t number,
                                                  std::int32_t id, class TRecordChange& change);
    // Steps of the three changes (record_change.h).
    void FinishChange(std::int32_t number, bool deleted, bool reposition);
    std::int32_t AppendedRecordID(std::uint8_t* record);
    std::vector<std::vector<std::uint8_t>> CheckedNewKeys(const std::vector<std::uint8_t>& slots,
                                                          const std::uint8_t* record);
    void TakeAppendSlot(TRecord*& stored, std::int32_t number, bool fresh, TRecordChange& change);
    void MarkSlotLive(std::int32_t previousID, std::int32_t number, std::int32_t id, bool fresh,
                      TRecordChange& change);
    void AdvanceLastRecordID(std::int32_t id, TRecordChange& change);
    void FillAppendedRecord(TRecord& stored, const std::uint8_t* record, std::int32_t number,
                            std::int32_t id, TRecordChange& change);
    void TakeAppendedRecord(std::uint8_t* record, const std::vector<std::uint8_t>& stored,
                            std::int32_t number);
    std::int32_t ModifiedRecordID(std::uint8_t* record, std::int32_t oldID);
    void CollectKeyChanges(const std::uint8_t* record, TKeyChanges& changes);
    bool ReplaceChangedKeys(const TKeyChanges& changes, std::int32_t oldID, std::int32_t newID,
                            std::int32_t number, TRecordChange& change);
    void KeepLastRecordIDAbove(std::int32_t id, TRecordChange& change);
    std::vector<std::uint8_t> ModifiedImage(const std::uint8_t* record, std::int32_t newID);
    void WriteModifiedRecord(const std::vector<std::uint8_t>& updated, std::int32_t number,
                             TRecordChange& change);
    std::int32_t CheckedRecordToDelete(const std::uint8_t* record);
    void RemoveRecordKeys(std::int32_t number, TRecordChange& change);
    std::vector<std::uint8_t> FreeRecordSlot(std::int32_t number, TRecordChange& change);
    void ClearChangeCallbacks();

    // The table write lock of the change found another writer's change.
    bool foreignChange_ = false;
    std::vector<std::unique_ptr<TIndexKeys>> changeKeys_;
    std::uint32_t changeKeysStamp_ = 0;
    bool changeKeysBuilt_ = false;
    TCursorCallback<TProgressCallback> repairProgress_;
    TCursorCallback<TLogCallback> repairLog_;
    TCursorCallback<TUpgradeProgressCallback> upgradeProgress_;
    TCursorCallback<TLogCallback> upgradeLog_;
    TCursorCallback<TProgressCallback> indexProgress_;
    TCursorCallback<TProgressCallback> copyProgress_;
    TCursorCallback<TProgressCallback> optimizeProgress_;
    TCursorCallback<TProgressCallback> restructureProgress_;
    TCursorCallback<TDataLostCallback> dataLost_;
    // --- table maintenance ---
    // Validation and change tests (table_validation.cpp), whole-table work
    // (table_maintenance.cpp, table_restructure.cpp, table_rebuild.cpp) and
    // index operations (index_operations.cpp).
public:
    void VerifyStructureInformation(TTableStructure& structure);
    void VerifyFieldInformation(std::uint16_t languageId, std::uint16_t sortId,
                                std::vector<TFieldDefinition>& fields, bool assignOffsets);
    void VerifyIndexInformation(bool noPrimaryIndex, std::vector<TIndexDefinition>& indexes,
                                const std::vector<TFieldDefinition>& fields);
    static bool FieldDefinitionHasChanged(const TFieldDefinition& before,
                                          const TFieldDefinition& after);
    // `beforeFields` and `afterFields` are the key fields' tables on each side.
    bool IndexDefinitionHasChanged(const TIndexDefinition& before, const TIndexDefinition& after,
                                   const std::vector<TFieldDefinition>& beforeFields,
                                   const std::vector<TFieldDefinition>& afterFields) const;
    static void ResetFieldNumbers(std::vector<TFieldDefinition>& fields,
                                  std::vector<TIndexDefinition>& indexes);
    void CreateTable(TTableStructure& structure, bool overwrite);
    void RestructureTable(TTableStructure& structure, bool noBackup);
    void CopyTable(const std::string& destination, bool withIndexes);
    void OptimizeTable(const std::string& indexName, bool noBackup);
    void EmptyTable();
    void DeleteTable();
    void RenameTable(const std::string& newName);
    void BackupTable();
    // Every index (not "Sys Deleted") built again from the records.
    void RebuildIndexes(bool noBackup);
    void BackupIndex();
    void RestoreIndex(bool keep, bool noBackup);
    void AddPrimaryIndex(TIndexDefinition definition);
    void AddSecondaryIndex(TIndexDefinition definition);
    void DeleteIndex(const std::string& name);
    void DeleteIndexByPos(std::uint8_t position, bool removeSlot);
    void DeleteAllIndexes();
    void DeleteNextIndexPage(std::int32_t page);
    void RebuildMissingIndex();
    void RemoveDuplicateRecord(std::int32_t number, std::uint8_t skipPosition);

private:
    void CheckMaintenance(bool mustBeOpen) const;
    void ReportProgress(const TCursorCallback<TProgressCallback>& callback, std::int32_t current,
                        std::int32_t total) const;
    bool ReportDataLost(TDataLossCause cause, const std::string& info, bool& stopAsking);
    void AddIndexAt(std::uint8_t slot);
    // Inserts the keys of every live record into the `slots`; a record
    // whose key one of them already holds is left out of all of them and
    // answered. Without a data-lost callback such a record raises 9729;
    // `stopped` tells that the callback stopped the work.
    std::vector<std::int32_t> InsertSlotKeys(const std::vector<std::uint8_t>& slots,
                                             bool& stopped);
    void FreeIndexPages(std::uint8_t slot, std::int32_t page, int depth,
                        std::vector<std::int32_t>& seen);
    static void DropHiddenFields(TTableStructure& structure);
    void CopyInto(TDataDirectory& target, const std::string& name, bool withIndexes);
    bool CopyRecords(TDataCursor& copy, std::size_t fieldCount);
    void RemoveRecordKeys(std::int32_t number, const std::vector<std::uint8_t>& skip);
    std::unique_ptr<TDataCursor> CreateRebuildTable(TDataDirectory& directory,
                                                    const std::string& name,
                                                    TTableStructure structure);
    TTableStructure CurrentStructure();
    void FullRebuild(TTableStructure& structure, bool noBackup);
    void IndexRebuild(TTableStructure& structure, bool noBackup, bool all);
    void FinishRebuild(TDataDirectory& temporary, const std::string& built, bool noBackup);
    // `sources[i]`: the physical position of this table's field that fills
    // the target's field i + 1 (0: none). False when the copy must stop.
    bool CopyRecordInto(TDataCursor& target, std::uint8_t* source,
                        const std::vector<std::uint16_t>& sources, bool& stopAsking);
    bool CopyFieldValue(const TFieldDefinition& from, const TFieldDefinition& to,
                        std::uint8_t* source, TDataCursor& target, std::uint8_t* record);
    bool AppendCopied(TDataCursor& target, std::uint8_t* record, bool& stopAsking);

    // --- verification and repair ---
public:
    // Verifies (verifyOnly: reports, changes nothing) or repairs the closed
    // table this cursor names; secondPass when repair ends an upgrade
    // (table_repair.cpp).
    void RepairTable(bool verifyOnly, bool secondPass);
    // Converts the closed table to the current file version and repairs it
    // (table_upgrade.cpp).
    void UpgradeTable();
    // Header and BLOB chain forwards to the open table (table_header_forwards.cpp).
    void CheckHeaders();
    void RepairHeaders(bool verifyOnly);
    void ClearIndexHeader();
    void RepairBlobBlocks(bool verifyOnly, std::int32_t& reference, bool secondPass,
                          std::int32_t number, std::int32_t signature);
    void FreeBlobBlocks(bool verifyOnly, std::int32_t& reference, bool secondPass,
                        std::int32_t number, std::int32_t signature);
    void FreeNextBlocks(bool verifyOnly, std::int32_t fromBlock, bool secondPass,
                        std::int32_t number, std::int32_t signature);
    // Forward a repair's progress and log lines to the upgrade callbacks of
    // the cursor given as context.
    static void RepairProgressBridge(void* context, std::int32_t currentRecord,
                                     std::uint16_t percentDone);
    static void RepairLogBridge(void* context, const std::string& message);
    // The current date and time as the session's language writes them.
    std::string LogDateTime() const;

private:
    void RepairUpgraded(const std::string& built);
    friend class TTableRepair;
    TBlobChainCheck RepairChainCheck(bool verifyOnly, bool secondPass, std::int32_t number,
                                     std::int32_t signature) const;
    void LogRepairLine(const std::string& line);
};

}  // namespace veldor::engine
