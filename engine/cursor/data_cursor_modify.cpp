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

void TDataCursor::ModifyRecord(std::uint8_t* record, bool unlock, bool reposition) {
    TRecordChange change(*this);
    TDataFile& data = table_->DataFile();
    const std::int32_t number = GetPhysicalRecordNumber();
    if (number <= 0 || !hasCurrentRecord_) Raise(ec::kNoCurrentRecord);
    CheckRecordValidity(record);
    const std::int32_t oldID = GetRecordID(currentRecord_.data());
    if (!suppressAutoIncValues_) PutRecordID(oldID, record);
    const std::int32_t newID = GetRecordID(record);
    // Two live records never share an ID: the trees order ties by it.
    if (newID != oldID && RecordIDInUse(newID)) RaiseKeyViolationError(kDeletedIndexSlot);

    const std::vector<std::uint8_t> slots = MaintainedSlots();
    std::vector<TKeyBuffer> oldKeys(slots.size(), TKeyBuffer(kKeyBufferSize, 0));
    std::vector<TKeyBuffer> newKeys = oldKeys;
    std::vector<bool> differs(slots.size(), false);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const TIndexKeys& keys = ChangeKeys(slots[i]);
        keys.GetKeyValues(currentRecord_.data(), oldKeys[i].data());
        keys.GetKeyValues(record, newKeys[i].data());
        differs[i] = std::memcmp(oldKeys[i].data(), newKeys[i].data(), keys.GetKeySize()) != 0;
        if (differs[i] && (!isResultSet_ || isSourceTable_) &&
            CheckForKeyViolation(slots[i], newKeys[i].data()))
            RaiseKeyViolationError(slots[i]);
    }

    // Nothing has changed so far.
    bool keyChanged = false;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (!differs[i]) continue;
        ChangeReplaceKey(*this, change, ChangeKeys(slots[i]), oldKeys[i], newKeys[i], number);
        keyChanged = true;
    }
    if (newID != oldID) {
        ChangeReplaceKey(*this, change, ChangeKeys(kDeletedIndexSlot),
                         DeletedIndexKey(false, oldID), DeletedIndexKey(false, newID), number);
        keyChanged = true;
    }
    if (suppressAutoIncValues_) {
        const std::int32_t lastID = data.GetLastRecordID();
        change.OnUndo([&data, lastID] { data.SetNextFreeRecordID(lastID); });
        data.SetNextFreeRecordID(std::max(lastID, newID));
    }

    std::vector<std::uint8_t> updated = currentRecord_;
    const std::uint16_t physicalSize = data.GetRecordSize();
    std::memcpy(updated.data() + rco::kFirstField, record + rco::kFirstField,
                updated.size() - rco::kFirstField);
    PutRecordID(newID, updated.data());
    if (GetBlobFieldCount() > 0 && table_->HasBlobFile()) {
        UpdateBlobSignatures(updated.data(), true);
        FlushBlobBuffers();
        UpdateBlobOffsets(updated.data(), true);
    }
    {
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
    if (!exclusive_ && !tableReadOnly_) table_->FlushBuffers(false, true, keyChanged);
    change.Complete();
    currentRecord_ = std::move(updated);

    if (reposition) RepositionAfterChange(number, false);
    if (unlock) UserWriteUnlockRecord(number);
    change.Finish();
}

}  // namespace veldor::engine
