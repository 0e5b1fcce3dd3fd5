// TDataCursor::ModifyRecord: the current record replaced by the caller's
// edited copy, with the keys that changed. The caller holds the record's
// write lock from the start of the edit. Every check comes before the first
// change; a later failure is undone (record_change.h).
#include "engine/cursor/data_cursor.h"

#include "engine/cursor/record_change.h"
#include "engine/storage/engine_error.h"

#include <algorithm>
#include <cstring>

namespace veldor::engine {

// With suppressed values the caller's ID, else the record's own; a new
// one must be unused: the trees order ties by it.
std::int32_t TDataCursor::ModifiedRecordID(std::uint8_t* record, std::int32_t oldID) {
    if (!suppressAutoIncValues_) PutRecordID(oldID, record);
    const std::int32_t newID = GetRecordID(record);
    if (newID != oldID && RecordIDInUse(newID)) RaiseKeyViolationError(kDeletedIndexSlot);
    return newID;
}

// The old and new key in each maintained index; a key that changes must
// not be taken by another record.
void TDataCursor::CollectKeyChanges(const std::uint8_t* record, TKeyChanges& changes) {
    changes.slots = MaintainedSlots();
    changes.oldKeys.assign(changes.slots.size(), TKeyBuffer(kKeyBufferSize, 0));
    changes.newKeys = changes.oldKeys;
    changes.differs.assign(changes.slots.size(), false);
    for (std::size_t i = 0; i < changes.slots.size(); ++i) {
        const TIndexKeys& keys = ChangeKeys(changes.slots[i]);
        keys.GetKeyValues(currentRecord_.data(), changes.oldKeys[i].data());
        keys.GetKeyValues(record, changes.newKeys[i].data());
        changes.differs[i] = std::memcmp(changes.oldKeys[i].data(), changes.newKeys[i].data(),
                                         keys.GetKeySize()) != 0;
        if (changes.differs[i] && (!isResultSet_ || isSourceTable_) &&
            CheckForKeyViolation(changes.slots[i], changes.newKeys[i].data()))
            RaiseKeyViolationError(changes.slots[i]);
    }
}

// The changed keys, and the "Sys Deleted" key of a new ID; true when any
// key changed.
bool TDataCursor::ReplaceChangedKeys(const TKeyChanges& changes, std::int32_t oldID,
                                     std::int32_t newID, std::int32_t number,
                                     TRecordChange& change) {
    bool keyChanged = false;
    for (std::size_t i = 0; i < changes.slots.size(); ++i) {
        if (!changes.differs[i]) continue;
        ChangeReplaceKey(*this, change, ChangeKeys(changes.slots[i]), changes.oldKeys[i],
                         changes.newKeys[i], number);
        keyChanged = true;
    }
    if (newID != oldID) {
        ChangeReplaceKey(*this, change, ChangeKeys(kDeletedIndexSlot),
                         DeletedIndexKey(false, oldID), DeletedIndexKey(false, newID), number);
        keyChanged = true;
    }
    return keyChanged;
}

void TDataCursor::KeepLastRecordIDAbove(std::int32_t id, TRecordChange& change) {
    TDataFile& data = table_->DataFile();
    const std::int32_t lastID = data.GetLastRecordID();
    change.OnUndo([&data, lastID] { data.SetNextFreeRecordID(lastID); });
    data.SetNextFreeRecordID(std::max(lastID, id));
}

// The current record with the caller's fields, the ID and the BLOBs.
std::vector<std::uint8_t> TDataCursor::ModifiedImage(const std::uint8_t* record,
                                                     std::int32_t newID) {
    std::vector<std::uint8_t> updated = currentRecord_;
    std::memcpy(updated.data() + rco::kFirstField, record + rco::kFirstField,
                updated.size() - rco::kFirstField);
    PutRecordID(newID, updated.data());
    if (GetBlobFieldCount() > 0 && table_->HasBlobFile()) {
        UpdateBlobSignatures(updated.data(), true);
        FlushBlobBuffers();
        UpdateBlobOffsets(updated.data(), true);
    }
    return updated;
}

void TDataCursor::WriteModifiedRecord(const std::vector<std::uint8_t>& updated,
                                      std::int32_t number, TRecordChange& change) {
    TDataFile& data = table_->DataFile();
    const std::uint16_t physicalSize = data.GetRecordSize();
    TRecordHold stored(data, number);
    if (stored.Get() == nullptr) Raise(ec::kRecordChanged);
    const std::vector<std::uint8_t> previous(stored->GetRecordBufferPtr(),
                                             stored->GetRecordBufferPtr() + physicalSize);
    change.OnUndo([&data, number, previous] {
        TRecordHold slot(data, number);
        std::memcpy(slot->GetRecordBufferPtr(), previous.data(), previous.size());
        slot->SetModified(true);
    });
    std::memcpy(stored->GetRecordBufferPtr(), updated.data(), physicalSize);
    stored->SetModified(true);
}

void TDataCursor::ModifyRecord(std::uint8_t* record, bool unlock, bool reposition) {
    TRecordChange change(*this);
    const std::int32_t number = GetPhysicalRecordNumber();
    if (number <= 0 || !hasCurrentRecord_) Raise(ec::kNoCurrentRecord);
    CheckRecordValidity(record);
    const std::int32_t oldID = GetRecordID(currentRecord_.data());
    const std::int32_t newID = ModifiedRecordID(record, oldID);
    TKeyChanges keys;
    CollectKeyChanges(record, keys);

    // Nothing has changed so far.
    const bool keyChanged = ReplaceChangedKeys(keys, oldID, newID, number, change);
    if (suppressAutoIncValues_) KeepLastRecordIDAbove(newID, change);
    std::vector<std::uint8_t> updated = ModifiedImage(record, newID);
    WriteModifiedRecord(updated, number, change);
    if (!exclusive_ && !tableReadOnly_) table_->FlushBuffers(false, true, keyChanged);
    change.Complete();
    currentRecord_ = std::move(updated);

    FinishChange(number, false, reposition);
    if (unlock) UserWriteUnlockRecord(number);
    change.Finish();
}

}  // namespace veldor::engine
