// TDataTable: the table's files - open, close, create, delete, rename and
// index backups.
#include "engine/storage/data_table.h"

#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/field_types.h"
#include "engine/storage/file_list.h"
#include "engine/storage/file_names.h"
#include "engine/storage/native_errors.h"
#include "platform/files/file_system.h"

#include <array>
#include <utility>

namespace veldor::engine {

namespace {

// Both lists run in the order data, index, BLOB, the same order as the handler array in
// RenameTable, which picks a file's extension by that file's position.
constexpr std::array<const char*, 3> kTableExtensions = {".DAT", ".IDX", ".BLB"};
constexpr std::array<const char*, 3> kBackupExtensions = {".DBK", ".IBK", ".BBK"};

// Releases a data file's table write lock on every path.
class TTableWriteByte {
public:
    explicit TTableWriteByte(TDataFile& file) : file_(file) {}
    ~TTableWriteByte() {
        // Only a lock that Take really got is released, so a failed Take, or none at all, leaves
        // the data file's lock alone.
        if (held_) file_.WriteUnlock();
    }
    // A copy would unlock the same file a second time, so copying is ruled out.
    TTableWriteByte(const TTableWriteByte&) = delete;
    TTableWriteByte& operator=(const TTableWriteByte&) = delete;
    bool Take() { return held_ = file_.WriteLock(); }

private:
    TDataFile& file_;
    bool held_ = false;
};

bool HasDirectory(const std::string& name) {
    return name.find('/') != std::string::npos;
}

}  // namespace

// An in-memory table is known by its bare name. For a disk table nothing is put between path and
// name, so GetLocalPath has to end with its separator.
std::string TDataTable::BaseName() const {
    if (inMemory_) return tableName_;
    return directory_->GetLocalPath() + tableName_;
}

std::string TDataTable::DataFileName() const {
    return BaseName();
}

std::string TDataTable::IndexFileName() const {
    return EnsureFileExt(BaseName(), ".IDX");
}

std::string TDataTable::BlobFileName() const {
    return EnsureFileExt(BaseName(), ".BLB");
}

// Handlers that already exist are kept, so each later open, rename or delete works through the
// same three objects, and only their settings are assigned anew.
void TDataTable::MakeFiles() {
    if (!dataFile_) dataFile_ = std::make_unique<TDataFile>(this);
    if (!indexFile_) indexFile_ = std::make_unique<TIndexFile>(this);
    if (!blobFile_) blobFile_ = std::make_unique<TBlobFile>(this);
}

void TDataTable::AssignTableParameters() {
    MakeFiles();
    const bool forceFlush = GetSession().ForceBufferFlush;
    const std::array<std::pair<TFileHandler*, std::string>, 3> files = {
        std::pair<TFileHandler*, std::string>{dataFile_.get(), DataFileName()},
        {indexFile_.get(), IndexFileName()},
        {blobFile_.get(), BlobFileName()}};
    // The three handlers get identical modes, so a table cannot be, say, exclusive in its data
    // file and shared in its index. This runs before the files are opened, created, deleted or
    // renamed, because those calls work on the names set here.
    for (const auto& [file, name] : files) {
        file->SetFileName(name);
        file->SetExclusive(exclusive_);
        file->SetReadOnly(readOnly_);
        file->SetInMemory(inMemory_);
        file->SetTemporary(isTemporary_);
        file->SetSequentialScan(isSequentialScan_);
        file->SetForceBufferFlush(forceFlush);
    }
}

void TDataTable::OpenTable() {
    useCount_ = 1;
    if (isOpen_) return;
    AssignTableParameters();
    try {
        OpenFiles();
    } catch (...) {
        // A failure at the second or third file must not leave the earlier ones open, so all are
        // closed and the use count goes back to zero before the error travels on.
        CloseFiles();
        useCount_ = 0;
        throw;
    }
    isOpen_ = true;
    // One read-only file is enough to make the whole table read-only, since a change to a record
    // may have to reach all three files.
    fileIsReadOnly_ = dataFile_->GetFileIsReadOnly() || indexFile_->GetFileIsReadOnly() ||
                      (HasBlobFile() && blobFile_->GetFileIsReadOnly());
    if (fileIsReadOnly_) readOnly_ = true;
    ResetLockState();
}

// The data file opens first because the rest depends on it: its header says whether there is a
// BLOB file at all, and with what block size and encryption.
void TDataTable::OpenFiles() {
    dataFile_->SetOpeningForRepair(openingForRepair_);
    indexFile_->SetHeaderChecks(!openingForRepair_);
    blobFile_->SetOpeningForRepair(openingForRepair_);
    dataFile_->OpenFile();
    OpenOrRecreateIndex();
    if (dataFile_->GetBlobFieldCount() == 0 && !(openingForRepair_ && HasBlobDefinitions()))
        return;
    // Block size and encryption are handed over before the BLOB file is opened.
    blobFile_->SetBlockSize(dataFile_->GetBlobBlockSize());
    blobFile_->SetEncrypted(dataFile_->GetEncrypted());
    blobFile_->OpenFile();
}

// An index that opens ends the matter. A missing one (kInvalidPath) is rebuilt if the table may be
// written. On a read-only table it is tolerated when indexOptional_ is set, which leaves the index
// file closed; that is why other methods ask GetIsOpen first. Any other error is passed on.
void TDataTable::OpenOrRecreateIndex() {
    try {
        indexFile_->OpenFile();
        return;
    } catch (const EVELDOREngineError& error) {
        // A table that may not be written cannot rebuild its indexes.
        const bool readOnly = readOnly_ || dataFile_->GetFileIsReadOnly();
        if (error.Code() == ec::kInvalidPath && readOnly && indexOptional_) return;
        if (error.Code() != ec::kInvalidPath || readOnly) throw;
    }
    RecreateMissingIndex();
}

// The index file is made under the table write lock, in a file of its own
// reserved with an exclusive create, and moved into place by a rename that
// never replaces a file: of two processes opening the table at once only
// one makes it, the other opens what the first made, and nobody ever sees
// a half-written index file.
void TDataTable::RecreateMissingIndex() {
    TTableWriteByte lock(*dataFile_);
    // An exclusive or in-memory table skips the lock. Otherwise the lock is held until this method
    // returns, so the open below is covered too.
    if (!exclusive_ && !inMemory_ && !lock.Take()) Raise(ec::kLockFailure);
    // Looked up again now that the lock is held: another process may have made the index between
    // the failed open and this point.
    if (!indexFile_->Exists()) {
        if (inMemory_)
            WriteEmptyIndex(IndexFileName());
        else
            PlaceEmptyIndex();
        // Set only by the table object that made the empty index, not by one that found it already
        // there; CloseTable clears it.
        indexMissing_ = true;
    }
    indexFile_->OpenFile();
}

// A separate TIndexFile does the writing, so indexFile_ stays closed until the finished file can
// be opened. The header is written after SetNoPrimaryIndex, with force, so that the flag is in the
// file before it is closed.
void TDataTable::WriteEmptyIndex(const std::string& name) {
    TIndexFile empty(this);
    empty.SetInMemory(inMemory_);
    empty.SetFileName(name);
    empty.CreateFile();
    empty.SetNoPrimaryIndex(true);
    empty.WriteHeader(true);
    empty.CloseFile();
}

void TDataTable::PlaceEmptyIndex() {
    // The reserved file lies in the table's own directory, so the rename does not have to cross
    // file systems.
    const std::string reserved = GetTempFileName(directory_->GetLocalPath(), ".TMP", false);
    TFileHandler mover;
    mover.SetFileName(reserved);
    try {
        WriteEmptyIndex(reserved);
        mover.RenameFile(IndexFileName());
    } catch (const EVELDOREngineError&) {
        mover.DeleteFile();
        // Another process placed it first: that one is opened.
        if (!indexFile_->Exists()) throw;
    }
}

void TDataTable::CloseFiles() {
    if (blobFile_) blobFile_->CloseFile();
    if (indexFile_) indexFile_->CloseFile();
    if (dataFile_) dataFile_->CloseFile();
}

// Once PerformChangeDetection has set headerShapeChanged_ it raises on every call; a fresh open or
// create starts again without it.
void TDataTable::ResetLockState() {
    readIndexByte_ = readBlobByte_ = userReadIndexByte_ = userReadBlobByte_ = 0;
    headerShapeChanged_ = false;
}

void TDataTable::CloseTable(bool discardTemporary) {
    if (!isOpen_) return;
    DecUseCount();
    // While other users remain or a transaction is running, the table stays open and only the use
    // count has changed.
    if (transactionInProgress_ || useCount_ > 0) return;
    try {
        // A transaction lock can still be held here although no transaction is in progress. It is
        // rolled back before the flush below, not after.
        if (transactionLocked_) RollbackTransaction();
        if (exclusive_ && !readOnly_) {
            // A temporary table about to be discarded has its buffers dropped instead of written.
            if (isTemporary_ && discardTemporary)
                FreeBuffers(false, false);
            else
                FlushBuffers(true, false, false);
        }
    } catch (...) {
        // Locks and files are given up even when the rollback or flush fails, so the object ends
        // up closed and can be opened again; the caller still gets the error.
        ReleaseAllLocks();
        CloseFiles();
        isOpen_ = indexMissing_ = changedInProcess_ = false;
        throw;
    }
    ReleaseAllLocks();
    CloseFiles();
    isOpen_ = indexMissing_ = changedInProcess_ = false;
}

void TDataTable::CreateTable(const TTableDefinition& definition) {
    // Checked before any file or the use count is touched, so this refusal needs no cleanup.
    if (definition.indexes.size() > kMaxTableIndexes) Raise(ec::kIndexLimits);
    useCount_ = 1;
    AssignTableParameters();
    try {
        CreateFiles(definition);
    } catch (...) {
        DeleteCreatedFiles();
        useCount_ = 0;
        throw;
    }
    isOpen_ = true;
    ResetLockState();
}

void TDataTable::CreateFiles(const TTableDefinition& definition) {
    // Created first, since the BLOB steps below read the field count, block size and encryption
    // back from it.
    dataFile_->CreateDataFile(definition.data);
    indexFile_->CreateFile();
    for (std::size_t i = 0; i < definition.indexes.size(); ++i) {
        // Position decides the kind: of three definitions, the first becomes the primary index and
        // the other two secondary ones.
        if (i == 0)
            indexFile_->AddPrimaryIndex(definition.indexes[i]);
        else
            indexFile_->AddSecondaryIndex(definition.indexes[i]);
    }
    if (definition.indexes.empty()) indexFile_->SetNoPrimaryIndex(true);
    if (dataFile_->GetBlobFieldCount() == 0) return;
    blobFile_->SetBlockSize(dataFile_->GetBlobBlockSize());
    blobFile_->SetEncrypted(dataFile_->GetEncrypted());
    blobFile_->CreateFile();
}

// After a failed create: every file this call made (or emptied) goes, so no
// half-made table is left behind to be opened later.
void TDataTable::DeleteCreatedFiles() {
    std::array<TFileHandler*, 3> files = {blobFile_.get(), indexFile_.get(), dataFile_.get()};
    for (TFileHandler* file : files) {
        // An open handler marks a file this call got as far as creating; those it never reached
        // are skipped.
        if (!file->GetIsOpen()) continue;
        file->CloseFile();
        try {
            file->DeleteFile();
        } catch (const EVELDOREngineError&) {
            // The create's own error is the one to report.
        }
    }
}

void TDataTable::DeleteTable() {
    AssignTableParameters();
    dataFile_->DeleteFile();
    if (indexFile_->Exists()) indexFile_->DeleteFile();
    if (blobFile_->Exists()) blobFile_->DeleteFile();
}

void TDataTable::EmptyTable() {
    ClearHeaders();
    // With rereadHeaders false, the headers just cleared are not read back from the files.
    FreeBuffers(false, false);
}

void TDataTable::ClearHeaders() {
    dataFile_->ClearHeader();
    indexFile_->ClearHeader();
    if (HasBlobFile()) blobFile_->ClearHeader();
}

void TDataTable::ClearIndexHeader() {
    indexFile_->ClearHeader();
}

void TDataTable::CheckHeaders() {
    dataFile_->CheckHeader();
    if (indexFile_->GetIsOpen()) indexFile_->CheckHeader();
    if (HasBlobFile()) blobFile_->CheckHeader();
}

void TDataTable::RepairHeaders(const RepairLog& log, bool verifyOnly) {
    dataFile_->RepairHeader(log, verifyOnly);
    if (indexFile_->GetIsOpen()) indexFile_->RepairHeader(log, verifyOnly);
    if (HasBlobFile()) blobFile_->RepairHeader(log, verifyOnly);
}

// A damaged BLOB field count in the data header must not keep a repair from
// the BLOB file: the definitions decide.
bool TDataTable::HasBlobDefinitions() const {
    // Field positions count from 1, so the last one equals the field count and the loop includes
    // it.
    for (std::uint16_t position = 1; position <= dataFile_->GetFieldCount(); ++position)
        if (dataFile_->GetFieldDefinitionByPos(position).GetType() == fldBlob) return true;
    return false;
}

void TDataTable::UpdateDataHeader(const std::string& password, const std::string& description,
                                  std::int32_t lastRecordId, std::uint16_t userMajor,
                                  std::uint16_t userMinor) {
    dataFile_->UpdateHeader(password, description, lastRecordId, userMajor, userMinor);
}

// Every target name is checked before anything moves, and a failure part
// way renames back what was done, so a table never ends up split across
// two names (which would make its next open drop every index).
void TDataTable::RenameTable(const std::string& newName, bool asBackup) {
    AssignTableParameters();
    const std::string trimmed = TrimName(newName);
    // A new name containing a slash is taken as a full path; a plain one stays in the table's
    // directory.
    const std::string base =
        HasDirectory(trimmed) || inMemory_ ? trimmed : directory_->GetLocalPath() + trimmed;
    const auto& extensions = asBackup ? kBackupExtensions : kTableExtensions;
    const std::array<TFileHandler*, 3> files = {dataFile_.get(), indexFile_.get(),
                                                blobFile_.get()};
    // The data file must exist, while a missing index or BLOB file is simply left out of the
    // moves.
    if (!dataFile_->Exists()) RaiseError(ec::kInvalidPath, dataFile_->GetFileName());
    std::vector<std::pair<std::string, std::string>> moves;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!files[i]->Exists()) continue;
        const std::string target = EnsureFileExt(base, extensions[i]);
        // An earlier backup on disk makes way for the new one. In every other case an existing
        // target raises kTableExists.
        if (asBackup && !inMemory_ && FileNameExists(target, false)) {
            TFileHandler old;
            old.SetFileName(target);
            old.DeleteFile();
        }
        if (FileNameExists(target, inMemory_)) RaiseError(ec::kTableExists, target);
        moves.emplace_back(files[i]->GetFileName(), target);
    }
    std::vector<std::pair<std::string, std::string>> done;
    try {
        for (const auto& [from, to] : moves) {
            TFileHandler mover;
            mover.SetInMemory(inMemory_);
            mover.SetFileName(from);
            mover.RenameFile(to);
            // Noted only after the rename succeeded, so going back never touches a file that did
            // not move. If the BLOB rename fails, done holds data and index, and the index goes
            // back first.
            done.emplace_back(from, to);
        }
    } catch (...) {
        RenameFileBack(done);
        throw;
    }
    AssignTableParameters();
}

void TDataTable::RenameFileBack(const std::vector<std::pair<std::string, std::string>>& done) {
    for (auto move = done.rbegin(); move != done.rend(); ++move) {
        try {
            TFileHandler mover;
            mover.SetInMemory(inMemory_);
            mover.SetFileName(move->second);
            mover.RenameFile(move->first);
        } catch (const EVELDOREngineError&) {
            // The rename's own error is reported; the others go on back.
        }
    }
}

void TDataTable::BackupIndex() {
    // Cached pages have to reach the file before it is copied. FlushBuffers writes nothing for a
    // read-only table or inside a transaction, so the copy then holds just what the file already
    // had.
    FlushBuffers(false, false, false);
    indexFile_->CopyFile(EnsureFileExt(BaseName(), ".IBK"));
}

void TDataTable::RestoreIndex(bool keepCurrent, bool deleteBackup) {
    const std::string backup = EnsureFileExt(BaseName(), ".IBK");
    if (!keepCurrent) {
        indexFile_->CopyFromFile(backup);
        // The cached pages and header still describe the replaced index, so they are dropped and
        // read again.
        indexFile_->FreePageBuffers(true);
        indexFile_->ReadHeader();
    }
    // Independent of the restore: with keepCurrent set as well, the call just discards the backup.
    if (deleteBackup && FileNameExists(backup, false)) {
        TFileHandler old;
        old.SetFileName(backup);
        old.DeleteFile();
    }
}

}  // namespace veldor::engine
