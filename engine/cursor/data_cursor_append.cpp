// TDataCursor::AppendRecord: a new record with its keys, its "Sys Deleted"
// key, its record ID and its BLOBs. Every check comes before the first
// change; a later failure is undone (record_change.h).
#include "engine/cursor/data_cursor.h"

#include "engine/cursor/record_change.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/index_keys_cursor.h"
#include "engine/storage/index_maintenance.h"

#include <algorithm>
#include <cstring>

namespace veldor::engine {

namespace {

// Gives a record of the data file back on every path.
class THeldRecord {
public:
    explicit THeldRecord(TDataFile& file) : file_(file) {}
    ~THeldRecord() { file_.PutRecord(record_); }
    THeldRecord(const THeldRecord&) = delete;
    THeldRecord& operator=(const THeldRecord&) = delete;
    TRecord*& Ref() { return record_; }
    TRecord* operator->() const { return record_; }

private:
    TDataFile& file_;
    TRecord* record_ = nullptr;
};

std::int32_t NextID(std::int32_t id) {
    return id == INT32_MAX ? 1 : id + 1;
}

}  // namespace

// A free-chain head that is not a deleted record would have the append
// overwrite a live one: the chain is emptied and the record goes at the end.
static std::int32_t CheckedFreeSlot(TDataFile& file) {
    const std::int32_t number = file.GetNextFreeRecordNumber();
    if (number == file.GetPhysicalRecordsUsed() + 1) return number;
    TRecordHold head(file, number);
    if (head->GetIsDeleted()) return number;
    file.SetNextFreeRecordNumber(0);
    return file.GetPhysicalRecordsUsed() + 1;
}

// Steps after the keys: the slot (new, or the head of the free chain) with
// its "Sys Deleted" key, the record ID, the fields, the count and the BLOBs.
std::vector<std::uint8_t> TDataCursor::StoreAppendedRecord(const std::uint8_t* record,
                                                           std::int32_t number, std::int32_t id,
                                                           TRecordChange& change) {
    TDataFile& data = table_->DataFile();
    const bool fresh = number == data.GetPhysicalRecordsUsed() + 1;
    THeldRecord stored(data);
    TakeAppendSlot(stored.Ref(), number, fresh, change);
    MarkSlotLive(stored->GetRecordID(), number, id, fresh, change);
    AdvanceLastRecordID(id, change);
    FillAppendedRecord(*stored.Ref(), record, number, id, change);
    // The record goes back to the cache before the flush writes it.
    return std::vector<std::uint8_t>(stored->GetRecordBufferPtr(),
                                     stored->GetRecordBufferPtr() + stored->GetRecordSize());
}

// Undone, a new slot stays as a deleted record on the free chain and a
// reused one gets its old content and the chain its old head back.
void TDataCursor::TakeAppendSlot(TRecord*& stored, std::int32_t number, bool fresh,
                                 TRecordChange& change) {
    TDataFile& data = table_->DataFile();
    const std::int32_t freeHead = data.GetHeader().GetFirstFreeRecord();
    if (!data.GetNextFreeRecord(nullptr, stored) || stored->GetRecordNumber() != number)
        Raise(ec::kRecordBuffersCorrupt);
    const std::vector<std::uint8_t> previous(stored->GetRecordBufferPtr(),
                                             stored->GetRecordBufferPtr() + stored->GetRecordSize());
    change.OnUndo([&data, number, previous, freeHead, fresh] {
        TRecordHold slot(data, number);
        if (fresh) {
            data.SetNextFreeRecord(slot.Get());
            return;
        }
        std::memcpy(slot->GetRecordBufferPtr(), previous.data(), previous.size());
        slot->SetModified(true);
        data.SetNextFreeRecordNumber(freeHead);
    });
}

// The slot's "Sys Deleted" key becomes the live key of `id`: inserted for
// a new slot, replacing the deleted key of a reused one.
void TDataCursor::MarkSlotLive(std::int32_t previousID, std::int32_t number, std::int32_t id,
                               bool fresh, TRecordChange& change) {
    const TIndexKeys& deletedKeys = ChangeKeys(kDeletedIndexSlot);
    const TKeyBuffer liveKey = DeletedIndexKey(false, id);
    if (!fresh) {
        ChangeReplaceKey(*this, change, deletedKeys, DeletedIndexKey(true, previousID), liveKey,
                         number);
        return;
    }
    ChangeInsertKey(*this, change, deletedKeys, liveKey, number);
    // Undone as a deleted record, so the slot keeps its one key.
    TIndexFile& index = table_->IndexFile();
    change.OnUndo([&index, &deletedKeys, id, number] {
        TIndexKeysCursor undo(deletedKeys);
        AddIndexKey(index, undo, DeletedIndexKey(true, id).data(), number);
    });
}

void TDataCursor::AdvanceLastRecordID(std::int32_t id, TRecordChange& change) {
    TDataFile& data = table_->DataFile();
    const std::int32_t lastID = data.GetLastRecordID();
    change.OnUndo([&data, lastID] { data.SetNextFreeRecordID(lastID); });
    data.SetNextFreeRecordID(suppressAutoIncValues_ ? std::max(NextID(lastID), id) : id);
}

// The fields, flags and ID of the slot, the live count and the BLOBs.
void TDataCursor::FillAppendedRecord(TRecord& stored, const std::uint8_t* record,
                                     std::int32_t number, std::int32_t id, TRecordChange& change) {
    TIndexFile& index = table_->IndexFile();
    stored.CopyRecordBuffer(record);
    stored.SetIsDeleted(false);
    stored.SetNextFreeRecord(number);
    stored.SetRecordID(id);
    index.IncActualRecordCount();
    change.OnUndo([&index] { index.DecActualRecordCount(); });
    if (GetBlobFieldCount() > 0 && table_->HasBlobFile()) {
        UpdateBlobSignatures(stored.GetRecordBufferPtr(), true);
        FlushBlobBuffers();
        UpdateBlobOffsets(stored.GetRecordBufferPtr(), true);
    }
    stored.SetModified(true);
}

// The next unused ID, or with suppressed values the caller's, which no
// live record may hold.
std::int32_t TDataCursor::AppendedRecordID(std::uint8_t* record) {
    std::int32_t id = GetRecordID(record);
    if (!suppressAutoIncValues_) id = NextUnusedRecordID(), PutRecordID(id, record);
    else if (RecordIDInUse(id)) RaiseKeyViolationError(kDeletedIndexSlot);
    return id;
}

// The record's key in each of `slots`, none of them taken by another record.
std::vector<TKeyBuffer> TDataCursor::CheckedNewKeys(const std::vector<std::uint8_t>& slots,
                                                    const std::uint8_t* record) {
    std::vector<TKeyBuffer> keys(slots.size(), TKeyBuffer(kKeyBufferSize, 0));
    for (std::size_t i = 0; i < slots.size(); ++i)
        ChangeKeys(slots[i]).GetKeyValues(record, keys[i].data());
    if (!isResultSet_ || isSourceTable_) {
        for (std::size_t i = 0; i < slots.size(); ++i)
            if (CheckForKeyViolation(slots[i], keys[i].data())) RaiseKeyViolationError(slots[i]);
    }
    return keys;
}

// The stored record (its ID and flags too) becomes the current one.
void TDataCursor::TakeAppendedRecord(std::uint8_t* record, const std::vector<std::uint8_t>& stored,
                                     std::int32_t number) {
    std::memcpy(record, stored.data(), rco::kFirstField);
    currentRecord_.assign(record, record + recordSize_);
    std::memcpy(currentRecord_.data(), stored.data(), stored.size());
    hasCurrentRecord_ = true;
    physicalRecord_ = number;
}

void TDataCursor::AppendRecord(std::uint8_t* record, bool reposition) {
    TRecordChange change(*this);
    const std::int32_t number = CheckedFreeSlot(table_->DataFile());
    TCursorRecordLock recordLock(*this, number);
    CheckRecordValidity(record);
    const std::int32_t id = AppendedRecordID(record);
    const std::vector<std::uint8_t> slots = MaintainedSlots();
    const std::vector<TKeyBuffer> keys = CheckedNewKeys(slots, record);

    // Nothing has changed so far.
    for (std::size_t i = 0; i < slots.size(); ++i)
        ChangeInsertKey(*this, change, ChangeKeys(slots[i]), keys[i], number);
    const std::vector<std::uint8_t> stored = StoreAppendedRecord(record, number, id, change);
    if (!exclusive_ && !tableReadOnly_) table_->FlushBuffers(false, true, true);
    change.Complete();
    TakeAppendedRecord(record, stored, number);

    FinishChange(number, false, reposition);
    recordLock.Release();
    change.Finish();
}

}  // namespace veldor::engine
