// TDataCursor: one-line delegations to the table and its files, for the
// maintenance and repair code that works below the cursor's own record and
// key handling.
#include "engine/cursor/data_cursor.h"

#include "engine/storage/blob_file.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_table.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/index_file.h"

namespace veldor::engine {

// Passes calls on to the table and to its data, index and blob files, adding only what the cursor
// knows: its index view and slot, its current record, or itself as the caller. Failed field
// lookups and block reads without a blob file are turned into raised errors, while the bool
// results of page, record and block reads go back to the caller unchanged. Pages, records and
// blocks are borrowed from the files' buffers, so a Get is paired with the matching Put. Two calls
// also touch cursor state: FlushBuffers renews the update stamps, and EndBufferSave resets the
// range, the filters and the position.
const TFieldDefinition& TDataCursor::GetPhysicalFieldDefinition(std::uint16_t number) const {
    return GetPhysicalFieldDefinitionByNumber(number);
}

// Raises for an unknown number, so callers can use the reference without a null test. It refers to
// the data file's own definition, not to a copy.
const TFieldDefinition& TDataCursor::GetPhysicalFieldDefinitionByNumber(
    std::uint16_t number) const {
    const TFieldDefinition* field = table_->DataFile().GetFieldDefinitionByNumber(number);
    if (field == nullptr) Raise(ec::kInvalidField);
    return *field;
}

const TFieldDefinition& TDataCursor::GetPhysicalFieldDefinitionByName(
    const std::string& name) const {
    TFieldDefinition found;
    if (!table_->DataFile().GetFieldDefinitionByName(name, found)) Raise(ec::kInvalidField);
    // `found` is a local copy and a reference to it would dangle, so its number is used to fetch
    // the definition the data file holds.
    return GetPhysicalFieldDefinitionByNumber(found.GetNumber());
}

void TDataCursor::UpdatePhysicalFieldDefinitionByPos(std::uint16_t position,
                                                     const TFieldDefinition& field) {
    table_->DataFile().UpdateFieldDefinitionByPos(position, field);
}

std::int32_t TDataCursor::GetNextFreeRecordID() { return table_->DataFile().GetNextFreeRecordID(); }
void TDataCursor::SetNextFreeRecordID(std::int32_t id) { table_->DataFile().SetNextFreeRecordID(id); }
std::int32_t TDataCursor::GetNextFreeBlobSignature() {
    return table_->DataFile().GetNextFreeBlobSignature();
}

// On false the page must not be used: DescendIndex takes the same result from the index file as a
// reason to start the operation again.
bool TDataCursor::GetPage(std::int32_t offset, TPage*& page) {
    return table_->IndexFile().GetPage(indexView_, offset, page);
}
void TDataCursor::PutPage(TPage* page) { table_->IndexFile().PutPage(page); }
// True with a null page means an empty index, as DescendIndex reads it, so test both the result
// and the pointer.
bool TDataCursor::GetRootPage(TPage*& page) {
    return table_->IndexFile().GetRootPage(indexView_, page);
}
// Writes the root of the slot the cursor currently follows, so the right index must be selected
// first.
void TDataCursor::SetRootPtr(std::int32_t offset) { table_->IndexFile().SetRootPtr(indexPos_, offset); }
bool TDataCursor::GetNextFreePage(TPage*& page) {
    return table_->IndexFile().GetNextFreePage(indexView_, page);
}
void TDataCursor::SetNextFreePage(TPage* page) { table_->IndexFile().SetNextFreePage(indexView_, page); }
std::unique_ptr<TPage> TDataCursor::GetNewPageInstance() {
    return table_->IndexFile().GetNewPageInstance();
}
// The pointer is passed by reference so that the index file can take the page back; do not count
// on it afterwards.
void TDataCursor::ReturnPageInstance(std::unique_ptr<TPage>& page) {
    table_->IndexFile().ReturnPageInstance(page);
}

// One flag feeds both boolean arguments of the data file's call, so callers here cannot set them
// apart.
bool TDataCursor::GetRecord(std::int32_t number, bool readAhead, TRecord*& record) {
    return table_->DataFile().GetRecord(this, number, readAhead, readAhead, 1, record);
}
void TDataCursor::PutRecord(TRecord* record) { table_->DataFile().PutRecord(record); }
std::unique_ptr<TRecord> TDataCursor::GetNewRecordInstance() {
    return table_->DataFile().GetNewRecordInstance();
}
void TDataCursor::ReturnRecordInstance(std::unique_ptr<TRecord>& record) {
    table_->DataFile().ReturnRecordInstance(record);
}
bool TDataCursor::GetNextFreeRecord(TRecord*& record) {
    return table_->DataFile().GetNextFreeRecord(this, record);
}
void TDataCursor::SetNextFreeRecord(TRecord* record) { table_->DataFile().SetNextFreeRecord(record); }
std::int32_t TDataCursor::GetNextFreeRecordNumber() const {
    return table_->DataFile().GetNextFreeRecordNumber();
}
void TDataCursor::SetNextFreeRecordNumber(std::int32_t number) {
    table_->DataFile().SetNextFreeRecordNumber(number);
}

// A table may have no blob file. Being asked for a block then means the record and the files
// disagree, hence the corruption error and not a plain false.
bool TDataCursor::GetBlock(std::int32_t offset, TBlock*& block) {
    TBlobFile* file = table_->BlobFile();
    if (file == nullptr) Raise(ec::kBlobBuffersCorrupt);
    return file->GetBlock(this, offset, block, 1, false);
}
void TDataCursor::PutBlock(TBlock* block) {
    // Without a blob file GetBlock raises, so there can be no block to hand back and doing nothing
    // is enough.
    if (TBlobFile* file = table_->BlobFile()) file->PutBlock(block);
}
bool TDataCursor::GetNextFreeBlock(TBlock*& block) {
    TBlobFile* file = table_->BlobFile();
    if (file == nullptr) Raise(ec::kBlobBuffersCorrupt);
    return file->GetNextFreeBlock(this, block);
}

// This count is kept by the index file, whereas GetPhysicalRecordsUsed asks the data file; the two
// come from different places and should not be swapped.
std::int32_t TDataCursor::GetActualRecordCount() const {
    return table_->IndexFile().GetActualRecordCount();
}
void TDataCursor::SetActualRecordCount(std::int32_t count) {
    table_->IndexFile().SetActualRecordCount(count);
}
void TDataCursor::IncActualRecordCount() { table_->IndexFile().IncActualRecordCount(); }
void TDataCursor::DecActualRecordCount() { table_->IndexFile().DecActualRecordCount(); }
std::int32_t TDataCursor::GetPhysicalRecordsUsed() const {
    return table_->DataFile().GetPhysicalRecordsUsed();
}
std::uint8_t TDataCursor::GetIndexCount() const { return table_->IndexFile().GetIndexCount(); }
void TDataCursor::SetIndexCount(std::uint8_t count) { table_->IndexFile().SetIndexCount(count); }
bool TDataCursor::GetNoPrimaryIndex() const { return table_->IndexFile().GetNoPrimaryIndex(); }
void TDataCursor::SetNoPrimaryIndex(bool value) { table_->IndexFile().SetNoPrimaryIndex(value); }
// Returns how many fields the key has, not the fields themselves.
std::uint8_t TDataCursor::GetKeyFields(std::uint8_t slot) const {
    return table_->IndexFile().GetKeyFieldCount(slot);
}
TIndexDefinition TDataCursor::GetIndexDefinition(std::uint8_t slot) const {
    // kNoIndex stands for physical order and has no definition in the index file, so the caller
    // gets an empty one.
    if (slot == kNoIndex) return TIndexDefinition{};
    return table_->IndexFile().GetIndexDefinition(slot);
}

std::int64_t TDataCursor::GetDataFileSize() const { return table_->DataFile().GetFileSize(); }
std::int32_t TDataCursor::GetIndexFileSize() const { return table_->IndexFile().GetFileSize(); }
std::int32_t TDataCursor::GetBlobFileSize() const {
    const TBlobFile* file = table_->BlobFile();
    // Having no blob file is normal here and counts as size 0, unlike in GetBlock.
    return file == nullptr ? 0 : file->GetFileSize();
}

void TDataCursor::FreeBuffers(bool adjustBuffers, bool rereadHeaders) {
    table_->FreeBuffers(adjustBuffers, rereadHeaders);
}
// The stamps must be taken after the table's flush; taken before it, they would already be out of
// date when the flush ends.
void TDataCursor::FlushBuffers(bool adjustBuffers, bool forceDataHeader, bool forceIndexHeader) {
    table_->FlushBuffers(adjustBuffers, forceDataHeader, forceIndexHeader);
    // Our own writes changed the stamps: they are not another writer's change.
    SynchLastUpdateStamps();
}
void TDataCursor::FlushOSBuffers() { table_->FlushOSBuffers(); }

void TDataCursor::BeginBufferLoad() { table_->BeginBufferLoad(); }
void TDataCursor::EndBufferLoad() { table_->EndBufferLoad(); }
void TDataCursor::BeginBufferSave() { table_->BeginBufferSave(); }
void TDataCursor::EndBufferSave() {
    table_->EndBufferSave();
    // The table's content may have been replaced, while filter trees still hold the field
    // positions and types found when they were verified. Range and filters therefore go before the
    // cursor moves to the start and refreshes. TFilter pointers held by callers are invalid
    // afterwards.
    ResetRange();
    DropAllFilters();
    SetToBegin();
    Refresh();
}
// Load copies out of the table into the caller's memory, and SaveToBuffer copies from the caller
// into the table.
std::int32_t TDataCursor::LoadFromBuffer(void* destination, std::int32_t offset,
                                         std::int32_t count) {
    return table_->LoadFromBuffer(destination, offset, count);
}
std::int32_t TDataCursor::SaveToBuffer(const void* source, std::int32_t offset,
                                       std::int32_t count) {
    return table_->SaveToBuffer(source, offset, count);
}
std::int32_t TDataCursor::GetBufferSize() const { return table_->GetBufferSize(); }

bool TDataCursor::TableIsLocked() { return table_->TableIsLocked(); }
// Asks about the current record only; physicalRecord_ follows the cursor, so the answer changes as
// it moves.
bool TDataCursor::RecordIsLocked() { return table_->RecordIsLocked(physicalRecord_); }
bool TDataCursor::TransactionIsLocked() const { return table_->GetTransactionLockHeld(); }
bool TDataCursor::UserLockSemaphore(std::int32_t number) {
    return table_->UserLockSemaphore(number);
}
bool TDataCursor::UserUnlockSemaphore(std::int32_t number) {
    return table_->UserUnlockSemaphore(number);
}
void TDataCursor::WriteUnlockTable() { table_->WriteUnlockTable(); }
void TDataCursor::UserReadUnlockTable() { table_->UserReadUnlockTable(); }
void TDataCursor::UserWriteUnlockTable() { table_->UserWriteUnlockTable(); }

}  // namespace veldor::engine
