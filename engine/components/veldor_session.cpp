/*
 * Runs the life of one session, from naming through start and settings to stop. The engine handle
 * doubles as the active flag: while it is null, settings are merely stored, and starting passes
 * them on. A session needs a name before it starts, and the name is fixed while it is active.
 * Starting any other session first opens the default one, which initializes the engine. Work on
 * the engine session runs inside the nested session lock, which also decides which session is
 * current on the thread.
 */
#include "engine/components/veldor_session.h"

#include "engine/components/component_messages.h"
#include "engine/components/veldor_database.h"
#include "engine/components/veldor_session_list.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_state.h"

#include <algorithm>

namespace veldor::engine {

namespace {

// Engine strings hold at most this many characters.
constexpr std::size_t kMaxEngineString = 255;

std::string Cut(const std::string& text) {
    return text.substr(0, kMaxEngineString);
}

// How a session without OnPassword asks (set by whoever has windows).
TVELDORSession::TPasswordDialogProc& DialogProc() {
    static TVELDORSession::TPasswordDialogProc proc;
    return proc;
}

}  // namespace

// Registers with the list at once, still inactive and unnamed. Asking for the list here builds it
// first if this is the first session.
TVELDORSession::TVELDORSession(const std::string& componentName, const void* owner)
    : list_(&TVELDORSessionList::Instance()),
      componentName_(componentName),
      owner_(owner),
      lockRetryCount_(kDefaultLockRetryCount),
      lockWaitTime_(kDefaultLockWaitTime) {
    list_->AddSession(this);
}

// Does not register itself or ask for the shared instance: the list is still under construction
// when it makes this session, and adds it on its own.
TVELDORSession::TVELDORSession(TVELDORSessionList& list)
    : list_(&list),
      owner_(nullptr),
      isDefault_(true),
      lockRetryCount_(kDefaultLockRetryCount),
      lockWaitTime_(kDefaultLockWaitTime) {}

TVELDORSession::~TVELDORSession() {
    try {
        Stop();
    } catch (...) {
        // A destructor cannot report; the engine session is freed below.
        if (!isDefault_ && handle_ != nullptr) CloseDataSession(handle_);
        handle_ = nullptr;
    }
    temporary_.clear();
    StopAutoName();
    list_->RemoveSession(this);
}

void TVELDORSession::SetActive(bool value) {
    value ? Start() : Stop();
}

void TVELDORSession::Start() {
    if (handle_ != nullptr) return;
    TSessionLock lock(*this);
    // Runs before the name test and while the handle is still null, so a handler can still supply
    // the session name.
    if (OnStartup) OnStartup(*this);
    if (sessionName_.empty()) RaiseDatabaseError(msg::kSessionNameMissing);
    if (!isDefault_) list_->DefaultSession().Open();
    if (isDefault_) {
        InitializeVELDOR();
        handle_ = &GetDefaultDataSession();
    } else {
        StartDataSession(handle_);
    }
    try {
        PassSettings();
    } catch (...) {
        // Settings that fail to pass must not leave a half-started session, so the handle is
        // dropped again before the error goes on.
        Stop();
        throw;
    }
}

// The default session keeps the engine running: other sessions work on
// through the process-wide file pool until the list shuts the engine down.
void TVELDORSession::Stop() {
    if (handle_ == nullptr) return;
    TSessionLock lock(*this);
    // A nested lock leaves the current session alone, so the lock above does not guarantee that
    // this one is current.
    MakeCurrent();
    // Iterates over a copy, because closing or freeing a database can change databases_.
    const std::vector<TVELDORDatabase*> databases = databases_;
    for (auto database = databases.rbegin(); database != databases.rend(); ++database) {
        if ((*database)->IsTemporary())
            FreeTemporary(*database);
        else
            (*database)->Close();
    }
    if (isDefault_) {
        handle_->FreeDataDirectories();
        handle_ = nullptr;
        return;
    }
    // Must come before the close: if this session was current before the lock, leaving the lock
    // would otherwise restore a pointer to a freed session.
    list_->ForgetEngineSession(handle_);
    CloseDataSession(handle_);
    handle_ = nullptr;
    list_->DefaultSession().MakeCurrent();
}

// Needs a non-null handle. Sends the whole set each time, so one changed setting passes the others
// again with their stored values.
void TVELDORSession::PassSettings() {
    handle_->SetPrivateDirectory(Cut(privateDir_));
    handle_->StrictChangeDetection = strictChangeDetection_;
    handle_->ForceBufferFlush = forceBufferFlush_;
    handle_->LockRetryCount = lockRetryCount_;
    handle_->LockWaitTime = lockWaitTime_;
    handle_->LanguageID = languageId_;
    handle_->SortID = sortId_;
}

// An inactive session just stores the value, and Start passes it on later. An active one takes the
// lock and skips an unchanged value; the new value is stored first because PassSettings reads the
// members.
template <class Value>
void TVELDORSession::SetSetting(Value& stored, Value value) {
    if (handle_ == nullptr) {
        stored = value;
        return;
    }
    TSessionLock lock(*this);
    if (stored == value) return;
    stored = value;
    PassSettings();
}

void TVELDORSession::SetForceBufferFlush(bool value) {
    SetSetting(forceBufferFlush_, value);
}
void TVELDORSession::SetStrictChangeDetection(bool value) {
    SetSetting(strictChangeDetection_, value);
}
void TVELDORSession::SetLockRetryCount(std::uint8_t value) {
    SetSetting(lockRetryCount_, value);
}
void TVELDORSession::SetLockWaitTime(std::uint16_t value) {
    SetSetting(lockWaitTime_, value);
}
void TVELDORSession::SetLanguageID(std::uint16_t value) {
    SetSetting(languageId_, value);
}
void TVELDORSession::SetPrivateDir(const std::string& value) {
    SetSetting(privateDir_, value);
}

void TVELDORSession::SetSortID(std::uint16_t value) {
    // Only an active session takes a sort (an inactive one drops it).
    if (handle_ != nullptr) SetSetting(sortId_, value);
}

void TVELDORSession::SetSessionName(const std::string& value) {
    // An auto-named session refuses names from outside; renaming_ lets the call from StartAutoName
    // through.
    if (autoSessionName_ && !renaming_) RaiseDatabaseError(msg::kAutoSessionActive);
    if (handle_ != nullptr) RaiseDatabaseError(msg::kSessionActive);
    // The list may refuse a duplicate name by raising, so it is asked before the databases are
    // told.
    list_->AssignSessionName(*this, value);
    for (TVELDORDatabase* database : databases_) database->SetSessionNameByOwner(value);
}

void TVELDORSession::SetAutoSessionName(bool value) {
    if (value == autoSessionName_) return;
    if (handle_ != nullptr) RaiseDatabaseError(msg::kSessionActive);
    value ? StartAutoName() : StopAutoName();
}

void TVELDORSession::StartAutoName() {
    // Both refusals concern sessions of the same owner and come before a number is taken, so
    // nothing has to be undone. A session without an owner skips the search.
    for (std::size_t i = 0; owner_ != nullptr && i < list_->Count(); ++i) {
        const TVELDORSession* other = list_->Sessions(i);
        if (other == nullptr || other == this || other->GetOwner() != owner_) continue;
        if (other->GetAutoSessionName()) RaiseDatabaseError(msg::kAutoSessionExists);
        if (other->GetActive()) RaiseDatabaseError(msg::kAutoSessionOnly);
    }
    autoNumber_ = list_->TakeAutoNumber();
    autoSessionName_ = true;
    renaming_ = true;
    try {
        // Numbers count from 0 and names from 1: component name Session with number 0 becomes
        // Session_1.
        SetSessionName(componentName_ + "_" + std::to_string(autoNumber_ + 1));
    } catch (...) {
        renaming_ = false;
        StopAutoName();
        throw;
    }
    renaming_ = false;
    NameOwnedComponents();
}

// The number goes back to the list and the name made from it with it.
void TVELDORSession::StopAutoName() {
    // A negative number means no automatic name is held, which lets the destructor call this
    // unconditionally.
    if (autoNumber_ < 0) return;
    list_->ReturnAutoNumber(autoNumber_);
    autoNumber_ = -1;
    autoSessionName_ = false;
    list_->AssignSessionName(*this, {});
}

void TVELDORSession::NameOwnedComponents() {
    for (TVELDORDatabase* database : list_->DatabasesOfOwner(owner_))
        if (&database->Session() != this) database->MoveToSession(*this);
}

void TVELDORSession::AddPassword(const std::string& password) {
    TSessionLock lock(*this);
    Handle()->AddPassword(Cut(password));
}

void TVELDORSession::RemovePassword(const std::string& password) {
    TSessionLock lock(*this);
    // Cut the same way as in AddPassword, so a password of 300 characters is added and removed as
    // the same first 255.
    Handle()->DeletePassword(Cut(password));
}

void TVELDORSession::RemoveAllPasswords() {
    TSessionLock lock(*this);
    Handle()->DeleteAllPasswords();
}

// An assigned OnPassword has the last word: when it answers no, the dialog is not tried.
bool TVELDORSession::GetPassword() {
    if (OnPassword) {
        bool continueAsking = false;
        OnPassword(*this, continueAsking);
        return continueAsking;
    }
    const TPasswordDialogProc& proc = DialogProc();
    return proc ? proc(*this) : false;
}

bool TVELDORSession::PasswordCallback(void* session) {
    return session != nullptr && static_cast<TVELDORSession*>(session)->GetPassword();
}

void TVELDORSession::SetPasswordDialogProc(TPasswordDialogProc proc) {
    DialogProc() = std::move(proc);
}

TDataSession* TVELDORSession::Handle() {
    if (handle_ == nullptr) Open();
    return handle_;
}

void TVELDORSession::LockSession() {
    list_->EnterSessionLock(*this);
}

void TVELDORSession::UnlockSession() {
    list_->LeaveSessionLock();
}

// Does nothing while inactive, so the thread keeps the current session it had.
void TVELDORSession::MakeCurrent() {
    if (handle_ != nullptr) SetCurrentDataSession(handle_);
}

}  // namespace veldor::engine
