// TDataCursor: options, opening and closing.
#include "engine/cursor/data_cursor.h"

#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/file_names.h"
#include "engine/storage/physical_file.h"

#include <algorithm>

namespace veldor::engine {

// The directory is kept as a plain pointer and used again when closing, so it must outlive an open
// cursor.
TDataCursor::TDataCursor(TDataDirectory* directory)
    : directory_(directory),
      navigation_(TakeRecordsBitmap()),
      range_(TakeRecordsBitmap()),
      live_(TakeRecordsBitmap()),
      liveKnown_(TakeRecordsBitmap()) {}

TDataCursor::~TDataCursor() {
    try {
        CloseCursor(true);
    } catch (const EVELDOREngineError&) {
        // A destructor cannot report; the table is forgotten all the same.
    }
}

void TDataCursor::Raise(std::uint16_t code, const std::string& field) const {
    RaiseError(code, tableName_, field);
}

void TDataCursor::CheckClosed() const {
    if (isOpen_) Raise(ec::kTableInUse);
}

void TDataCursor::SetTableName(const std::string& name) {
    CheckClosed();
    std::string value = name.substr(0, kMaxTableNameLength);
    const std::size_t slash = value.find_last_of('/');
    const std::size_t dot = value.find_last_of('.');
    // A dot counts as an extension only after the last slash: "sales" becomes "sales.DAT" and
    // "a.b/sales" becomes "a.b/sales.DAT", while "sales.old" is kept.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) value += ".DAT";
    tableName_ = value;
}

// In these setters CheckClosed raises before the assignment is reached, so a refused change leaves
// the option as it was.
void TDataCursor::SetExclusive(bool value) { CheckClosed(), exclusive_ = value; }
void TDataCursor::SetOverrideExclusive(bool value) { CheckClosed(), overrideExclusive_ = value; }
void TDataCursor::SetReadOnly(bool value) { CheckClosed(), readOnly_ = value; }
void TDataCursor::SetInMemory(bool value) { CheckClosed(), inMemory_ = value; }
void TDataCursor::SetIsTemporary(bool value) { CheckClosed(), isTemporary_ = value; }
void TDataCursor::SetIsSequentialScan(bool value) { CheckClosed(), isSequentialScan_ = value; }
void TDataCursor::SetIsSourceTable(bool value) { CheckClosed(), isSourceTable_ = value; }

void TDataCursor::SetIndexOptional(bool value) { CheckClosed(), indexOptional_ = value; }

void TDataCursor::SetSuppressAutoIncValues(bool value) {
    // The flag starts false and CloseSteps clears it, so suppression is turned on after opening a
    // table that has such a field; turning it off is accepted in either state.
    if (value && !hasAutoIncField_) Raise(ec::kInvalidField);
    suppressAutoIncValues_ = value;
}

void TDataCursor::SetIsOpen(bool value) {
    if (value == isOpen_) return;
    value ? OpenCursor() : CloseCursor(true);
}

void TDataCursor::SetPasswordCallback(void* context, TPasswordCallback callback) {
    passwordContext_ = context;
    passwordCallback_ = std::move(callback);
}

// Asks again only while the application answers yes and actually changed
// the session's passwords: a callback that says yes without adding the
// right one would otherwise be asked for ever.
void TDataCursor::AskForPassword(const std::string& password) {
    TDataSession& session = directory_->GetSession();
    while (!session.CheckForPassword(password)) {
        const std::vector<std::string> before = session.GetPasswords();
        if (!passwordCallback_ || !passwordCallback_(passwordContext_) ||
            session.GetPasswords() == before)
            Raise(ec::kPasswordRequired);
    }
}

void TDataCursor::CheckHeadersWhenAlone() {
    // The check is made only by the table's sole user, and not while a repair or restructure is
    // under way.
    if (openingForRepair_ || restructuring_ || table_->GetUseCount() != 1) return;
    if (table_->GetTransactionInProgress() && table_->GetChangedInProcess()) return;
    table_->ReadLockTable();
    try {
        table_->CheckHeaders();
    } catch (...) {
        // The lock was taken on the table directly, so it is released here before the error
        // travels on to OpenCursor, which closes the table.
        table_->ReadUnlockTable();
        throw;
    }
    table_->ReadUnlockTable();
}

void TDataCursor::OpenCursor() {
    if (isOpen_) return;
    fields_.clear();
    TOpenTableRequest request;
    request.sourceTable = isSourceTable_;
    request.resultSet = isResultSet_;
    request.sequentialScan = isSequentialScan_;
    request.temporary = isTemporary_;
    request.inMemory = inMemory_;
    request.overrideExclusive = overrideExclusive_;
    request.exclusive = exclusive_;
    request.readOnly = readOnly_;
    request.indexOptional = indexOptional_;
    request.openingForRepair = openingForRepair_;
    TDataTable* table = nullptr;
    const std::int32_t result = directory_->OpenDataTable(tableName_, table, request);
    // A negative result is an error code with its sign turned: -10050 is raised as 10050. The
    // cursor is still closed at this point.
    if (result < 0) Raise(static_cast<std::uint16_t>(-result));
    table_ = table;
    tableReadOnly_ = table_->GetFileIsReadOnly() || table_->GetReadOnly();
    if (tableReadOnly_) readOnly_ = true;
    // Set before the remaining steps because CloseCursor returns at once on a closed cursor;
    // otherwise the handler below would not give the table back.
    isOpen_ = true;
    try {
        CheckHeadersWhenAlone();
        OpenSteps();
    } catch (...) {
        CloseCursor(true);
        throw;
    }
}

// The order matters: the password is settled before the rest of the setup, the field mapping comes
// before the record buffer, and the index is chosen before the range, filters and starting
// position that depend on it.
void TDataCursor::OpenSteps() {
    TDataFile& file = table_->DataFile();
    if (file.GetEncrypted()) AskForPassword(file.GetPassword());
    languageId_ = static_cast<std::uint16_t>(file.GetLanguageID());
    sortId_ = file.GetSortID();
    SynchLastUpdateStamps();
    ResetFieldMapping();
    // CloseSteps sets recordSize_ to 0, so the buffer can be sized only after the mapping has been
    // rebuilt.
    currentRecord_.assign(recordSize_, 0);
    hasCurrentRecord_ = false;
    logicalPosition_ = 1;
    rangeStart_ = 1;
    // The range first spans the whole index count, so 250 records give 1 to 250; with no open
    // index file the end is 0 and the range is empty.
    rangeEnd_ = table_->IndexFile().GetIsOpen() ? table_->IndexFile().GetActualRecordCount() : 0;
    rangeActive_ = false;
    // All-zero and all-0xFF keys are the widest byte bounds, so neither end excludes anything
    // until a range is set.
    rangeLowKey_.assign(kKeyBufferSize, 0);
    rangeHighKey_.assign(kKeyBufferSize, 0xFF);
    bitmapNavigation_ = false;
    filteredCount_ = 0;
    atBeginning_ = atEnd_ = false;
    // A repair gets the mapping and buffers but no index, filters or starting record, since the
    // index it opens may be unusable.
    if (openingForRepair_) return;
    // Must come before the index is selected below. A read-only table is left without the rebuild.
    if (table_->GetIndexMissing() && !tableReadOnly_) RebuildMissingIndex();
    // Source tables of queries read in physical order; others follow the
    // primary index when the table has one.
    InternalSetIndexPos(isSourceTable_ ? kNoIndex : 0);
    UpdateRange();
    UpdateAllFilters();
    RebuildFilterBitmap();
    SetToBegin();
}

// Returns the per-table state to its closed values while table_ is still set; open BLOBs go first,
// before the record buffer and field definitions they belong to are cleared.
void TDataCursor::CloseSteps() {
    FreeAllBlobs();
    filters_.clear();
    bitmapNavigation_ = false;
    navigation_->SetNumOfBits(0);
    range_->SetNumOfBits(0);
    ForgetLiveRecords();
    rangeActive_ = false;
    rangeLowKey_.clear();
    rangeHighKey_.clear();
    keys_.reset();
    keyFields_.clear();
    page_.reset();
    indexName_.clear();
    indexPos_ = kNoIndex;
    keySize_ = 0;
    currentRecord_.clear();
    hasCurrentRecord_ = false;
    logicalPosition_ = rangeStart_ = rangeEnd_ = filteredCount_ = 0;
    physicalRecord_ = 0;
    atBeginning_ = atEnd_ = false;
    hasValidityChecks_ = hasDefaults_ = hasCalculatedFields_ = hasAutoIncField_ = false;
    fields_.clear();
    languageId_ = sortId_ = 0;
    fieldCount_ = 0;
    recordSize_ = 0;
}

void TDataCursor::CloseCursor(bool release) {
    if (!isOpen_) return;
    std::int32_t result = 0;
    try {
        CloseSteps();
        ReadUnlockTable();
    } catch (...) {
        // The table goes back to the directory even when the cleanup fails, and the cleanup's own
        // exception is the one the caller sees.
        result = directory_->CloseDataTable(table_, release);
        table_ = nullptr;
        isOpen_ = false;
        throw;
    }
    result = directory_->CloseDataTable(table_, release);
    table_ = nullptr;
    // Callbacks last for one opening, so the application sets the password callback again before
    // it reopens an encrypted table.
    passwordCallback_ = nullptr;
    ClearChangeCallbacks();
    passwordContext_ = nullptr;
    isOpen_ = false;
    // Raised last, when the cursor already counts as closed, so a failed close is reported once
    // and a second CloseCursor does nothing.
    if (result < 0) Raise(static_cast<std::uint16_t>(-result));
}

bool TDataCursor::StrictChangeDetection() const {
    // A closed cursor has no session settings to ask through its table and answers false.
    return table_ != nullptr && table_->GetSession().StrictChangeDetection;
}

std::uint32_t TDataCursor::ReadAheadCount(std::uint32_t recordsPerRead, int direction) {
    return GetNumReadAheadRecords(recordsPerRead, direction);
}

}  // namespace veldor::engine
