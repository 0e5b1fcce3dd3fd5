// TVELDORTable: index selection, key search and ranges.
#include "engine/components/veldor_table.h"

#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/index_file.h"

namespace veldor::engine {

namespace {

// The index whose fields are exactly `numbers` (case-insensitivity ignored
// unless `caseInsensitive` decides between two).
bool IndexForFields(TDataCursor& cursor, const std::vector<std::uint16_t>& numbers, std::string& name) {
    TIndexFile& file = cursor.GetTable()->IndexFile();
    // The caller turns this false into an error naming the requested fields.
    if (!file.GetIsOpen()) return false;
    for (std::uint8_t slot = file.GetNoPrimaryIndex() ? 1 : 0; slot <= file.GetIndexCount(); ++slot) {
        const TIndexDefinition index = file.GetIndexDefinition(slot);
        // Only the leading fields have to match, so an index may have more. A request for field 2
        // accepts an index on 2, 5 but not one on 5, 2. An empty request matches nothing.
        if (index.GetFieldCount() < numbers.size() || numbers.empty()) continue;
        bool same = true;
        for (std::size_t i = 0; i < numbers.size() && same; ++i) same = index.GetField(i) == numbers[i];
        if (!same) continue;
        // The lowest matching slot wins, so the primary index is preferred, and a longer index in
        // an earlier slot comes before an exact one in a later slot.
        name = index.GetName();
        return true;
    }
    return false;
}

}  // namespace

void TVELDORTable::SetIndexName(const std::string& name) {
    // Switching comes first: if it raises, the stored name and field list stay as they were.
    if (GetActive()) SwitchToIndex(name, {});
    indexName_ = name;
    indexFieldNames_.clear();
}

void TVELDORTable::SetIndexFieldNames(const std::string& names) {
    if (GetActive()) SwitchToIndex({}, names);
    indexFieldNames_ = names;
    // An index is chosen either by name or by fields, so setting one clears the other.
    indexName_.clear();
}

void TVELDORTable::SelectIndex() {
    if (!indexName_.empty() || !indexFieldNames_.empty()) SwitchToIndex(indexName_, indexFieldNames_);
    else ReadIndexFields();
}

// The range goes; the buffers change size with the bookmark.
void TVELDORTable::SwitchToIndex(const std::string& name, const std::string& fieldNames) {
    if (GetActive()) CheckBrowseMode();
    std::string indexName = name;
    if (!fieldNames.empty()) {
        // A field list takes precedence over the name. It is resolved before the cursor is
        // touched, so an unknown list leaves the range and the index unchanged.
        const std::vector<std::uint16_t> numbers = FieldNumbers(fieldNames);
        if (!IndexForFields(*cursor_, numbers, indexName))
            throw platform::EDatabaseError("No index for fields '" + fieldNames + "'");
    }
    cursor_->ResetRange();
    cursor_->SetIndexName(indexName);
    // Has to follow SetIndexName, since it adapts the dataset to the index the cursor is now on.
    SwitchedIndex();
    // Outside browse state there are no shown records to fetch again; InternalOpen positions the
    // cursor itself.
    if (State() == platform::dsBrowse) Resync();
}

void TVELDORTable::SetKey() {
    SetKeyBuffer(kiLookup, true);
}

void TVELDORTable::EditKey() {
    SetKeyBuffer(kiLookup, false);
}

bool TVELDORTable::SearchKey(bool nearest) {
    CheckBrowseMode();
    TKeyBuffer& key = KeyBuffer(kiLookup);
    // The field count limits the comparison to the key fields that were given.
    const bool found = cursor_->Find(false, key.record.data(), static_cast<std::uint16_t>(key.fieldCount),
                                     nearest, 0, nullptr);
    // A failed exact search goes back to the active record, so the dataset does not move. A
    // nearest search moves even without an exact match and still returns false.
    if (!found && !nearest) {
        ReturnToActive();
        return false;
    }
    CursorMoved();
    return found;
}

bool TVELDORTable::GotoKey() {
    return SearchKey(false);
}

void TVELDORTable::GotoNearest() {
    SearchKey(true);
}

bool TVELDORTable::FindKey(const std::vector<platform::TVariant>& values) {
    // SearchKey checks again, but the state must be settled before the key buffer is filled.
    CheckBrowseMode();
    SetKeyFields(kiLookup, values);
    return GotoKey();
}

void TVELDORTable::FindNearest(const std::vector<platform::TVariant>& values) {
    CheckBrowseMode();
    SetKeyFields(kiLookup, values);
    GotoNearest();
}

// These four only prepare the bounds; the records shown change when ApplyRange runs.
void TVELDORTable::SetRangeStart() { SetKeyBuffer(kiRangeStart, true); }
void TVELDORTable::SetRangeEnd() { SetKeyBuffer(kiRangeEnd, true); }
void TVELDORTable::EditRangeStart() { SetKeyBuffer(kiRangeStart, false); }
void TVELDORTable::EditRangeEnd() { SetKeyBuffer(kiRangeEnd, false); }

// A buffer's field count is the number of fields given (0: all).
void TVELDORTable::ApplyRange() {
    CheckBrowseMode();
    // The position is left alone when SetCursorRange returns false.
    if (SetCursorRange()) First();
}

void TVELDORTable::CancelRange() {
    CheckBrowseMode();
    // The range has to go before First, which would otherwise stop at the start of the old range.
    ResetCursorRange();
    First();
}

void TVELDORTable::SetRange(const std::vector<platform::TVariant>& start,
                            const std::vector<platform::TVariant>& end) {
    CheckBrowseMode();
    // Both bounds are filled before ApplyRange, so the new range takes effect in one step.
    SetKeyFields(kiRangeStart, start);
    SetKeyFields(kiRangeEnd, end);
    ApplyRange();
}

// Moves to the record another table on the same table shows.
void TVELDORTable::GotoCurrent(TVELDORTable& other) {
    CheckBrowseMode();
    other.CheckBrowseMode();
    // Tables are compared by name, ignoring letter case, and the other one needs a cursor to take
    // the position from.
    if (!platform::SameText(GetTableName(), other.GetTableName()) || other.Handle() == nullptr)
        throw platform::EDatabaseError("Table '" + other.GetTableName() + "' is not the same table");
    // The result passes through Check first, so the dataset follows the cursor only after a
    // successful move.
    Check(cursor_->SetToRecordBuffer(*other.Handle()));
    CursorMoved();
}

}  // namespace veldor::engine
