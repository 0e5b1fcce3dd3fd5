// TDataCursor: adding and deleting single indexes, freeing an index's
// pages, rebuilding the "Sys Deleted" index of a table whose index file
// was missing, and removing records that break a new unique index.
#include "engine/cursor/data_cursor.h"

#include "engine/cursor/record_change.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/field_types.h"
#include "engine/storage/file_names.h"
#include "engine/storage/index_keys_cursor.h"
#include "engine/storage/index_maintenance.h"
#include "engine/storage/record.h"

#include <algorithm>
#include <cstring>

namespace veldor::engine {

namespace {

// Both index-adding methods test this limit before any record ID bytes are added, so a non-unique
// secondary index can be stored with a key size of up to 524 + 4 = 528.
constexpr std::uint32_t kMaxKeyLength = 524;
constexpr std::uint32_t kRecordIDKeyBytes = 4;
// A B-tree of 4096-byte pages over 2^31 records is far shallower than this.
constexpr int kMaxIndexDepth = 64;

// Pages of one slot, walked outside any ordering (freeing needs none).
class TSlotPages final : public TIndexCursor {
public:
    explicit TSlotPages(std::uint8_t slot) : slot_(slot) {}
    std::uint8_t GetIndexPosition() const override { return slot_; }
    int CompareKeys(const std::uint8_t* left, const std::uint8_t* right,
                    std::uint32_t length) const override {
        return std::memcmp(left, right, length);
    }
    bool StrictChangeDetection() const override { return true; }
    bool ReadLockTable() override { return true; }

private:
    std::uint8_t slot_;
};

// Restores the index file from its backup unless the operation completes.
class TIndexBackup {
public:
    // The backup is taken on construction, so the object must exist before the first change to the
    // index file.
    explicit TIndexBackup(TDataTable& table) : table_(table) { table_.BackupIndex(); }
    ~TIndexBackup() {
        if (done_) return;
        // The destructor may be running because an exception is in flight, and a second one
        // leaving it would end the process.
        try {
            table_.RestoreIndex(false, true);
        } catch (const EVELDOREngineError&) {
            // The operation's own error is the one reported.
        }
    }
    TIndexBackup(const TIndexBackup&) = delete;
    TIndexBackup& operator=(const TIndexBackup&) = delete;
    void Keep(bool deleteBackup) {
        table_.RestoreIndex(true, deleteBackup);
        // Set last: if RestoreIndex throws, done_ is still false and the destructor makes its own
        // restore call.
        done_ = true;
    }

private:
    TDataTable& table_;
    bool done_ = false;
};

}  // namespace

// The key length is the sum of each field's storage size plus one byte, so fields of 4 and 20
// bytes count as 5 + 21 = 26. Unlike AddSecondaryIndex, a length of zero passes here; keys are
// then built only if the index file reports a primary index after the definition is added.
void TDataCursor::AddPrimaryIndex(TIndexDefinition definition) {
    CheckMaintenance(true);
    std::uint32_t length = 0;
    for (std::uint8_t i = 0; i < definition.GetFieldCount() && i < kMaxKeyFields; ++i) {
        const TFieldDefinition* field = table_->GetKeyField(definition.GetField(i));
        if (field != nullptr) length += field->GetStorageSize() + 1u;
    }
    if (length > kMaxKeyLength) RaiseError(ec::kInvalidKeySize, tableName_, "", kPrimaryIndexName);
    definition.SetUnique(true);
    // Created after the size check, so a definition that is too long is refused before the index
    // file is backed up or changed.
    TIndexBackup backup(*table_);
    table_->IndexFile().AddPrimaryIndex(definition);
    changeKeysBuilt_ = false;
    if (!table_->IndexFile().GetNoPrimaryIndex()) AddIndexAt(kPrimaryIndexSlot);
    // The flush comes before Keep, so a failed write still leaves through the backup's destructor
    // and the old index file is put back.
    table_->FlushBuffers(false, false, true);
    backup.Keep(true);
    InternalSetIndexPos(kPrimaryIndexSlot);
    RefreshRangeAndFilters();
    SetToBegin();
}

// Works as AddPrimaryIndex does, but refuses an index without usable fields, stores the key size
// in the definition, and returns the cursor to the order it had before instead of switching to the
// new index.
void TDataCursor::AddSecondaryIndex(TIndexDefinition definition) {
    CheckMaintenance(true);
    const std::string name = TrimName(definition.GetName());
    std::uint32_t length = 0;
    for (std::uint8_t i = 0; i < definition.GetFieldCount() && i < kMaxKeyFields; ++i) {
        const TFieldDefinition* field = table_->GetKeyField(definition.GetField(i));
        if (field != nullptr) length += field->GetStorageSize() + 1u;
    }
    if (length == 0 || length > kMaxKeyLength)
        RaiseError(ec::kInvalidKeySize, tableName_, "", name);
    // One 4-byte field gives a key size of 5 in a unique index and 9 in a non-unique one. The
    // limit was tested above, so the sum fits the 16-bit size below.
    if (!definition.GetUnique()) length += kRecordIDKeyBytes;
    definition.SetKeySize(static_cast<std::uint16_t>(length));
    const std::uint8_t restore = indexPos_;
    TIndexBackup backup(*table_);
    table_->IndexFile().AddSecondaryIndex(definition);
    changeKeysBuilt_ = false;
    // The count is read after the definition was added, so it is the slot of the new last index.
    AddIndexAt(table_->IndexFile().GetIndexCount());
    table_->FlushBuffers(false, false, true);
    backup.Keep(true);
    InternalSetIndexPos(restore);
    RefreshRangeAndFilters();
    SetToBegin();
}

// Builds the new index's keys; records it cannot take (a duplicate in a
// unique index) are deleted only when the data-lost callback agrees, and
// never without one: then 9729 is raised and the caller's backup puts the
// index file back.
void TDataCursor::AddIndexAt(std::uint8_t slot) {
    // Rejected records are only collected during the scan and removed after it, so a stop part way
    // leaves the data file's records as they were.
    bool stopped = false;
    const std::vector<std::int32_t> rejected = InsertSlotKeys({slot}, stopped);
    if (stopped) {
        RaiseError(ec::kDuplicateKey, tableName_, "",
                   slot == kPrimaryIndexSlot ? kPrimaryIndexName : IndexName(slot));
    }
    for (const std::int32_t number : rejected) RemoveDuplicateRecord(number, slot);
}

// Goes through the physical records in ascending order and adds their keys to all given slots,
// returning the numbers of the records that were refused. Each record is checked against the keys
// inserted so far, so the lowest number wins: if records 1 and 3 share a unique key, 1 is indexed
// and 3 is rejected. When `stopped` comes back true, the slots are only partly filled and the
// caller must discard them.
std::vector<std::int32_t> TDataCursor::InsertSlotKeys(const std::vector<std::uint8_t>& slots,
                                                      bool& stopped) {
    stopped = false;
    TDataFile& data = table_->DataFile();
    TIndexFile& file = table_->IndexFile();
    const std::int32_t used = data.GetPhysicalRecordsUsed();
    std::vector<std::int32_t> rejected;
    std::vector<std::uint8_t> key(kKeyBufferSize, 0);
    // Kept outside the loop so that what ReportDataLost leaves in it carries over to the next
    // violation.
    bool stopAsking = false;
    for (std::int32_t number = 1; number <= used; ++number) {
        std::vector<std::uint8_t> image;
        {
            TRecordHold record(data, number);
            if (record.Get() == nullptr) Raise(ec::kRecordBuffersCorrupt);
            if (record->GetIsDeleted()) continue;
            // The image is copied so that the record hold ends with this block, before the key
            // checks, the callbacks and the tree changes.
            image.assign(record->GetRecordBufferPtr(),
                         record->GetRecordBufferPtr() + record->GetRecordSize());
        }
        std::uint8_t violated = kNoIndex;
        // Every slot is checked before any key is inserted. A rejected record therefore has no key
        // in any of these slots, which is what lets RemoveRecordKeys skip them.
        for (const std::uint8_t slot : slots) {
            ChangeKeys(slot).GetKeyValues(image.data(), key.data());
            if (CheckForKeyViolation(slot, key.data())) {
                violated = slot;
                break;
            }
        }
        if (violated != kNoIndex) {
            const std::string name = violated == kPrimaryIndexSlot ? kPrimaryIndexName
                                                                   : IndexName(violated);
            if (!ReportDataLost(dlKeyViolation, name, stopAsking)) {
                stopped = true;
                return rejected;
            }
            rejected.push_back(number);
        } else {
            for (const std::uint8_t slot : slots) {
                const TIndexKeys& keys = ChangeKeys(slot);
                // The key is computed again because one buffer serves all slots and now holds the
                // key of the last slot checked.
                keys.GetKeyValues(image.data(), key.data());
                TIndexKeysCursor cursor(keys);
                if (!AddIndexKey(file, cursor, key.data(), number))
                    RaiseError(ec::kIndexBuffersCorrupt, tableName_, "", IndexName(slot));
            }
        }
        ReportProgress(indexProgress_, number, used);
    }
    return rejected;
}

// The index file is backed up first: stopping (or failing) puts it back,
// and records that break a changed unique index are deleted only once the
// whole pass has completed.
void TDataCursor::IndexRebuild(TTableStructure& structure, bool noBackup, bool all) {
    TIndexFile& file = table_->IndexFile();
    TIndexBackup backup(*table_);
    const std::uint8_t before = file.GetIndexCount();
    // Entry 0 of the structure is the primary index, so four entries mean a last position of 3.
    // The list must hold at least that first entry, even when the table is to have no primary
    // index.
    const auto after = static_cast<std::uint8_t>(structure.indexes.size() - 1);
    // Taken before anything is deleted, since the comparison below needs the old definitions and
    // fields while the loops are changing the index file.
    const TTableStructure current = CurrentStructure();
    // Surplus indexes go from the top down, so removing one does not disturb the positions still
    // to be visited. With 5 before and 3 wanted, 5 and then 4 are removed.
    for (int position = before; position > after; --position)
        DeleteIndexByPos(static_cast<std::uint8_t>(position), true);
    std::vector<std::uint8_t> changed;
    for (std::uint8_t position = 0; position <= after; ++position) {
        const TIndexDefinition& wanted = structure.indexes[position];
        const bool existed = position == kPrimaryIndexSlot ? !file.GetNoPrimaryIndex()
                                                           : position <= before;
        const bool present = position == kPrimaryIndexSlot ? wanted.GetFieldCount() > 0 : true;
        // An index found on both sides keeps its pages when neither its definition nor the fields
        // behind it changed, unless `all` forces a rebuild. With 2 secondary indexes before and 4
        // wanted, positions 3 and 4 did not exist and are always built.
        if (existed == present && existed && !all &&
            !IndexDefinitionHasChanged(current.indexes[position], wanted, current.fields,
                                       structure.fields))
            continue;
        if (!existed && !present) continue;
        // The slot itself is kept, so later positions still line up with the structure; its
        // definition is overwritten on the next line.
        if (existed) DeleteIndexByPos(position, false);
        file.SetIndexDefinition(position, wanted);
        if (position == kPrimaryIndexSlot) file.SetNoPrimaryIndex(!present);
        if (present) changed.push_back(position);
    }
    file.SetIndexCount(after);
    changeKeysBuilt_ = false;
    std::vector<std::int32_t> rejected;
    if (!changed.empty() && file.GetActualRecordCount() > 0) {
        bool stopped = false;
        rejected = InsertSlotKeys(changed, stopped);
        if (stopped) return;  // the backup puts the index file back
    }
    // The whole changed list is skipped, because a rejected record was entered in none of those
    // indexes, not just left out of the one it violated.
    for (const std::int32_t number : rejected) RemoveRecordKeys(number, changed);
    table_->UpdateDataHeader(structure.password, structure.description, structure.lastRecordId,
                             structure.userMajorVersion, structure.userMinorVersion);
    table_->FlushBuffers(false, true, true);
    // The backup file's fate follows the caller's `noBackup`, whereas the methods that add a
    // single index pass true here.
    backup.Keep(noBackup);
}

void TDataCursor::RemoveDuplicateRecord(std::int32_t number, std::uint8_t skipPosition) {
    RemoveRecordKeys(number, {skipPosition});
}

// The record's BLOBs are freed, its keys removed from every index but the
// skipped ones (which never held them), its "Sys Deleted" key flagged and
// the record put on the free chain once.
void TDataCursor::RemoveRecordKeys(std::int32_t number, const std::vector<std::uint8_t>& skip) {
    TDataFile& data = table_->DataFile();
    TIndexFile& file = table_->IndexFile();
    TRecordHold record(data, number);
    if (record.Get() == nullptr) Raise(ec::kRecordBuffersCorrupt);
    // Makes a second call for the same number harmless: the count is not lowered twice and the
    // record is not chained twice.
    if (record->GetIsDeleted()) return;
    // This points into the held record, so the keys and BLOBs are dealt with while its contents
    // are intact; putting the record on the free chain has to stay the last step.
    std::uint8_t* image = record->GetRecordBufferPtr();
    std::vector<std::uint8_t> key(kKeyBufferSize, 0);
    for (const std::uint8_t slot : MaintainedSlots()) {
        if (std::find(skip.begin(), skip.end(), slot) != skip.end()) continue;
        const TIndexKeys& keys = ChangeKeys(slot);
        keys.GetKeyValues(image, key.data());
        TIndexKeysCursor cursor(keys);
        if (!RemoveIndexKey(file, cursor, key.data()))
            RaiseError(ec::kIndexBuffersCorrupt, tableName_, "", IndexName(slot));
    }
    const std::int32_t id = record->GetRecordID();
    const TKeyBuffer live = DeletedIndexKey(false, id);
    const TKeyBuffer gone = DeletedIndexKey(true, id);
    TIndexKeysCursor deleted(ChangeKeys(kDeletedIndexSlot));
    // The record keeps an entry in this index: its key is changed from the live form to the
    // deleted form under the same record number.
    if (!UpdateIndexKey(file, deleted, live.data(), gone.data(), number))
        RaiseError(ec::kIndexBuffersCorrupt, tableName_);
    file.DecActualRecordCount();
    if (table_->HasBlobFile()) FreeRecordBlobs(image, number);
    data.SetNextFreeRecord(record.Get());
}

// Deletes the first index whose trimmed name matches, then puts the cursor in primary order, or in
// physical order when there is no primary index. A name that matches nothing raises an error.
void TDataCursor::DeleteIndex(const std::string& name) {
    CheckMaintenance(true);
    const std::string wanted = TrimName(name);
    TIndexFile& file = table_->IndexFile();
    for (std::uint8_t slot = 0; slot <= file.GetIndexCount(); ++slot) {
        if (!SameFileName(TrimName(file.GetIndexDefinition(slot).GetName()), wanted)) continue;
        // The primary index can be deleted only through an empty name; a non-empty name passes
        // over this slot even if the stored name matches.
        if (slot == kPrimaryIndexSlot && (file.GetNoPrimaryIndex() || !wanted.empty())) continue;
        DeleteIndexByPos(slot, true);
        InternalSetIndexPos(file.GetNoPrimaryIndex() ? kNoIndex : kPrimaryIndexSlot);
        RefreshRangeAndFilters();
        SetToBegin();
        return;
    }
    RaiseError(ec::kInvalidIndexName, tableName_, "", wanted);
}

// Frees the index's pages and then drops its slot or, with `removeSlot` false, leaves the slot for
// a new definition. The cursor is not repositioned here; callers that need it refresh the ranges
// and go to the beginning themselves.
void TDataCursor::DeleteIndexByPos(std::uint8_t position, bool removeSlot) {
    CheckMaintenance(true);
    TIndexFile& file = table_->IndexFile();
    if (position > file.GetIndexCount()) RaiseError(ec::kInvalidIndexName, tableName_);
    const std::int32_t root = file.GetRootPtr(position);
    // A root of 0 means the index has no pages. It is reset to 0 after the walk so that the slot
    // no longer points at freed pages.
    if (root > 0) {
        std::vector<std::int32_t> seen;
        FreeIndexPages(position, root, 0, seen);
        file.SetRootPtr(position, 0);
    }
    if (position == kPrimaryIndexSlot) {
        if (removeSlot) file.ClearIndexDefinition(kPrimaryIndexSlot);
        file.SetNoPrimaryIndex(true);
    } else if (removeSlot) {
        file.DeleteIndex(position, true);
    }
    changeKeysBuilt_ = false;
    // Removing a slot also invalidates an active position above it: with slot 2 removed, a cursor
    // on 3 falls back to no index. When the slot stays, only a cursor on that very index is
    // affected.
    if (indexPos_ == position || (removeSlot && indexPos_ != kNoIndex && indexPos_ > position))
        InternalSetIndexPos(kNoIndex);
}

void TDataCursor::DeleteAllIndexes() {
    CheckMaintenance(true);
    // The counter is an int because an unsigned 8-bit one would never drop below 0 and the loop
    // would not end.
    for (int position = table_->IndexFile().GetIndexCount(); position >= 0; --position)
        DeleteIndexByPos(static_cast<std::uint8_t>(position), true);
    // Physical order from here: its bitmaps are built afresh.
    InternalSetIndexPos(kNoIndex);
    RefreshRangeAndFilters();
    SetToBegin();
}

// Frees the subtree under `page`, taking the primary slot when no index is active. The slot's root
// pointer is left as it is, unlike in DeleteIndexByPos.
void TDataCursor::DeleteNextIndexPage(std::int32_t page) {
    std::vector<std::int32_t> seen;
    FreeIndexPages(indexPos_ == kNoIndex ? kPrimaryIndexSlot : indexPos_, page, 0, seen);
}

// A damaged tree may point back up or loop: the walk is bounded by depth,
// by the pages the file can hold and by refusing a page met twice.
void TDataCursor::FreeIndexPages(std::uint8_t slot, std::int32_t page, int depth,
                                 std::vector<std::int32_t>& seen) {
    TIndexFile& file = table_->IndexFile();
    if (depth > kMaxIndexDepth || !file.IsValidPagePointer(page) ||
        static_cast<std::int32_t>(seen.size()) > file.GetPageCount() ||
        std::find(seen.begin(), seen.end(), page) != seen.end())
        RaiseError(ec::kIndexBuffersCorrupt, tableName_, "", IndexName(slot));
    seen.push_back(page);
    TSlotPages cursor(slot);
    // The child numbers are copied out so that the page hold ends before the recursion; however
    // deep the tree is, a level keeps no page held while its children are freed.
    std::vector<std::int32_t> children;
    {
        TPageHold hold(file);
        if (!file.GetPage(cursor, page, hold.Ref()) || hold.Get() == nullptr)
            RaiseError(ec::kIndexBuffersCorrupt, tableName_, "", IndexName(slot));
        if (!hold->IsLeaf())
            for (std::uint16_t i = 1; i <= hold->GetNumberOfKeyEntries(); ++i)
                children.push_back(hold->GetPointer(i));
    }
    for (const std::int32_t child : children) FreeIndexPages(slot, child, depth + 1, seen);
    // The page is fetched again because its hold was given up, and it joins the free chain only
    // after all its children have.
    TPageHold hold(file);
    if (!file.GetPage(cursor, page, hold.Ref()) || hold.Get() == nullptr)
        RaiseError(ec::kIndexBuffersCorrupt, tableName_, "", IndexName(slot));
    file.SetNextFreePage(cursor, hold.Get());
}

// The index file was missing and has been made empty: the "Sys Deleted"
// keys are made again so records can be appended and deleted; the
// secondary indexes are not (their definitions were in the lost file).
void TDataCursor::RebuildMissingIndex() {
    // The result tells whether this call has a lock to give back; both the error path and the
    // normal path unlock only then.
    const bool locked = table_->WriteLockTable();
    try {
        TIndexFile& file = table_->IndexFile();
        TDataFile& data = table_->DataFile();
        file.SetNoPrimaryIndex(true);
        changeKeysBuilt_ = false;
        const TIndexKeys& keys = ChangeKeys(kDeletedIndexSlot);
        std::vector<std::uint8_t> key(kKeyBufferSize, 0);
        std::int32_t live = 0;
        // Deleted records get a key too, and only the live count leaves them out: 5 physical
        // records with 2 deleted give 5 keys and a record count of 3.
        for (std::int32_t number = 1; number <= data.GetPhysicalRecordsUsed(); ++number) {
            TRecordHold record(data, number);
            if (record.Get() == nullptr) Raise(ec::kRecordBuffersCorrupt);
            if (!record->GetIsDeleted()) ++live;
            TIndexKeys::GetDeletedKeyValues(record->GetRecordBufferPtr(), key.data());
            TIndexKeysCursor cursor(keys);
            if (!AddIndexKey(file, cursor, key.data(), number))
                RaiseError(ec::kIndexBuffersCorrupt, tableName_);
        }
        file.SetActualRecordCount(live);
        file.UpdateHeaderStamp();
        table_->FlushBuffers(false, false, true);
    } catch (...) {
        if (locked) table_->WriteUnlockTable();
        throw;
    }
    if (locked) table_->WriteUnlockTable();
    // Reached only after the flush succeeded, so after a failure the table still counts its index
    // as missing.
    table_->ClearIndexMissing();
}

}  // namespace veldor::engine
