// TVELDORTable: opening the table, its settings, locks and the table
// properties that a closed table answers through a temporary cursor.
#include "engine/components/veldor_table.h"

#include "engine/components/veldor_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"

namespace veldor::engine {

namespace {
// The setters here store settings while the dataset is inactive, and NewCursor copies them onto a
// cursor. Opening takes an opened cursor from CreateHandle, after which InternalOpen selects the
// index, refreshes the index definitions and goes to the beginning. The property getters go
// through FromCursor, so they work with the table open or closed. The lock methods need an active
// dataset and act on the table behind its cursor.
constexpr char kNoTableName[] = "Table name is missing.";
}  // namespace

TVELDORTable::TVELDORTable() = default;

TVELDORTable::~TVELDORTable() {
    // Closing happens here, while the object is still a TVELDORTable; in a base class destructor,
    // virtual calls would no longer reach this class's overrides.
    try {
        Close();
    } catch (...) {
        // A destructor cannot report.
    }
}

const char* TVELDORTable::GetEngineVersion() const {
    return kComponentEngineVersion;
}

void TVELDORTable::SetExclusive(bool value) {
    // A cursor receives this setting only when NewCursor makes it, so a change on an active table
    // would not reach the open cursor. The same holds for the three setters below.
    CheckInactive();
    exclusive_ = value;
}

void TVELDORTable::SetReadOnly(bool value) {
    CheckInactive();
    readOnly_ = value;
}

void TVELDORTable::SetInMemory(bool value) {
    CheckInactive();
    inMemory_ = value;
}

void TVELDORTable::SetTableName(const std::string& name) {
    CheckInactive();
    tableName_ = name;
}

// Gives back a configured but unopened cursor. The database must be open by now; FromCursor and
// RunWithDatabase see to that for work on a closed table.
std::unique_ptr<TDataCursor> TVELDORTable::NewCursor(bool exclusive, bool sequential) {
    if (tableName_.empty()) throw platform::EDatabaseError(kNoTableName);
    TDataDirectory* directory = DirectoryHandle();
    if (directory == nullptr) throw platform::EDatabaseError("Cannot perform this operation on a closed database.");
    auto cursor = std::make_unique<TDataCursor>(directory);
    cursor->SetTableName(tableName_);
    cursor->SetExclusive(exclusive);
    cursor->SetReadOnly(readOnly_);
    cursor->SetInMemory(inMemory_);
    cursor->SetIsSequentialScan(sequential);
    // No caller opens the cursor before this method returns, so the callback is in place if
    // opening needs a password.
    cursor->SetPasswordCallback(&Database()->Session(), &TVELDORSession::PasswordCallback);
    return cursor;
}

// The component's ReadOnly follows the cursor's, which the table may force.
std::unique_ptr<TDataCursor> TVELDORTable::CreateHandle() {
    std::unique_ptr<TDataCursor> cursor = NewCursor(exclusive_, false);
    cursor->OpenCursor();
    readOnly_ = cursor->GetReadOnly();
    return cursor;
}

void TVELDORTable::InternalOpen() {
    // The base class goes first because the steps below need cursor_.
    TVELDORDBDataSet::InternalOpen();
    try {
        SelectIndex();
        // With storeDefs_ set, IndexDefs keeps what it holds instead of being read from the table.
        if (!storeDefs_) UpdateIndexDefs();
        // Comes after SelectIndex, since which record is first depends on the index.
        cursor_->SetToBegin();
    } catch (...) {
        // The base part is already open when a step above fails, so it is undone before the error
        // goes on to the caller.
        TVELDORDBDataSet::InternalClose();
        throw;
    }
}

// A temporary cursor on a closed table: the database opened around it.
std::unique_ptr<TDataCursor> TVELDORTable::GetTempCursor(bool exclusive) {
    // The caller decides on exclusive access; the component's own Exclusive setting plays no part
    // for a temporary cursor.
    std::unique_ptr<TDataCursor> cursor = NewCursor(exclusive, true);
    cursor->OpenCursor();
    return cursor;
}

// Like the getters below, this hands FromCursor a small function and gets its answer by value,
// because a temporary cursor is gone by the time the caller has the result. On a closed table each
// call opens and closes the table again.
std::string TVELDORTable::GetVersionNum() { return FromCursor([](TDataCursor& c) { return c.GetVersionNum(); }); }
std::uint16_t TVELDORTable::GetUserMajorVersion() { return FromCursor([](TDataCursor& c) { return c.GetUserMajorVersion(); }); }
std::uint16_t TVELDORTable::GetUserMinorVersion() { return FromCursor([](TDataCursor& c) { return c.GetUserMinorVersion(); }); }
std::uint16_t TVELDORTable::GetLanguageID() { return FromCursor([](TDataCursor& c) { return c.GetLanguageID(); }); }
std::uint16_t TVELDORTable::GetSortID() { return FromCursor([](TDataCursor& c) { return c.GetSortID(); }); }
bool TVELDORTable::GetEncrypted() { return FromCursor([](TDataCursor& c) { return c.GetEncrypted(); }); }
std::string TVELDORTable::GetPassword() { return FromCursor([](TDataCursor& c) { return c.GetPassword(); }); }
std::string TVELDORTable::GetDescription() { return FromCursor([](TDataCursor& c) { return c.GetDescription(); }); }
double TVELDORTable::GetLastUpdated() { return FromCursor([](TDataCursor& c) { return c.GetLastUpdated(); }); }
std::uint32_t TVELDORTable::GetBlobBlockSize() { return FromCursor([](TDataCursor& c) { return c.GetBlobBlockSize(); }); }
// The engine keeps this value as its last record ID; RestructureTable writes it back through
// lastRecordId.
std::int32_t TVELDORTable::GetLastAutoIncValue() { return FromCursor([](TDataCursor& c) { return c.GetLastRecordID(); }); }

std::int32_t TVELDORTable::GetPhysicalRecordCount() {
    return FromCursor([](TDataCursor& c) { return c.GetTable()->DataFile().GetPhysicalRecordsUsed(); });
}

bool TVELDORTable::Exists() {
    if (GetActive()) return true;
    try {
        // Opening a temporary cursor is the whole test. False therefore means that the attempt
        // raised EDatabaseError, which an empty table name does too; other exception types pass
        // through to the caller.
        return FromCursor([](TDataCursor&) { return true; });
    } catch (const platform::EDatabaseError&) {
        return false;
    }
}

bool TVELDORTable::LockTable(bool write) {
    CheckActive();
    TDataTable& table = *cursor_->GetTable();
    return write ? table.UserWriteLockTable() : table.UserReadLockTable();
}

void TVELDORTable::UnlockTable(bool write) {
    CheckActive();
    TDataTable& table = *cursor_->GetTable();
    // The flag must match the one given to LockTable, because read and write locks are released by
    // separate calls.
    write ? table.UserWriteUnlockTable() : table.UserReadUnlockTable();
}

bool TVELDORTable::LockSemaphore(std::int32_t number) {
    CheckActive();
    return cursor_->GetTable()->UserLockSemaphore(number);
}

void TVELDORTable::UnlockSemaphore(std::int32_t number) {
    CheckActive();
    cursor_->GetTable()->UserUnlockSemaphore(number);
}

bool TVELDORTable::TableIsLocked() {
    CheckActive();
    return cursor_->GetTable()->TableIsLocked();
}

bool TVELDORTable::RecordIsLocked() {
    CheckActive();
    // An empty dataset has no current record whose number could be asked about.
    if (IsEmpty()) return false;
    return cursor_->GetTable()->RecordIsLocked(cursor_->GetPhysicalRecordNumber());
}

}  // namespace veldor::engine
