// TDataCursor: creating a table, the whole-table operations (empty,
// delete, rename, backups) and what every maintenance operation shares:
// its preconditions and its progress and data-lost reports.
#include "engine/cursor/data_cursor.h"

#include "engine/cursor/session_password.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/file_names.h"

#include <algorithm>
#include <cmath>

namespace veldor::engine {

namespace {

// Creates, empties, deletes, renames and backs up whole tables, and supplies the checks and
// reports that rebuilds use. The operations start with CheckMaintenance, whose argument says
// whether the cursor must be open, to work through table_, or closed, to work through directory_
// by table name. Directory calls return a negative number on failure, which is negated and raised
// as the error code. The answer from ReportDataLost decides whether a rebuild goes on.
constexpr double kPercent = 100.0;

}  // namespace

// Maintenance needs sole use of a table that may be written.
void TDataCursor::CheckMaintenance(bool mustBeOpen) const {
    if (!mustBeOpen) CheckClosed();
    if (mustBeOpen && !isOpen_) Raise(ec::kNotInitialized);
    if (!exclusive_) Raise(ec::kMustBeExclusive);
    if (readOnly_) Raise(ec::kAccessDenied);
}

void TDataCursor::ReportProgress(const TCursorCallback<TProgressCallback>& callback,
                                 std::int32_t current, std::int32_t total) const {
    if (!callback.function) return;
    // The product is a double, so large counts do not overflow. 2 of 3 gives 67, 12 of 10 gives
    // 120 and is cut to 100, and a total of 0 counts as 100.
    const double percent = total > 0 ? std::round(current * kPercent / total) : kPercent;
    callback.function(callback.context, current,
                      static_cast<std::uint16_t>(std::min(percent, kPercent)));
}

// False when the callback says to stop. Without a callback nothing is
// lost unasked: the loss stops the work with an error naming the index or
// field that would lose data.
bool TDataCursor::ReportDataLost(TDataLossCause cause, const std::string& info, bool& stopAsking) {
    // Once set, the flag accepts every later loss without a call, so the caller must keep one flag
    // for the whole rebuild, not one per record.
    if (stopAsking) return true;
    if (!dataLost_.function) {
        if (cause == dlKeyViolation) RaiseError(ec::kDuplicateKey, tableName_, "", info);
        RaiseError(ec::kInvalidFieldDefinition, tableName_, info);
    }
    // A callback that leaves its answer alone lets the work go on.
    bool continueRestructure = true;
    dataLost_.function(dataLost_.context, cause, info, continueRestructure, stopAsking);
    return continueRestructure;
}

void TDataCursor::CreateTable(TTableStructure& structure, bool overwrite) {
    CheckMaintenance(false);
    // Held until return, so creating, updating and closing the table all run with the password in
    // the session.
    TSessionPassword password(directory_->GetSession(), TrimName(structure.password),
                              structure.encrypted);
    // Only missing numbers are filled in before the check; after it, all fields are renumbered by
    // position. Fields numbered 3, 0, 7 are checked as 3, 2, 7 and stored as 1, 2, 3.
    for (std::size_t i = 0; i < structure.fields.size(); ++i)
        if (structure.fields[i].GetNumber() == 0)
            structure.fields[i].SetNumber(static_cast<std::uint16_t>(i + 1));
    VerifyStructureInformation(structure);
    if (directory_->DataTableExists(tableName_, inMemory_) && !overwrite)
        Raise(ec::kTableExists);
    TTableDefinition definition;
    definition.data.languageId = static_cast<std::int16_t>(structure.languageId);
    definition.data.sortId = structure.sortId;
    for (std::size_t i = 0; i < structure.fields.size(); ++i)
        structure.fields[i].SetNumber(static_cast<std::uint16_t>(i + 1));
    definition.data.fields = structure.fields;
    definition.data.blobBlockSize = structure.blobBlockSize;
    definition.data.description = structure.description;
    definition.data.password = TrimName(structure.password);
    definition.data.encrypted = structure.encrypted;
    definition.data.userMajorVersion = structure.userMajorVersion;
    definition.data.userMinorVersion = structure.userMinorVersion;
    definition.indexes = structure.indexes;
    // Entry 0 is the primary index. One without fields means none, and is reset so nothing else
    // set in it reaches the table.
    if (!definition.indexes.empty() && definition.indexes[0].GetFieldCount() == 0)
        definition.indexes[0] = TIndexDefinition();
    TDataTable* table = nullptr;
    const std::int32_t result =
        directory_->CreateDataTable(tableName_, definition, isTemporary_, inMemory_, table);
    if (result < 0) Raise(static_cast<std::uint16_t>(-result));
    if (structure.lastRecordId > 0)
        table->UpdateDataHeader(definition.data.password, structure.description,
                                structure.lastRecordId, structure.userMajorVersion,
                                structure.userMinorVersion);
    // The directory hands the new table back open. It is closed here, so the cursor itself stays
    // closed and a caller that wants the table opens it afterwards.
    const std::int32_t closed = directory_->CloseDataTable(table, false);
    if (closed < 0) Raise(static_cast<std::uint16_t>(-closed));
}

void TDataCursor::EmptyTable() {
    CheckMaintenance(true);
    table_->EmptyTable();
    RefreshRangeAndFilters();
    SetToBegin();
}

void TDataCursor::DeleteTable() {
    CheckMaintenance(false);
    const std::int32_t result = directory_->DeleteDataTable(tableName_, inMemory_);
    if (result < 0) Raise(static_cast<std::uint16_t>(-result));
}

void TDataCursor::RenameTable(const std::string& newName) {
    CheckMaintenance(false);
    const std::int32_t result = directory_->RenameDataTable(tableName_, newName, false, inMemory_);
    if (result < 0) Raise(static_cast<std::uint16_t>(-result));
}

void TDataCursor::BackupTable() {
    CheckMaintenance(false);
    // The same name with the backup flag set turns the rename into a backup.
    const std::int32_t result = directory_->RenameDataTable(tableName_, tableName_, true, inMemory_);
    if (result < 0) Raise(static_cast<std::uint16_t>(-result));
}

void TDataCursor::BackupIndex() {
    CheckMaintenance(true);
    table_->BackupIndex();
}

void TDataCursor::RestoreIndex(bool keep, bool noBackup) {
    CheckMaintenance(true);
    table_->RestoreIndex(keep, noBackup);
    // Keys marked as built before the index file was replaced no longer count as built.
    changeKeysBuilt_ = false;
}

}  // namespace veldor::engine
