// TDataTable: change detection (another writer's flushed changes seen
// through the header update stamps) and flushing.
#include "engine/storage/data_table.h"

#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"

namespace veldor::engine {

// What cached records, pages and blocks were laid out by. Another process
// may change the files' contents, never their shape under an open table.
struct TDataTable::TShape {
    std::uint16_t recordSize = 0;
    std::uint16_t fieldCount = 0;
    std::uint32_t blobBlockSize = 0;
    bool encrypted = false;
    std::uint8_t indexCount = 0;
    std::vector<std::uint16_t> keySizes;

    bool operator==(const TShape&) const = default;
};

TDataTable::TShape TDataTable::CurrentShape() const {
    TShape shape;
    const TDataHeader header = dataFile_->GetHeader();
    shape.recordSize = header.GetRecordSize();
    shape.fieldCount = header.GetFieldCount();
    shape.blobBlockSize = header.GetBlobBlockSize();
    shape.encrypted = header.GetEncrypted();
    if (indexFile_->GetIsOpen()) {
        const TIndexHeader& index = indexFile_->GetHeader();
        shape.indexCount = index.GetIndexCount();
        for (std::size_t slot = 0; slot < kIndexSlotCount; ++slot)
            shape.keySizes.push_back(index.GetSlot(slot).GetKeySize());
    }
    return shape;
}

bool TDataTable::PerformChangeDetection() {
    if (headerShapeChanged_) Raise(ec::kHeaderCorrupt);
    // Under our transaction lock no other process writes, and the caches
    // hold our uncommitted changes with stamps the files do not have yet:
    // comparing them would drop those changes as another writer's.
    if (transactionLocked_ || transactionInProgress_) return false;
    const TShape before = CurrentShape();
    bool changed = false;
    if (indexFile_->GetIsOpen() && indexFile_->CheckForChanges()) {
        indexFile_->FreePageBuffers(true);
        dataFile_->CheckForChanges();
        dataFile_->FreeRecordBuffers();
        changed = true;
    } else if (dataFile_->CheckForChanges()) {
        dataFile_->FreeRecordBuffers();
        changed = true;
    }
    if (HasBlobFile() && blobFile_->CheckForChanges()) {
        blobFile_->FreeBlockBuffers();
        changed = true;
    }
    if (changed && !(CurrentShape() == before)) {
        headerShapeChanged_ = true;
        Raise(ec::kHeaderCorrupt);
    }
    return changed;
}

void TDataTable::FlushBuffers(bool adjustBuffers, bool forceDataHeader, bool forceIndexHeader) {
    if (readOnly_ || !isOpen_) return;
    if (transactionInProgress_) {
        // Nothing is written; the commit's header writes carry new stamps.
        dataFile_->UpdateHeaderStamp();
        if (indexFile_->GetIsOpen()) indexFile_->UpdateHeaderStamp();
        if (HasBlobFile()) blobFile_->UpdateHeaderStamp();
        return;
    }
    FlushFiles(adjustBuffers, forceDataHeader, forceIndexHeader);
}

// Records, pages and blocks before their headers: a reader that sees a new
// stamp finds everything it counts already on disk. BLOB blocks go first:
// a record on disk never names blocks that are not. Freed blocks must not
// reach the disk before the record that named them is deleted there, so a
// delete flushes its record before it frees its blocks (DeleteRecord).
void TDataTable::FlushFiles(bool adjustBuffers, bool forceDataHeader, bool forceIndexHeader) {
    if (HasBlobFile()) {
        blobFile_->FlushBlockBuffers();
        blobFile_->WriteHeader(forceDataHeader);
        if (adjustBuffers) blobFile_->AdjustBlockBuffers();
    }
    dataFile_->FlushRecordBuffers();
    dataFile_->WriteHeader(forceDataHeader);
    dataFile_->WriteFields();
    if (adjustBuffers) dataFile_->AdjustRecordBuffers();
    if (indexFile_->GetIsOpen()) {
        indexFile_->FlushPageBuffers();
        indexFile_->WriteHeader(forceIndexHeader);
        if (adjustBuffers) indexFile_->AdjustPageBuffers(true);
    }
}

void TDataTable::FreeBuffers(bool adjustBuffers, bool rereadHeaders) {
    dataFile_->FreeRecordBuffers();
    if (adjustBuffers) dataFile_->AdjustRecordBuffers();
    if (indexFile_->GetIsOpen()) {
        indexFile_->FreePageBuffers(true);
        if (adjustBuffers) indexFile_->AdjustPageBuffers(true);
    }
    if (HasBlobFile()) {
        blobFile_->FreeBlockBuffers();
        if (adjustBuffers) blobFile_->AdjustBlockBuffers();
    }
    if (!rereadHeaders) return;
    dataFile_->ReadHeader();
    if (indexFile_->GetIsOpen()) indexFile_->ReadHeader();
    if (HasBlobFile()) blobFile_->ReadHeader();
}

void TDataTable::FlushOSBuffers() {
    if (readOnly_ || !isOpen_ || GetSession().ForceBufferFlush) return;
    dataFile_->Flush();
    if (indexFile_->GetIsOpen()) indexFile_->Flush();
    if (HasBlobFile()) blobFile_->Flush();
}

std::int32_t TDataTable::GetLastDataUpdateStamp() const {
    return dataFile_->GetLastUpdateStamp();
}

std::int32_t TDataTable::GetLastIndexUpdateStamp() const {
    return indexFile_->GetIsOpen() ? indexFile_->GetHeader().GetUpdateStamp() : 0;
}

std::int32_t TDataTable::GetLastBlobUpdateStamp() const {
    return HasBlobFile() ? blobFile_->GetLastUpdateStamp() : 0;
}

}  // namespace veldor::engine
