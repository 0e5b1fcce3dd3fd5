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
    TIndexFile& index = table_->IndexFile();
    const TIndexKeys& deletedKeys = ChangeKeys(kDeletedIndexSlot);
    const bool fresh = number == data.GetPhysicalRecordsUsed() + 1;
    const std::int32_t freeHead = data.GetHeader().GetFirstFreeRecord();
    {
        THeldRecord stored(data);
        if (!data.GetNextFreeRecord(nullptr, stored.Ref()) || stored->GetRecordNumber() != number)
            Raise(ec::kRecordBuffersCorrupt);
        const std::vector<std::uint8_t> previous(stored->GetRecordBufferPtr(),
                                                 stored->GetRecordBufferPtr() + stored->GetRecordSize());
        change.OnUndo([&data, number, previous, freeHead, fresh] {
            TRecordHold slot(data, number);
            if (fresh) {
                // The new slot stays, as a deleted record on the free chain.
                data.SetNextFreeRecord(slot.Get());
                return;
            }
            std::memcpy(slot->GetRecordBufferPtr(), previous.data(), previous.size());
            slot->SetModified(true);
            data.SetNextFreeRecordNumber(freeHead);
        });
        const TKeyBuffer liveKey = DeletedIndexKey(false, id);
        if (fresh) {
            ChangeInsertKey(*this, change, deletedKeys, liveKey, number);
            // Undone as a deleted record, so the slot keeps its one key.
            change.OnUndo([&index, &deletedKeys, id, number] {
                TIndexKeysCursor undo(deletedKeys);
                AddIndexKey(index, undo, DeletedIndexKey(true, id).data(), number);
            });
        } else {
            ChangeReplaceKey(*this, change, deletedKeys, DeletedIndexKey(true, stored->GetRecordID()), liveKey,
                       number);
        }

        const std::int32_t lastID = data.GetLastRecordID();
        change.OnUndo([&data, lastID] { data.SetNextFreeRecordID(lastID); });
        data.SetNextFreeRecordID(suppressAutoIncValues_ ? std::max(NextID(lastID), id) : id);
        stored->CopyRecordBuffer(record);
        stored->SetIsDeleted(false);
        stored->SetNextFreeRecord(number);
        stored->SetRecordID(id);
        index.IncActualRecordCount();
        change.OnUndo([&index] { index.DecActualRecordCount(); });
        if (GetBlobFieldCount() > 0 && table_->HasBlobFile()) {
            UpdateBlobSignatures(stored->GetRecordBufferPtr(), true);
            FlushBlobBuffers();
            UpdateBlobOffsets(stored->GetRecordBufferPtr(), true);
        }
        stored->SetModified(true);
        // The record goes back to the cache before the flush writes it.
        return std::vector<std::uint8_t>(stored->GetRecordBufferPtr(),
                                         stored->GetRecordBufferPtr() + stored->GetRecordSize());
    }
}

void TDataCursor::AppendRecord(std::uint8_t* record, bool reposition) {
    TRecordChange change(*this);
    TDataFile& data = table_->DataFile();
    const std::int32_t number = CheckedFreeSlot(data);
    TCursorRecordLock recordLock(*this, number);
    CheckRecordValidity(record);

    std::int32_t id = GetRecordID(record);
    if (!suppressAutoIncValues_) id = NextUnusedRecordID(), PutRecordID(id, record);
    else if (RecordIDInUse(id)) RaiseKeyViolationError(kDeletedIndexSlot);
    const std::vector<std::uint8_t> slots = MaintainedSlots();
    std::vector<TKeyBuffer> keys(slots.size(), TKeyBuffer(kKeyBufferSize, 0));
    for (std::size_t i = 0; i < slots.size(); ++i)
        ChangeKeys(slots[i]).GetKeyValues(record, keys[i].data());
    if (!isResultSet_ || isSourceTable_) {
        for (std::size_t i = 0; i < slots.size(); ++i)
            if (CheckForKeyViolation(slots[i], keys[i].data())) RaiseKeyViolationError(slots[i]);
    }

    // Nothing has changed so far.
    for (std::size_t i = 0; i < slots.size(); ++i)
        ChangeInsertKey(*this, change, ChangeKeys(slots[i]), keys[i], number);
    const std::vector<std::uint8_t> stored = StoreAppendedRecord(record, number, id, change);
    if (!exclusive_ && !tableReadOnly_) table_->FlushBuffers(false, true, true);
    change.Complete();
    std::memcpy(record, stored.data(), rco::kFirstField);
    currentRecord_.assign(record, record + recordSize_);
    std::memcpy(currentRecord_.data(), stored.data(), stored.size());
    hasCurrentRecord_ = true;
    physicalRecord_ = number;

    if (reposition) RepositionAfterChange(number, false);
    recordLock.Release();
    change.Finish();
}

}  // namespace veldor::engine
