// TDataCursor: rebuilding a table into a new one - the copy of records
// with their BLOBs and record IDs shared by restructure, optimize and copy,
// and the optimize and copy operations themselves.
#include "engine/cursor/data_cursor.h"

#include "engine/cursor/table_replace.h"
#include "engine/expr/exp_convert.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/field_types.h"
#include "engine/storage/file_names.h"
#include "engine/storage/hidden_fields.h"
#include "engine/storage/record.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace veldor::engine {

namespace {

// Rebuilds a table by creating a new one from the current structure and copying the live records
// across. CurrentStructure describes the source, CreateRebuildTable makes and opens the target,
// and CopyRecordInto moves each record field by field before AppendCopied stores it. Optimize
// reads in index order into a temporary table, which FinishRebuild then puts in the old one's
// place; copy reads in physical order under a read lock straight into the destination. A false
// result from the record copy means the data-lost callback asked to stop, and the caller then
// discards the new table.
constexpr std::size_t kConvertBufferSize = 512;

// Sorts an append error into the cause shown to the data-lost callback. AppendCopied also uses it
// to choose the name it reports: the index for a key violation, the field for everything else.
TDataLossCause CauseOf(std::uint16_t code) {
    if (code == ec::kDuplicateKey) return dlKeyViolation;
    if (code == ec::kBelowMinimum || code == ec::kAboveMaximum || code == ec::kValueRequired)
        return dlValidityCheckFail;
    return dlUnknown;
}

// The directory temporary tables are built in, closed again at the end.
class TTemporaryDirectory {
public:
    TTemporaryDirectory(TDataDirectory& home, bool inMemory) : session_(home.GetSession()) {
        // An in-memory table is rebuilt in the memory directory and a disk table in the session's
        // private directory. Each open is paired with the close in the destructor.
        directory_ = inMemory ? session_.OpenDataDirectory(kMemoryDirectoryName, "")
                              : session_.OpenDataDirectory("", session_.GetPrivateDirectory());
    }
    ~TTemporaryDirectory() { session_.CloseDataDirectory(directory_); }
    TTemporaryDirectory(const TTemporaryDirectory&) = delete;
    TTemporaryDirectory& operator=(const TTemporaryDirectory&) = delete;
    TDataDirectory& Get() const { return *directory_; }

private:
    TDataSession& session_;
    TDataDirectory* directory_;
};

// Deletes the temporary table unless the rebuild hands it on.
class TTemporaryTable {
public:
    // Only reserves a name; the table itself is made by CreateRebuildTable. This object must be
    // declared after its TTemporaryDirectory, so that it is destroyed first and can still delete
    // through the open directory.
    TTemporaryTable(TDataDirectory& directory, bool inMemory)
        : directory_(directory), inMemory_(inMemory),
          name_(directory.GetTempDataTableName(inMemory)) {}
    ~TTemporaryTable() {
        // The cursor holds the table open exclusively, so it has to go before the delete.
        cursor.reset();
        if (!kept_) directory_.DeleteDataTable(name_, inMemory_);
    }
    TTemporaryTable(const TTemporaryTable&) = delete;
    TTemporaryTable& operator=(const TTemporaryTable&) = delete;
    const std::string& Name() const { return name_; }
    void Kept() { kept_ = true; }
    std::unique_ptr<TDataCursor> cursor;

private:
    TDataDirectory& directory_;
    bool inMemory_;
    std::string name_;
    bool kept_ = false;
};

// Holds the table read lock of a copy's source for the whole copy.
class TSourceReadLock {
public:
    explicit TSourceReadLock(TDataTable& table) : table_(table) { table_.ReadLockTable(); }
    ~TSourceReadLock() {
        // An exception leaving a destructor would end the program, so an engine error from the
        // unlock stops here.
        try {
            table_.ReadUnlockTable();
        } catch (const EVELDOREngineError&) {
            // The lock goes with the file handle at close at the latest.
        }
    }
    TSourceReadLock(const TSourceReadLock&) = delete;
    TSourceReadLock& operator=(const TSourceReadLock&) = delete;

private:
    TDataTable& table_;
};

}  // namespace

TTableStructure TDataCursor::CurrentStructure() {
    TTableStructure structure;
    TDataFile& data = table_->DataFile();
    TIndexFile& index = table_->IndexFile();
    structure.languageId = GetLanguageID();
    structure.sortId = GetSortID();
    structure.userMajorVersion = GetUserMajorVersion();
    structure.userMinorVersion = GetUserMinorVersion();
    structure.encrypted = data.GetEncrypted();
    structure.password = data.GetPassword();
    structure.description = data.GetDescription();
    structure.blobBlockSize = data.GetBlobBlockSize();
    structure.lastRecordId = data.GetLastRecordID();
    for (std::uint16_t position = 1; position <= GetPhysicalFieldCount(); ++position)
        structure.fields.push_back(GetPhysicalFieldDefinitionByPos(position));
    // Entry 0 is always the primary index, with an empty definition when the table has none.
    // Secondary indexes therefore keep their slot numbers as positions, which DropHiddenFields and
    // CreateTable rely on.
    structure.indexes.push_back(index.GetNoPrimaryIndex() ? TIndexDefinition()
                                                          : index.GetIndexDefinition(0));
    for (std::uint8_t slot = 1; slot <= index.GetIndexCount(); ++slot)
        structure.indexes.push_back(index.GetIndexDefinition(slot));
    return structure;
}

// The structure is taken by value because CreateTable renumbers its fields, and the caller's copy
// must not change. On return the table exists and is open, and deleting it on failure becomes the
// caller's job.
std::unique_ptr<TDataCursor> TDataCursor::CreateRebuildTable(TDataDirectory& directory,
                                                             const std::string& name,
                                                             TTableStructure structure) {
    auto cursor = std::make_unique<TDataCursor>(&directory);
    cursor->SetTableName(name);
    cursor->SetInMemory(directory.IsMemory());
    // CreateTable goes through CheckMaintenance, which refuses a cursor that is not exclusive.
    cursor->SetExclusive(true);
    cursor->CreateTable(structure, true);
    try {
        cursor->OpenCursor();
    } catch (...) {
        // The table was made but cannot be opened, so it is removed before the error goes on. An
        // error from CreateTable itself comes before this block and deletes nothing.
        cursor.reset();
        directory.DeleteDataTable(name, directory.IsMemory());
        throw;
    }
    // Record IDs are carried over whether or not a field shows them.
    cursor->suppressAutoIncValues_ = true;
    cursor->InternalSetIndexPos(kNoIndex);
    return cursor;
}

// True means the value was copied or there was nothing to lose; false means a value would be lost,
// and the caller reports it. The target record must already be initialised, since a blank source
// leaves its field untouched.
bool TDataCursor::CopyFieldValue(const TFieldDefinition& from, const TFieldDefinition& to,
                                 std::uint8_t* source, TDataCursor& target,
                                 std::uint8_t* record) {
    if (to.IsAutoIncrement()) return true;  // the record ID carries it
    bool blank = false;
    if (from.GetType() == fldBlob || to.GetType() == fldBlob) {
        if (from.GetType() != to.GetType()) {
            InternalGetField(from, source, blank, nullptr);
            // A BLOB cannot be converted to or from another type, so only a blank value passes
            // without loss.
            return blank;
        }
        const std::uint16_t in = from.GetNumber();
        const std::uint16_t out = to.GetNumber();
        InternalGetField(from, source, blank, nullptr);
        if (blank) return true;
        Check(OpenBlob(in, source, true, bomRead));
        std::int32_t size = 0;
        Check(GetBlobSize(in, source, true, size));
        // An empty BLOB leaves the target field as InitRecord made it.
        if (size <= 0) return true;
        std::vector<std::uint8_t> content(static_cast<std::size_t>(size));
        std::int32_t read = 0;
        Check(GetBlob(in, source, true, read, size, content.data(), 0));
        // The BLOB is written against the target's record buffer before that record is appended.
        // The handles opened on both sides stay open until AppendCopied frees them.
        Check(target.OpenBlob(out, record, true, bomWrite));
        Check(target.PutBlob(out, record, true, read, content.data(), 0));
        return true;
    }
    std::array<std::uint8_t, kConvertBufferSize> value{};
    InternalGetField(from, source, blank, value.data());
    if (blank) return true;
    // Size and decimals count as well as type, so a field that only changed its length is
    // converted too. The conversion works in place, so the buffer must hold both the old and the
    // new form.
    if (from.GetType() != to.GetType() || from.GetStorageSize() != to.GetStorageSize() ||
        from.GetStorageDecimals() != to.GetStorageDecimals()) {
        if (!ConvertExpression(from.GetType(), from.GetStorageSize(), from.GetStorageDecimals(),
                               to.GetType(), to.GetStorageSize(), to.GetStorageDecimals(),
                               value.data()))
            return false;
    }
    target.InternalPutField(to, record, false, value.data());
    return true;
}

// sources has one entry per target field, giving the source position from 1, or 0 for a field
// without a source. With sources 2, 0, 1, target field 1 takes source field 2, field 2 keeps its
// initial value and field 3 takes source field 1; a source field 4 would be reported as deleted.
bool TDataCursor::CopyRecordInto(TDataCursor& target, std::uint8_t* source,
                                 const std::vector<std::uint16_t>& sources, bool& stopAsking) {
    std::vector<std::uint8_t> record(target.GetRecordSize(), 0);
    target.InitRecord(record.data());
    for (std::uint16_t position = 1; position <= GetPhysicalFieldCount(); ++position) {
        if (std::find(sources.begin(), sources.end(), position) != sources.end()) continue;
        const std::string name = GetPhysicalFieldDefinitionByPos(position).GetName();
        // The SQL engine's own fields hold no data of the user's.
        if (IsHiddenFieldName(name)) continue;
        if (!ReportDataLost(dlFieldDeletion, name, stopAsking)) return false;
    }
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (sources[i] == 0) continue;
        const TFieldDefinition& from = GetPhysicalFieldDefinitionByPos(sources[i]);
        const TFieldDefinition& to =
            target.GetPhysicalFieldDefinitionByPos(static_cast<std::uint16_t>(i + 1));
        if (CopyFieldValue(from, to, source, target, record.data())) continue;
        // When the callback accepts the loss, the field keeps its initial value and the rest of
        // the record is still copied.
        if (!ReportDataLost(dlFieldConversion, to.GetName(), stopAsking)) return false;
    }
    // The ID is carried over explicitly because CopyFieldValue skips autoincrement fields.
    PutRecordID(GetRecordID(source), record.data());
    return AppendCopied(target, record.data(), stopAsking);
}

// A carried ID that is not positive or already taken gets a fresh one, so
// no two records of the result share an ID.
bool TDataCursor::AppendCopied(TDataCursor& target, std::uint8_t* record, bool& stopAsking) {
    const std::int32_t id = GetRecordID(record);
    if (id <= 0 || target.RecordIDInUse(id)) PutRecordID(target.NextUnusedRecordID(), record);
    try {
        target.AppendRecord(record, false);
    } catch (const EVELDOREngineError& error) {
        // BLOBs are freed on both cursors whether or not the append worked, so none stays open
        // into the next record.
        target.FreeAllBlobs();
        FreeAllBlobs();
        // Without a callback the original error goes on, with its own code, rather than the
        // general one ReportDataLost would raise.
        if (!dataLost_.function) throw;
        const TDataLossCause cause = CauseOf(error.Code());
        const std::string info = cause == dlKeyViolation ? GetErrorContext(kContextIndex)
                                                         : GetErrorContext(kContextField);
        // An accepted loss leaves the whole record out and returns true, so true does not prove
        // that the record was stored.
        return ReportDataLost(cause, info, stopAsking);
    }
    target.FreeAllBlobs();
    FreeAllBlobs();
    return true;
}

// The old table goes (or becomes the backup) and the rebuilt one takes its
// name; on disk the files are swapped so that a failure leaves the old table.
void TDataCursor::FinishRebuild(TDataDirectory& temporary, const std::string& built,
                                bool noBackup) {
    if (inMemory_) {
        const std::int32_t aside = noBackup
                                       ? directory_->DeleteDataTable(tableName_, true)
                                       : directory_->RenameDataTable(tableName_, tableName_, true, true);
        if (aside < 0) Raise(static_cast<std::uint16_t>(-aside));
        const std::int32_t moved = temporary.RenameDataTable(built, tableName_, false, true);
        if (moved < 0) Raise(static_cast<std::uint16_t>(-moved));
        return;
    }
    // Both paths are built without an extension, so one call can stand for all the files of a
    // table.
    const std::string table =
        directory_->GetLocalPath() + ExtractFileRoot(directory_->TableKey(tableName_, false));
    ReplaceTableFiles(temporary.GetLocalPath() + ExtractFileRoot(built), table, !noBackup);
}

// Needs a closed cursor, opens it for the work and closes it again on every way out. The index
// named sets the order in which records are written to the new table.
void TDataCursor::OptimizeTable(const std::string& indexName, bool noBackup) {
    CheckMaintenance(false);
    OpenCursor();
    try {
        SetIndexName(indexName);
        TTemporaryDirectory directory(*directory_, inMemory_);
        TTemporaryTable temporary(directory.Get(), inMemory_);
        temporary.cursor = CreateRebuildTable(directory.Get(), temporary.Name(), CurrentStructure());
        std::vector<std::uint16_t> sources(GetPhysicalFieldCount());
        for (std::size_t i = 0; i < sources.size(); ++i) sources[i] = static_cast<std::uint16_t>(i + 1);
        // Live records are counted in physical order first, both as the total for progress and as
        // a check on the index walk below.
        std::int32_t live = 0;
        TDataFile& data = table_->DataFile();
        for (std::int32_t number = 1; number <= data.GetPhysicalRecordsUsed(); ++number) {
            TRecordHold record(data, number);
            if (record.Get() == nullptr) Raise(ec::kRecordBuffersCorrupt);
            if (!record->GetIsDeleted()) ++live;
        }
        std::vector<std::uint8_t> record(recordSize_, 0);
        std::int32_t copied = 0;
        bool stopAsking = false;
        SetToBegin();
        // Any nonzero result ends the loop, an error as well as the end of the table; the count
        // check after it catches a walk that ended early.
        while (GetNextRecord(record.data()) == 0) {
            if (!CopyRecordInto(*temporary.cursor, record.data(), sources, stopAsking)) {
                temporary.cursor.reset();
                CloseCursor(true);
                return;  // stopped: the old table stays as it was
            }
            // copied counts records visited, including those left out with the callback's consent,
            // so an accepted loss does not fail the check below. With 10 live records and an index
            // that reaches 9, copied is 9 and the optimize fails.
            ReportProgress(optimizeProgress_, ++copied, live);
        }
        // Records the index does not reach would be lost with the old table.
        if (copied != live) RaiseError(ec::kIndexBuffersCorrupt, tableName_, "", indexName);
        // This must come before the cursor closes, because data refers to the file of the table
        // still open here.
        temporary.cursor->GetTable()->UpdateDataHeader(
            data.GetPassword(), data.GetDescription(), data.GetLastRecordID(),
            GetUserMajorVersion(), GetUserMinorVersion());
        // Both tables are closed before the swap, since their files are about to be replaced.
        temporary.cursor->CloseCursor(true);
        CloseCursor(true);
        FinishRebuild(directory.Get(), temporary.Name(), noBackup);
        // Set only once the swap has succeeded; if it throws, the destructor still deletes the
        // temporary table.
        temporary.Kept();
    } catch (...) {
        CloseCursor(true);
        throw;
    }
}

// The SQL engine's hidden fields come last; a copy ends before them, and an
// index over one of them goes with them.
void TDataCursor::DropHiddenFields(TTableStructure& structure) {
    auto& fields = structure.fields;
    std::vector<std::uint16_t> hidden;
    // Stops at the first visible field from the end, so the remaining fields keep their positions.
    // With fields 4 and 5 of 5 hidden, 1 to 3 stay, and an index over fields 2 and 5 is dropped.
    while (!fields.empty() && IsHiddenFieldName(fields.back().GetName())) {
        hidden.push_back(fields.back().GetNumber());
        fields.pop_back();
    }
    if (hidden.empty()) return;
    const auto dropped = [&](const TIndexDefinition& index) {
        for (std::size_t i = 0; i < index.GetFieldCount() && i < kMaxKeyFields; ++i)
            if (std::find(hidden.begin(), hidden.end(), index.GetField(i)) != hidden.end())
                return true;
        return false;
    };
    auto& indexes = structure.indexes;
    // The primary index is blanked rather than erased, as erasing it would move the first
    // secondary index into its place.
    if (!indexes.empty() && dropped(indexes.front())) indexes.front() = TIndexDefinition();
    if (indexes.size() > 1)
        indexes.erase(std::remove_if(indexes.begin() + 1, indexes.end(), dropped), indexes.end());
}

// Needs only an open cursor, not an exclusive or writable one, because the source is just read. A
// name without an extension gets one, so orders becomes orders.DAT.
void TDataCursor::CopyTable(const std::string& destination, bool withIndexes) {
    if (!isOpen_) Raise(ec::kNotInitialized);
    std::string name = TrimName(destination);
    if (ExtractFileExt(name).empty()) name += ".DAT";
    TDataSession& session = directory_->GetSession();
    TDataDirectory* target = directory_;
    const bool elsewhere = !inMemory_ && ContainsDirectory(name);
    // A directory opened here must be closed on both ways out below; the cursor's own directory is
    // not this function's to close.
    if (elsewhere) target = session.OpenDataDirectory("", ExtractFilePath(name));
    try {
        CopyInto(*target, ExtractFileName(name), withIndexes);
    } catch (...) {
        if (elsewhere) session.CloseDataDirectory(target);
        throw;
    }
    if (elsewhere) session.CloseDataDirectory(target);
}

// A copy that does not complete (an error, an exception from a callback,
// or a data-lost answer to stop) deletes the destination it made: no half
// table is left to pass for a copy. A destination that could not be made
// (one open elsewhere) is not touched.
void TDataCursor::CopyInto(TDataDirectory& target, const std::string& name, bool withIndexes) {
    TTableStructure structure = CurrentStructure();
    DropHiddenFields(structure);
    // One empty definition means no primary index and no secondary ones.
    if (!withIndexes) structure.indexes.assign(1, TIndexDefinition());
    std::unique_ptr<TDataCursor> copy = CreateRebuildTable(target, name, structure);
    bool completed = false;
    try {
        // The field count is taken after the hidden fields were dropped, so they get no source
        // entry, and CopyRecordInto passes over them without reporting a loss.
        completed = CopyRecords(*copy, structure.fields.size());
        // Closing sits inside the try, so a copy that fails while closing is deleted too.
        if (completed) copy->CloseCursor(true);
    } catch (...) {
        FreeAllBlobs();
        copy.reset();
        // The result is ignored here so that the first error is the one reported; after a plain
        // stop, below, a failed delete is raised.
        target.DeleteDataTable(name, target.IsMemory());
        throw;
    }
    if (completed) return;
    copy.reset();
    const std::int32_t deleted = target.DeleteDataTable(name, target.IsMemory());
    if (deleted < 0) Raise(static_cast<std::uint16_t>(-deleted));
}

// False when the data-lost callback stopped the copy.
bool TDataCursor::CopyRecords(TDataCursor& copy, std::size_t fieldCount) {
    std::vector<std::uint16_t> sources(fieldCount);
    for (std::size_t i = 0; i < sources.size(); ++i) sources[i] = static_cast<std::uint16_t>(i + 1);
    TDataFile& data = table_->DataFile();
    // Taken before the record count is read, so the count and the records are read under the same
    // lock.
    TSourceReadLock lock(*table_);
    const std::int32_t used = data.GetPhysicalRecordsUsed();
    std::vector<std::uint8_t> record(recordSize_, 0);
    bool stopAsking = false;
    for (std::int32_t number = 1; number <= used; ++number) {
        {
            TRecordHold stored(data, number);
            if (stored.Get() == nullptr) Raise(ec::kRecordBuffersCorrupt);
            if (stored->GetIsDeleted()) continue;
            std::memcpy(record.data(), stored->GetRecordBufferPtr(), stored->GetRecordSize());
        }
        // Calculated fields are worked out in the copied buffer, before CopyRecordInto reads them.
        if (GetHasCalculatedFields()) CalculateExpressionFields(record.data());
        if (!CopyRecordInto(copy, record.data(), sources, stopAsking)) return false;
        // Progress follows physical numbers, so deleted records show as jumps: with 10 used and
        // record 4 deleted, 30 percent is followed by 50.
        ReportProgress(copyProgress_, number, used);
    }
    copy.GetTable()->UpdateDataHeader(data.GetPassword(), data.GetDescription(),
                                      data.GetLastRecordID(), GetUserMajorVersion(),
                                      GetUserMinorVersion());
    return true;
}

}  // namespace veldor::engine
