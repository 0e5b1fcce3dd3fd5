// TVELDORDataSet: opening and closing, record reads, positions and bookmarks.
#include "engine/components/veldor_dataset.h"

#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/little_endian.h"

#include <array>
#include <cstring>

namespace veldor::engine {

namespace {

constexpr char kNoHandle[] = "Error creating table handle.";
// The record-info block after the logical record: record number and flag.
constexpr std::size_t kInfoRecordNumber = 0;
constexpr std::size_t kInfoFlag = 4;
// Four bytes of record number and one flag byte; the bookmark starts right after them.
constexpr std::size_t kInfoSize = 5;

}  // namespace

TVELDORDataSet::~TVELDORDataSet() {
    try {
        Close();
    } catch (...) {
        // A destructor cannot report; the cursor goes with the dataset.
    }
}

void TVELDORDataSet::InternalOpen() {
    // The cursor comes first because sizes, field definitions and index fields are all read from
    // it. Index fields are marked on field objects, so CreateFields must have run before
    // ReadIndexFields.
    cursor_ = CreateHandle();
    if (!cursor_) throw platform::EDatabaseError(kNoHandle);
    try {
        recordSize_ = cursor_->GetRecordSize();
        bookmarkSize_ = cursor_->GetBookmarkSize();
        BuildFieldDefs();
        CreateFields();
        for (std::size_t i = 0; i < FieldCount(); ++i) {
            platform::TField& field = Fields(i);
            // Calculated fields have no definition in the table.
            if (field.Calculated()) continue;
            const TFieldDefinition& definition = cursor_->GetFieldDefinition(FieldNumber(field));
            // The engine supplies these values; being read-only also keeps CopyFieldValues from
            // copying them into a new record.
            if (definition.IsAutoIncrement()) field.SetReadOnly(true);
            if (autoDisplayLabels_ && !HandleIsResultSet() && !definition.GetDescription().empty())
                field.SetDisplayLabel(definition.GetDescription());
        }
        ReadIndexFields();
        // A bookmark of 20 bytes makes the buffer InfoOffset() + 25 bytes long: 5 for the info
        // block and 20 for the bookmark.
        SetRecordBufferSize(InfoOffset() + kInfoSize + bookmarkSize_);
        for (TKeyBuffer& key : keyBuffers_) key = TKeyBuffer{false, 0, std::vector<std::uint8_t>(recordSize_, 0)};
        cursor_->SetToBegin();
        CreateFilters();
    } catch (...) {
        // A failure in any step above closes the new cursor, so the dataset is not left half open.
        CloseHandle();
        throw;
    }
}

void TVELDORDataSet::InternalClose() {
    // Filters are dropped while the cursor they were created on still exists.
    DropFilters();
    lookupCursor_.reset();
    for (TKeyBuffer& key : keyBuffers_) key = TKeyBuffer{};
    indexFields_.clear();
    CloseHandle();
}

void TVELDORDataSet::CloseHandle() {
    // These pointers are cleared before the cursor goes, so none is left pointing at its filters.
    expressionFilter_ = callbackFilter_ = nullptr;
    lookupCursor_.reset();
    if (!cursor_) return;
    if (HandleIsResultSet()) {
        // A result set's cursor is not the dataset's to destroy: the pointer is given up without
        // closing or deleting it.
        static_cast<void>(cursor_.release());
        return;
    }
    // Moved to a local first, so cursor_ is already null if CloseCursor raises, and the object is
    // still deleted.
    std::unique_ptr<TDataCursor> cursor = std::move(cursor_);
    cursor->CloseCursor(true);
}

// The old cursor's filters go with it.
void TVELDORDataSet::ReplaceHandle() {
    // Fields and record size are kept from InternalOpen; only what depends on the index is read
    // again. SwitchedIndex must run before the filters are created, as it resets the key buffers
    // and resizes the records for the new cursor.
    CloseHandle();
    cursor_ = CreateHandle();
    if (!cursor_) throw platform::EDatabaseError(kNoHandle);
    SwitchedIndex();
    CreateFilters();
}

std::uint16_t TVELDORDataSet::FieldNumber(const platform::TField& field) const {
    return static_cast<std::uint16_t>(field.FieldNo());
}

// Keys of the current index: its fields and whether it ignores case.
void TVELDORDataSet::ReadIndexFields() {
    indexFields_.clear();
    indexCaseInsensitive_ = false;
    // Marks of the previous index are removed first, so they do not linger when the new order is
    // physical.
    for (std::size_t i = 0; i < FieldCount(); ++i) Fields(i).SetIsIndexField(false);
    // In physical order there is no index to describe, so the list stays empty.
    if (cursor_->IsPhysicalNavigation()) return;
    const TIndexDefinition index = cursor_->GetTable()->IndexFile().GetIndexDefinition(cursor_->GetIndexPos());
    indexCaseInsensitive_ = index.GetCaseInsensitive();
    // The outer loop follows the index, so indexFields_ is in key order, not field order: an index
    // on fields 3 and 1 gives field 3, then field 1.
    for (std::uint8_t i = 0; i < index.GetFieldCount(); ++i) {
        for (std::size_t f = 0; f < FieldCount(); ++f) {
            if (FieldNumber(Fields(f)) != index.GetField(i)) continue;
            Fields(f).SetIsIndexField(true);
            indexFields_.push_back(&Fields(f));
        }
    }
}

void TVELDORDataSet::SwitchedIndex() {
    // Range values entered for the old index mean nothing under the new one, so the four range
    // buffers are emptied.
    for (TKeyIndex index : {kiRangeStart, kiRangeEnd, kiCurRangeStart, kiCurRangeEnd}) {
        cursor_->ClearRecord(keyBuffers_[index].record.data());
        keyBuffers_[index].modified = false;
        keyBuffers_[index].fieldCount = 0;
    }
    // Bookmark length can differ between indexes, and each record buffer ends with a bookmark, so
    // the buffer size is computed again.
    bookmarkSize_ = cursor_->GetBookmarkSize();
    SetRecordBufferSize(InfoOffset() + kInfoSize + bookmarkSize_);
    // The lookup cursor is dropped, as it was set up before the switch.
    lookupCursor_.reset();
    ReadIndexFields();
}

platform::TGetResult TVELDORDataSet::GetRecord(std::uint8_t* buffer, platform::TGetMode mode,
                                               bool doCheck) {
    // Any mode other than current or next reads the prior record.
    const std::uint16_t code = mode == platform::gmCurrent ? cursor_->GetCurrentRecord(buffer, false)
                               : mode == platform::gmNext  ? cursor_->GetNextRecord(buffer)
                                                           : cursor_->GetPriorRecord(buffer);
    // Running off either end is a normal outcome and is reported without raising, even with
    // doCheck.
    if (code == ec::kBof) return platform::grBOF;
    if (code == ec::kEof) return platform::grEOF;
    if (code != ec::kSuccess) {
        if (doCheck) Check(code);
        return platform::grError;
    }
    // The position is stored with the record, so GetRecNo and InternalSetToRecord can work from
    // the buffer after the cursor has moved on.
    le::PutI32(buffer, InfoOffset() + kInfoRecordNumber, cursor_->GetRecordNumber());
    buffer[InfoOffset() + kInfoFlag] = bfCurrent;
    const std::vector<std::uint8_t> bookmark = cursor_->GetBookmark();
    // Copies no more than the space reserved for the bookmark at the end of the buffer.
    std::memcpy(buffer + InfoOffset() + kInfoSize, bookmark.data(),
                std::min<std::size_t>(bookmark.size(), bookmarkSize_));
    CalculateFields(buffer);
    return platform::grOK;
}

void TVELDORDataSet::InternalFirst() {
    cursor_->SetToBegin();
}

void TVELDORDataSet::InternalLast() {
    cursor_->SetToEnd();
}

void TVELDORDataSet::InternalRefresh() {
    cursor_->Refresh();
}

void TVELDORDataSet::InternalSetToRecord(const std::uint8_t* buffer) {
    cursor_->SetToBookmark(buffer + InfoOffset() + kInfoSize, false, false);
}

platform::TBookmark TVELDORDataSet::GetBookmarkData(const std::uint8_t* buffer) {
    const std::uint8_t* bookmark = buffer + InfoOffset() + kInfoSize;
    return platform::TBookmark(bookmark, bookmark + bookmarkSize_);
}

void TVELDORDataSet::InternalGotoBookmark(const platform::TBookmark& bookmark) {
    // The length is compared first, so a bookmark of another size is refused before the cursor
    // reads its bytes.
    if (bookmark.size() != bookmarkSize_ || !cursor_->SetToBookmark(bookmark.data(), false, false))
        RaiseError(ec::kRecordNotFound, cursor_->GetTableName());
}

bool TVELDORDataSet::BookmarkValid(const platform::TBookmark& bookmark) {
    if (!cursor_ || bookmark.size() != bookmarkSize_) return false;
    // The only test is to go there, which moves the cursor; ReturnToActive follows before the
    // answer is given.
    const bool valid = cursor_->SetToBookmark(bookmark.data(), false, false);
    ReturnToActive();
    return valid;
}

int TVELDORDataSet::CompareBookmarks(const platform::TBookmark& a, const platform::TBookmark& b) {
    // An empty bookmark sorts before a filled one, and two empty ones are equal.
    if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? -1 : 1);
    // Bookmarks of the wrong length are not given to the cursor but compared by their raw content.
    if (a.size() != bookmarkSize_ || b.size() != bookmarkSize_) return a < b ? -1 : (b < a ? 1 : 0);
    return cursor_->CompareBookmarks(a.data(), b.data());
}

int TVELDORDataSet::GetRecordCount() {
    return cursor_->GetRecordCount();
}

int TVELDORDataSet::GetRecNo() {
    // A record being inserted has no number yet; without a record there is no buffer to read.
    if (State() == platform::dsInsert || !HasRecord()) return -1;
    return le::GetI32(ActiveBuffer(), InfoOffset() + kInfoRecordNumber);
}

void TVELDORDataSet::SetRecNoTo(int number) {
    cursor_->SetToRecordNumber(number);
}

void TVELDORDataSet::SetSuppressAutoIncValues(bool value) {
    if (cursor_) cursor_->SetSuppressAutoIncValues(value);
}

}  // namespace veldor::engine

namespace veldor::engine {

// With CopyOnAppend the new record starts as a copy of the one on view.
void TVELDORDataSet::InternalInitRecord(std::uint8_t* buffer) {
    std::vector<std::uint8_t> current;
    // The buffer still holds the record on view here; it must be saved before InitRecord
    // overwrites it.
    if (copyOnAppend_ && HasRecord()) current.assign(buffer, buffer + recordSize_);
    cursor_->InitRecord(buffer);
    if (!current.empty()) CopyFieldValues(current.data(), buffer);
    ClearCalcFields(buffer);
    // No position exists until the record is posted, so the block holds -1, the same answer
    // GetRecNo gives during an insert.
    le::PutI32(buffer, InfoOffset() + kInfoRecordNumber, -1);
    buffer[InfoOffset() + kInfoFlag] = bfInserted;
    // Comes last, so calculated fields see the copied values and start from a cleared area.
    if (autoCalcFields_) CalculateFields(buffer);
}

// The values of the dataset's writable data fields; BLOBs are not shared
// between records, and record IDs are the engine's to give.
void TVELDORDataSet::CopyFieldValues(const std::uint8_t* from, std::uint8_t* to) {
    // One buffer, large enough for the largest native value, serves each field in turn.
    std::array<std::uint8_t, platform::kMaxNativeSize> raw{};
    for (std::size_t i = 0; i < FieldCount(); ++i) {
        const platform::TField& field = Fields(i);
        if (field.Calculated() || field.IsBlob() || field.ReadOnly()) continue;
        bool blank = true;
        cursor_->GetField(FieldNumber(field), from, blank, raw.data());
        // A blank source is written as a null pointer, so the field is set blank and the bytes
        // left in raw from the previous field are not used.
        cursor_->PutField(FieldNumber(field), to, false, blank ? nullptr : raw.data());
    }
}

void TVELDORDataSet::ClearCalcFields(std::uint8_t* buffer) {
    // Calculated values lie directly after the recordSize_ bytes of the stored record, so only
    // that part is zeroed.
    if (CalcFieldsSize() > 0) std::memset(buffer + recordSize_, 0, CalcFieldsSize());
}

}  // namespace veldor::engine
