/*
 * Ties a named directory to a session and controls when its engine handle is opened, borrowed and
 * closed. Open settles the session from sessionName_, clears name clashes, opens the session and
 * then either borrows the handle of a database with the same name or opens a directory of its own.
 * Close undoes this in reverse, datasets first. A borrowed handle is merely forgotten on closing,
 * while an own handle_ is closed through the engine session. Most property setters refuse to work
 * while the database is connected.
 */
#include "engine/components/veldor_database.h"

#include "engine/components/component_messages.h"
#include "engine/components/veldor_session.h"
#include "engine/components/veldor_session_list.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/file_names.h"

#include <algorithm>
#include <cctype>

namespace veldor::engine {

bool IsDirectoryName(const std::string& name) {
    return name.empty() || name.find_first_of(":\\") != std::string::npos;
}

namespace {

// A database made for an owner whose auto-named session exists joins it.
TVELDORSession* AutoSessionOf(const void* owner) {
    TVELDORSessionList& list = TVELDORSessionList::Instance();
    // A null owner never enters the loop, so databases without an owner do not match sessions
    // without one.
    for (std::size_t i = 0; owner != nullptr && i < list.Count(); ++i) {
        TVELDORSession* session = list.Sessions(i);
        if (session != nullptr && session->GetOwner() == owner && session->GetAutoSessionName())
            return session;
    }
    return nullptr;
}

}  // namespace

TVELDORDatabase::TVELDORDatabase(TVELDORSession* session, const void* owner) : owner_(owner) {
    TVELDORSessionList& list = TVELDORSessionList::Instance();
    // An explicit session wins; the owner's auto-named session comes next and the default session
    // last.
    TVELDORSession* autoSession = session == nullptr ? AutoSessionOf(owner) : nullptr;
    session_ = session != nullptr       ? session
               : autoSession != nullptr ? autoSession
                                        : &list.DefaultSession();
    sessionName_ = session_->GetSessionName();
    session_->AddDatabase(this);
    list.AddDatabase(this);
}

TVELDORDatabase::~TVELDORDatabase() {
    try {
        // Must come before the removals below, since Close still notifies the session and closes
        // the directory through it.
        Close();
    } catch (...) {
        // A destructor cannot report; the session frees what is left.
    }
    session_->RemoveDatabase(this);
    TVELDORSessionList::Instance().RemoveDatabase(this);
}

const char* TVELDORDatabase::GetEngineVersion() const {
    return kComponentEngineVersion;
}

void TVELDORDatabase::SetConnected(bool value) {
    value ? Open() : Close();
}

void TVELDORDatabase::CheckClosed() const {
    if (GetConnected()) RaiseDatabaseError(msg::kDatabaseOpen);
}

void TVELDORDatabase::CheckOpen() const {
    if (!GetConnected()) RaiseDatabaseError(msg::kDatabaseClosed);
}

void TVELDORDatabase::SetDirectory(const std::string& value) {
    CheckClosed();
    directory_ = value;
}

void TVELDORDatabase::SetSessionName(const std::string& value) {
    CheckClosed();
    sessionName_ = value;
}

void TVELDORDatabase::SetSessionNameByOwner(const std::string& name) {
    // While connected the name is left alone without an error, unlike SetSessionName, which
    // raises.
    if (!GetConnected()) sessionName_ = name;
}

void TVELDORDatabase::MoveToSession(TVELDORSession& session) {
    // Staying in the same session is allowed even when open; only a real move needs a closed
    // database.
    if (&session == session_) return;
    CheckClosed();
    session_->RemoveDatabase(this);
    session_ = &session;
    sessionName_ = session.GetSessionName();
    session_->AddDatabase(this);
}

void TVELDORDatabase::SetDatabaseName(const std::string& value) {
    CheckClosed();
    // Ordinary names start with a letter and hold no ":" or "\": "data1" passes, "1data" and
    // "c:\data" do not. Temporary databases may be named by a directory. The cast keeps isalpha
    // defined for negative char values.
    const bool valid =
        value.empty() || temporary_ ||
        (!IsDirectoryName(value) && std::isalpha(static_cast<unsigned char>(value[0])));
    if (!valid) RaiseDatabaseError(msg::kDatabaseNameInvalid, value);
    databaseName_ = value;
}

void TVELDORDatabase::SetHandleShared(bool value) {
    CheckClosed();
    handleShared_ = value;
}

void TVELDORDatabase::SetKeepConnection(bool value) {
    keepConnection_ = value;
    // Turning it off closes the database at once only if no reference is held.
    if (!value && GetConnected() && refCount_ == 0) Close();
}

void TVELDORDatabase::Release() {
    // Stops at zero, because Close resets the count and a Release may still follow it.
    if (refCount_ > 0) --refCount_;
}

TVELDORSession& TVELDORDatabase::FindOwnSession() const {
    return TVELDORSessionList::Instance().GetSessionByName(sessionName_);
}

// Another database of the session with the same name: an unused temporary
// one gives way, anything else is a clash.
void TVELDORDatabase::ValidateName(const std::string& name) {
    if (name.empty()) return;
    // A copy, so the loop does not depend on the session's own list while FreeTemporary runs.
    const std::vector<TVELDORDatabase*> databases = session_->Databases();
    for (TVELDORDatabase* other : databases) {
        if (other == this || !SameComponentName(other->GetDatabaseName(), name)) continue;
        // Two databases may carry the same name if both share their handles.
        if (handleShared_ && other->GetHandleShared()) continue;
        if (other->IsTemporary() && other->GetRefCount() == 0) {
            session_->FreeTemporary(other);
            continue;
        }
        RaiseDatabaseError(msg::kDatabaseNameExists, name);
    }
}

void TVELDORDatabase::Open() {
    if (GetConnected()) return;
    // Runs before the name check, so the handler can still set the name, directory or session.
    if (BeforeConnect) BeforeConnect(*this);
    if (databaseName_.empty() && !temporary_) RaiseDatabaseError(msg::kDatabaseNameMissing);
    // SetSessionName only stores the name; the session is looked up and joined here. The name
    // check must follow, as it searches the databases of the joined session.
    MoveToSession(FindOwnSession());
    ValidateName(databaseName_);
    session_->Open();
    // With no connected namesake to borrow from, a sharing database opens its own directory.
    if (handleShared_ && BorrowHandle()) {
        session_->NotifyDatabase(deOpen, *this);
        return;
    }
    OpenDirectory();
}

bool TVELDORDatabase::BorrowHandle() {
    for (TVELDORDatabase* other : session_->Databases()) {
        // Handle() also returns a borrowed handle, so a database that borrows can itself be the
        // source.
        if (other == this || !other->GetConnected() || other->Handle() == nullptr) continue;
        if (!SameComponentName(other->GetDatabaseName(), databaseName_)) continue;
        borrowedHandle_ = other->Handle();
        borrowed_ = true;
        return true;
    }
    return false;
}

std::string TVELDORDatabase::DirectoryToOpen() const {
    // A temporary database named by a directory opens that name; other databases use directory_.
    if (temporary_ && !databaseName_.empty() && IsDirectoryName(databaseName_))
        return databaseName_;
    return directory_;
}

// Opening a directory does not look at the disk: a missing one shows when a
// table is opened in it.
void TVELDORDatabase::OpenDirectory() {
    TSessionLock lock(*session_);
    const std::string path = DirectoryToOpen();
    const bool memory = SameFileName(TrimName(path), kMemoryDirectoryName);
    // The engine gets a name only when it is a real one: for "c:\data" or an empty name it gets
    // "", and the path alone tells the directory.
    const std::string engineName = memory                           ? kMemoryDirectoryName
                                   : IsDirectoryName(databaseName_) ? ""
                                                                    : databaseName_;
    handle_ = session_->Handle()->OpenDataDirectory(engineName, path);
    session_->NotifyDatabase(deOpen, *this);
}

void TVELDORDatabase::Close() {
    if (!GetConnected()) return;
    // The notification and the closing of datasets come first, while Handle() still returns the
    // directory.
    session_->NotifyDatabase(deClose, *this);
    CloseDataSets();
    refCount_ = 0;
    // The directory belongs to someone else, so it is only let go, not closed in the engine.
    if (borrowed_) {
        borrowed_ = false;
        borrowedHandle_ = nullptr;
        return;
    }
    TSessionLock lock(*session_);
    TDataDirectory* directory = handle_;
    // Cleared before the engine call, so the database counts as closed even if an error is raised
    // below.
    handle_ = nullptr;
    TDataSession* engineSession = session_->EngineSession();
    if (engineSession == nullptr) return;
    const std::int32_t result = engineSession->CloseDataDirectory(directory);
    // A negative result is an error code with its sign turned: -5 raises code 5.
    if (result < 0) RaiseError(static_cast<std::uint16_t>(-result));
}

TDataDirectory* TVELDORDatabase::Handle() const {
    return borrowed_ ? borrowedHandle_ : handle_;
}

void TVELDORDatabase::SetHandle(TDataDirectory* directory) {
    // Whatever was open goes first, so passing nullptr simply closes. A directory of another
    // session is refused after that, leaving the database closed.
    Close();
    if (directory == nullptr) return;
    if (&directory->GetSession() != session_->EngineSession())
        RaiseDatabaseError(msg::kHandleOfOtherSession);
    borrowedHandle_ = directory;
    // Held as borrowed, so Close will not close the caller's directory.
    borrowed_ = true;
}

void TVELDORDatabase::StartTransaction() {
    CheckOpen();
    // The transaction state lives in the engine directory, so databases sharing one handle also
    // share its transaction.
    if (Handle()->GetInTransaction()) RaiseDatabaseError(msg::kInTransaction, databaseName_);
    Handle()->StartTransaction();
}

void TVELDORDatabase::Commit() {
    CheckOpen();
    if (!Handle()->GetInTransaction()) RaiseDatabaseError(msg::kNoTransaction, databaseName_);
    Handle()->CommitTransaction(true);
}

void TVELDORDatabase::Rollback() {
    CheckOpen();
    if (!Handle()->GetInTransaction()) RaiseDatabaseError(msg::kNoTransaction, databaseName_);
    Handle()->RollbackTransaction();
}

bool TVELDORDatabase::InTransaction() const {
    // The connection is tested first because Handle() is nullptr when closed.
    return GetConnected() && Handle()->GetInTransaction();
}

void TVELDORDatabase::AttachDataSet(TVELDORDatabaseClient* dataSet) {
    // Attaching twice keeps one entry, so a dataset is closed once.
    if (std::find(dataSets_.begin(), dataSets_.end(), dataSet) == dataSets_.end())
        dataSets_.push_back(dataSet);
}

void TVELDORDatabase::DetachDataSet(TVELDORDatabaseClient* dataSet) {
    std::erase(dataSets_, dataSet);
}

void TVELDORDatabase::CloseDataSets() {
    // A copy, since a dataset may detach itself from dataSets_ while it closes. The last one
    // attached closes first.
    const std::vector<TVELDORDatabaseClient*> dataSets = dataSets_;
    for (auto dataSet = dataSets.rbegin(); dataSet != dataSets.rend(); ++dataSet)
        (*dataSet)->CloseForDatabase();
}

}  // namespace veldor::engine
