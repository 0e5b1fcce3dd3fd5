// TDataCursor: the keys a record change maintains, unique-key checks and
// record IDs. Changes run under the table write lock, so the trees are
// walked through a key-ordering stand-in that never restarts.
#include "engine/cursor/data_cursor.h"

#include "engine/cursor/record_change.h"

#include "engine/storage/engine_error.h"
#include "engine/storage/index_keys_cursor.h"
#include "engine/storage/index_maintenance.h"
#include "engine/storage/record.h"

#include <array>

namespace veldor::engine {

// The slots whose keys follow the record's fields, the primary index first when there is one. The
// "Sys Deleted" slot is not added, so callers handle its key separately. A closed index file gives
// an empty list.
std::vector<std::uint8_t> TDataCursor::MaintainedSlots() const {
    std::vector<std::uint8_t> slots;
    TIndexFile& file = table_->IndexFile();
    if (!file.GetIsOpen()) return slots;
    if (!file.GetNoPrimaryIndex()) slots.push_back(kPrimaryIndexSlot);
    for (std::uint8_t slot = 1; slot <= file.GetIndexCount(); ++slot) slots.push_back(slot);
    return slots;
}

// Built again whenever the index header changed, as a restructure changes
// the definitions.
const TIndexKeys& TDataCursor::ChangeKeys(std::uint8_t slot) {
    TIndexFile& file = table_->IndexFile();
    const auto stamp = static_cast<std::uint32_t>(file.GetHeader().GetUpdateStamp());
    // Key layouts are built on first use, slot by slot, and dropped together when the stamp
    // differs. A reference returned earlier points into this vector's objects and dies with them,
    // so it must not be kept across a rebuild.
    if (!changeKeysBuilt_ || stamp != changeKeysStamp_) {
        changeKeys_.clear();
        changeKeys_.resize(kIndexSlotCount);
        changeKeysStamp_ = stamp;
        changeKeysBuilt_ = true;
    }
    std::unique_ptr<TIndexKeys>& keys = changeKeys_.at(slot);
    if (keys) return *keys;
    // The "Sys Deleted" layout is fixed and has no definition to read from the index header.
    if (slot == kDeletedIndexSlot) {
        keys = std::make_unique<TIndexKeys>(TIndexKeys::DeletedIndex());
        return *keys;
    }
    const TIndexDefinition definition = file.GetIndexDefinition(slot);
    std::vector<TFieldDefinition> fields;
    for (std::uint8_t i = 0; i < definition.GetFieldCount(); ++i) {
        const TFieldDefinition* field = table_->GetKeyField(definition.GetField(i));
        // A definition naming a field the table does not have cannot produce keys, so it is raised
        // as corruption instead of building a shorter key.
        if (field == nullptr) RaiseError(ec::kIndexBuffersCorrupt, tableName_, "", IndexName(slot));
        fields.push_back(*field);
    }
    keys = std::make_unique<TIndexKeys>(definition, slot, std::move(fields), languageId_, sortId_);
    return *keys;
}

std::string TDataCursor::IndexName(std::uint8_t slot) const {
    return table_->IndexFile().GetIndexDefinition(slot).GetName();
}

bool TDataCursor::CheckForKeyViolation(std::uint8_t slot, const std::uint8_t* key) {
    TIndexFile& file = table_->IndexFile();
    // An index that allows duplicates cannot be violated, so the search is skipped. The "Sys
    // Deleted" index is searched without asking, since RecordIDInUse relies on the answer.
    if (slot != kDeletedIndexSlot && !file.GetKeyUnique(slot)) return false;
    TIndexKeysCursor cursor(ChangeKeys(slot));
    bool found = false;
    // Nothing restarts under the write lock, so a failed search means a damaged index and not a
    // concurrent change. Whether the key exists comes back in `found`.
    if (!SearchIndexKeys(file, cursor, key, found))
        RaiseError(ec::kIndexBuffersCorrupt, tableName_, "", IndexName(slot));
    return found;
}

void TDataCursor::RaiseKeyViolationError(std::uint8_t slot) const {
    RaiseError(ec::kDuplicateKey, tableName_, "", IndexName(slot));
}

// A live record with this ID has the key (not deleted, ID) in "Sys Deleted".
bool TDataCursor::RecordIDInUse(std::int32_t id) {
    std::array<std::uint8_t, rco::kFirstField> image{};
    le::PutI32(image.data(), rco::kRecordId, id);
    std::array<std::uint8_t, kKeyBufferSize> key{};
    TIndexKeys::GetDeletedKeyValues(image.data(), key.data());
    return CheckForKeyViolation(kDeletedIndexSlot, key.data());
}

// The last ID + 1, starting again at 1 after the largest; after such a wrap
// the IDs still held by live records are skipped. Among (live records + 1)
// consecutive IDs one is free, which bounds the search.
std::int32_t TDataCursor::NextUnusedRecordID() {
    // Example: the last ID is the largest possible and the two live records hold 1 and 2. The
    // candidates are 1, 2 and 3, and 3 is returned on the third try. The result is not stored as
    // the last ID here; that is left to the caller.
    const std::int64_t live = table_->IndexFile().GetActualRecordCount();
    if (live >= INT32_MAX) Raise(ec::kFieldLimits);
    std::int32_t id = table_->DataFile().GetLastRecordID();
    for (std::int64_t tries = 0; tries <= live; ++tries) {
        id = id == INT32_MAX ? 1 : id + 1;
        if (!RecordIDInUse(id)) return id;
    }
    Raise(ec::kFieldLimits);
}

void ChangeInsertKey(TDataCursor& cursor, TRecordChange& change, const TIndexKeys& keys,
                      const TKeyBuffer& key, std::int32_t number) {
    TIndexFile& file = cursor.GetTable()->IndexFile();
    TIndexKeysCursor index(keys);
    if (!AddIndexKey(file, index, key.data(), number))
        RaiseError(ec::kIndexBuffersCorrupt, cursor.GetTableName());
    // The undo is registered after the key went in, so a failed insert leaves no removal behind.
    // The key is captured by value, but the file and the key layout by reference, so both must
    // outlive the change.
    change.OnUndo([&file, &keys, key] {
        TIndexKeysCursor undo(keys);
        RemoveIndexKey(file, undo, key.data());
    });
}

void ChangeReplaceKey(TDataCursor& cursor, TRecordChange& change, const TIndexKeys& keys,
                       const TKeyBuffer& oldKey, const TKeyBuffer& newKey, std::int32_t number) {
    TIndexFile& file = cursor.GetTable()->IndexFile();
    TIndexKeysCursor index(keys);
    if (!UpdateIndexKey(file, index, oldKey.data(), newKey.data(), number))
        RaiseError(ec::kIndexBuffersCorrupt, cursor.GetTableName());
    // The undo is the same update with old and new swapped; both keys are copied because callers
    // may pass temporaries, as ReplaceChangedKeys does with DeletedIndexKey.
    change.OnUndo([&file, &keys, oldKey, newKey, number] {
        TIndexKeysCursor undo(keys);
        UpdateIndexKey(file, undo, newKey.data(), oldKey.data(), number);
    });
}

// Builds the key from an image holding just the deleted flag and the ID, so no full record is
// needed. The flag is part of the key: the same ID gives different keys for a live and a deleted
// record.
TKeyBuffer DeletedIndexKey(bool deleted, std::int32_t id) {
    std::uint8_t image[rco::kFirstField] = {};
    image[rco::kDeleted] = deleted ? 1 : 0;
    le::PutI32(image, rco::kRecordId, id);
    TKeyBuffer key(kKeyBufferSize, 0);
    TIndexKeys::GetDeletedKeyValues(image, key.data());
    return key;
}

void ChangeRemoveKey(TDataCursor& cursor, TRecordChange& change, const TIndexKeys& keys,
                     const TKeyBuffer& key, std::int32_t number) {
    TIndexFile& file = cursor.GetTable()->IndexFile();
    TIndexKeysCursor index(keys);
    if (!RemoveIndexKey(file, index, key.data()))
        RaiseError(ec::kIndexBuffersCorrupt, cursor.GetTableName());
    // The record number plays no part in the removal; it is kept because putting the key back
    // needs it.
    change.OnUndo([&file, &keys, key, number] {
        TIndexKeysCursor undo(keys);
        AddIndexKey(file, undo, key.data(), number);
    });
}

}  // namespace veldor::engine
