// TDataCursor::DeleteRecord: the current record's keys removed, its "Sys
// Deleted" key flagged, the record put on the free chain and then its BLOB
// chains freed. A failure before the record is flushed is undone
// (record_change.h).
#include "engine/cursor/data_cursor.h"

#include "engine/cursor/record_change.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/field_types.h"

#include <cstring>

namespace veldor::engine {

namespace {
// Records are read ahead in this direction.
constexpr int kForward = 1;
// The signature follows the reference in a BLOB slot.
constexpr std::size_t kSlotReference = 1;
constexpr std::size_t kSlotSignature = 5;

// A copy of the record naming its BLOB chains (empty when it names none);
// the record's own slots are cleared.
std::vector<std::uint8_t> TakeBlobChains(const TDataCursor& cursor, std::uint8_t* image) {
    std::vector<std::uint8_t> named(image, image + cursor.GetTable()->DataFile().GetRecordSize());
    bool any = false;
    for (std::uint16_t position = 1; position <= cursor.GetPhysicalFieldCount(); ++position) {
        const TFieldDefinition& field = cursor.GetPhysicalFieldDefinitionByPos(position);
        if (field.GetType() != fldBlob) continue;
        const std::size_t slot = field.GetOffset();
        if (le::GetI32(image, slot + kSlotReference) <= 0) continue;
        le::PutI32(image, slot + kSlotReference, 0);
        image[slot] = 0;
        any = true;
    }
    if (!any) named.clear();
    return named;
}

}  // namespace

// The current record, which (for a shared cursor) the caller's copy
// still equals.
std::int32_t TDataCursor::CheckedRecordToDelete(const std::uint8_t* record) {
    const std::int32_t number = GetPhysicalRecordNumber();
    if (number <= 0 || !hasCurrentRecord_ || atBeginning_ || atEnd_) Raise(ec::kNoCurrentRecord);
    RefreshCurrentRecord(kForward);
    if (!exclusive_ && std::memcmp(record, currentRecord_.data(), recordSize_) != 0)
        Raise(ec::kRecordChanged);
    return number;
}

// Every key of the record goes, its "Sys Deleted" key is flagged and the
// live count drops.
void TDataCursor::RemoveRecordKeys(std::int32_t number, TRecordChange& change) {
    TIndexFile& index = table_->IndexFile();
    const std::int32_t id = GetRecordID(currentRecord_.data());
    for (const std::uint8_t slot : MaintainedSlots()) {
        TKeyBuffer key(kKeyBufferSize, 0);
        ChangeKeys(slot).GetKeyValues(currentRecord_.data(), key.data());
        ChangeRemoveKey(*this, change, ChangeKeys(slot), key, number);
    }
    ChangeReplaceKey(*this, change, ChangeKeys(kDeletedIndexSlot), DeletedIndexKey(false, id),
                     DeletedIndexKey(true, id), number);
    index.DecActualRecordCount();
    change.OnUndo([&index] { index.IncActualRecordCount(); });
}

// The record goes on the free chain naming no BLOBs; the answer names the
// chains it had (empty when none).
std::vector<std::uint8_t> TDataCursor::FreeRecordSlot(std::int32_t number,
                                                      TRecordChange& change) {
    TDataFile& data = table_->DataFile();
    TRecordHold stored(data, number);
    if (stored.Get() == nullptr) Raise(ec::kRecordChanged);
    const std::vector<std::uint8_t> previous(
        stored->GetRecordBufferPtr(), stored->GetRecordBufferPtr() + stored->GetRecordSize());
    const std::int32_t freeHead = data.GetHeader().GetFirstFreeRecord();
    change.OnUndo([&data, number, previous, freeHead] {
        TRecordHold slot(data, number);
        std::memcpy(slot->GetRecordBufferPtr(), previous.data(), previous.size());
        slot->SetModified(true);
        data.SetNextFreeRecordNumber(freeHead);
    });
    data.SetNextFreeRecord(stored.Get());
    if (!table_->HasBlobFile()) return {};
    return TakeBlobChains(*this, stored->GetRecordBufferPtr());
}

void TDataCursor::DeleteRecord(const std::uint8_t* record, bool reposition) {
    TRecordChange change(*this);
    const std::int32_t number = CheckedRecordToDelete(record);
    TCursorRecordLock recordLock(*this, number);
    RemoveRecordKeys(number, change);
    std::vector<std::uint8_t> chains = FreeRecordSlot(number, change);
    // The record reaches the data file as deleted, naming no blocks, before
    // its blocks are freed there: a crash between the two flushes leaves
    // blocks nobody names (a repair reclaims them), never a live record
    // whose value is gone.
    if (!exclusive_ && !tableReadOnly_) table_->FlushBuffers(false, true, true);
    change.Complete();
    if (!chains.empty()) {
        FreeRecordBlobs(chains.data(), number);
        if (!exclusive_ && !tableReadOnly_) table_->FlushBuffers(false, false, false);
    }

    FinishChange(number, true, reposition);
    recordLock.Release();
    change.Finish();
}

// The record is already deleted and on the free chain, so a damaged chain
// cannot leave it half deleted: each chain is freed from its block links
// alone, as far as they are sound, and what a damaged link cuts off is left
// for a repair to reclaim.
void TDataCursor::FreeRecordBlobs(std::uint8_t* image, std::int32_t number) {
    TBlobFile& file = *table_->BlobFile();
    const RepairLog ignoreDamage = [](const std::string&) {};
    for (std::uint16_t position = 1; position <= GetPhysicalFieldCount(); ++position) {
        const TFieldDefinition& field = GetPhysicalFieldDefinitionByPos(position);
        if (field.GetType() != fldBlob) continue;
        const std::size_t slot = field.GetOffset();
        std::int32_t first = le::GetI32(image, slot + kSlotReference);
        if (first <= 0) continue;
        TBlobChainCheck check;
        check.log = &ignoreDamage;
        check.recordNumber = number;
        check.signature = le::GetI32(image, slot + kSlotSignature);
        file.FreeBlobBlocks(check, first);
        le::PutI32(image, slot + kSlotReference, 0);
        image[slot] = 0;
    }
}

}  // namespace veldor::engine
