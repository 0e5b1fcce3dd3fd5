/*
 * Keeps the process-wide register of sessions and databases and owns the default session. First
 * use starts the engine, and destroying the list shuts it down. Two locks divide the work:
 * listLock_ guards the register for short lookups and changes, while sessionLock_ is held across
 * whole session operations and may be entered again by its thread. The outer entry makes a session
 * current on the thread, and the matching exit restores the one before.
 */
#include "engine/components/veldor_session_list.h"

#include "engine/components/component_messages.h"
#include "engine/components/veldor_database.h"
#include "engine/components/veldor_session.h"
#include "engine/storage/engine_state.h"

#include <algorithm>

namespace veldor::engine {

namespace {

// The outer LockSession of a thread makes its session current; nested calls
// on the same thread only count. The count is the thread's, never shared.
// The outer UnlockSession puts back the session that was current before, so
// a thread never keeps pointing at a session another thread may free.
thread_local int tSessionLockDepth = 0;
thread_local TDataSession* tSessionBeforeLock = nullptr;

}  // namespace

TVELDORSessionList& TVELDORSessionList::Instance() {
    static TVELDORSessionList list;
    return list;
}

TVELDORSessionList::TVELDORSessionList() {
    InitializeVELDOR();
    // The default session does not register itself, so it is added by hand, before other sessions
    // can be. Naming it comes last because that goes back through this list.
    defaultSession_.reset(new TVELDORSession(*this));
    sessions_.push_back(defaultSession_.get());
    defaultSession_->SetSessionName(kDefaultSessionName);
}

TVELDORSessionList::~TVELDORSessionList() {
    try {
        CloseAll();
    } catch (...) {
        // Shutdown goes on: the engine frees what is left below.
    }
    // Freed while the list still exists, since its destructor removes it from sessions_, and
    // before the engine exits.
    defaultSession_.reset();
    ExitVELDOR();
}

void TVELDORSessionList::AddSession(TVELDORSession* session) {
    std::lock_guard lock(listLock_);
    sessions_.push_back(session);
}

void TVELDORSessionList::RemoveSession(TVELDORSession* session) {
    std::lock_guard lock(listLock_);
    std::erase(sessions_, session);
}

// Closes from a copy with listLock_ released, so code reached by Close can use the list. Going
// backwards leaves the default session, added first, until last.
void TVELDORSessionList::CloseAll() {
    std::vector<TVELDORSession*> sessions;
    {
        std::lock_guard lock(listLock_);
        sessions = sessions_;
    }
    for (auto session = sessions.rbegin(); session != sessions.rend(); ++session)
        (*session)->Close();
}

std::size_t TVELDORSessionList::Count() const {
    std::lock_guard lock(listLock_);
    return sessions_.size();
}

// Count and this call lock separately, so the list can shrink in between; a stale index gives
// nullptr, which callers that loop must expect.
TVELDORSession* TVELDORSessionList::Sessions(std::size_t index) const {
    std::lock_guard lock(listLock_);
    return index < sessions_.size() ? sessions_[index] : nullptr;
}

TVELDORSession* TVELDORSessionList::CurrentSession() const {
    TDataSession* current = GetThreadDataSession();
    std::lock_guard lock(listLock_);
    // Tested before the search, because an inactive session also has a null engine session and
    // would match.
    if (current == nullptr) return defaultSession_.get();
    for (TVELDORSession* session : sessions_)
        if (session->EngineSession() == current) return session;
    return defaultSession_.get();
}

void TVELDORSessionList::SetCurrentSession(TVELDORSession* session) {
    (session != nullptr ? *session : *defaultSession_).MakeCurrent();
}

TVELDORSession* TVELDORSessionList::FindSession(const std::string& name) const {
    // The empty name stands for the default session; a search could instead hit some session that
    // has no name yet.
    if (name.empty()) return defaultSession_.get();
    std::lock_guard lock(listLock_);
    for (TVELDORSession* session : sessions_)
        if (SameComponentName(session->GetSessionName(), name)) return session;
    return nullptr;
}

// The duplicate test and the assignment share one lock, so two threads cannot both take a name.
// Empty names are exempt, so several sessions can be unnamed at once.
void TVELDORSessionList::AssignSessionName(TVELDORSession& session, const std::string& name) {
    std::lock_guard lock(listLock_);
    for (const TVELDORSession* other : sessions_) {
        if (other != &session && !name.empty() && SameComponentName(other->GetSessionName(), name))
            RaiseDatabaseError(msg::kSessionNameExists, name);
    }
    session.sessionName_ = name;
}

TVELDORSession& TVELDORSessionList::GetSessionByName(const std::string& name) const {
    TVELDORSession* session = FindSession(name);
    if (session == nullptr) RaiseDatabaseError(msg::kSessionNameInvalid, name);
    return *session;
}

std::vector<std::string> TVELDORSessionList::GetSessionNames() const {
    std::lock_guard lock(listLock_);
    std::vector<std::string> names;
    for (const TVELDORSession* session : sessions_) names.push_back(session->GetSessionName());
    return names;
}

// A new session is owned by the caller through created, which is left untouched when the name is
// found. If opening fails, created still holds the new session.
TVELDORSession& TVELDORSessionList::OpenSession(const std::string& name,
                                                std::unique_ptr<TVELDORSession>& created) {
    TVELDORSession* session = FindSession(name);
    if (session == nullptr) {
        created = std::make_unique<TVELDORSession>();
        created->SetSessionName(name);
        session = created.get();
    }
    session->Open();
    return *session;
}

void TVELDORSessionList::AddDatabase(TVELDORDatabase* database) {
    std::lock_guard lock(listLock_);
    databases_.push_back(database);
}

void TVELDORSessionList::RemoveDatabase(TVELDORDatabase* database) {
    std::lock_guard lock(listLock_);
    std::erase(databases_, database);
}

std::vector<TVELDORDatabase*> TVELDORSessionList::DatabasesOfOwner(const void* owner) const {
    std::lock_guard lock(listLock_);
    std::vector<TVELDORDatabase*> owned;
    // Without this test a null owner would group together the databases that have no owner.
    if (owner == nullptr) return owned;
    for (TVELDORDatabase* database : databases_)
        if (database->GetOwner() == owner) owned.push_back(database);
    return owned;
}

// Gives out the lowest free number: with 0 and 2 taken it returns 1, and with 0 to 2 taken it adds
// 3. The number is worked out before push_back, which invalidates the iterator.
int TVELDORSessionList::TakeAutoNumber() {
    std::lock_guard lock(listLock_);
    const auto free = std::find(autoNumbers_.begin(), autoNumbers_.end(), false);
    const auto number = static_cast<std::size_t>(free - autoNumbers_.begin());
    if (free == autoNumbers_.end())
        autoNumbers_.push_back(true);
    else
        *free = true;
    return static_cast<int>(number);
}

void TVELDORSessionList::ReturnAutoNumber(int number) {
    std::lock_guard lock(listLock_);
    if (number >= 0 && static_cast<std::size_t>(number) < autoNumbers_.size())
        autoNumbers_[static_cast<std::size_t>(number)] = false;
}

// The mutex is locked on each call, nested ones included, and the depth tells the outer call
// apart. Starting a session that opens the default one reaches depth 2, and the inner call leaves
// the current session unchanged.
void TVELDORSessionList::EnterSessionLock(TVELDORSession& session) {
    sessionLock_.lock();
    if (tSessionLockDepth++ == 0) {
        tSessionBeforeLock = GetThreadDataSession();
        try {
            session.MakeCurrent();
        } catch (...) {
            // When this throws, the TSessionLock constructor fails and its destructor never runs,
            // so the depth and the mutex are undone here.
            --tSessionLockDepth;
            sessionLock_.unlock();
            throw;
        }
    }
}

// Reaches only the calling thread's saved pointer. Once it is cleared, leaving the lock sets no
// current session instead of a closed one.
void TVELDORSessionList::ForgetEngineSession(const TDataSession* session) {
    if (tSessionBeforeLock == session) tSessionBeforeLock = nullptr;
}

void TVELDORSessionList::LeaveSessionLock() {
    if (tSessionLockDepth > 0 && --tSessionLockDepth == 0) {
        // Put back while the mutex is still held, before another thread can enter and close that
        // session.
        SetCurrentDataSession(tSessionBeforeLock);
        tSessionBeforeLock = nullptr;
    }
    // Runs for nested exits too, matching the lock taken by each entry.
    sessionLock_.unlock();
}

TSessionLock::TSessionLock(TVELDORSession& session) : session_(session) {
    session_.LockSession();
}

TSessionLock::~TSessionLock() {
    session_.UnlockSession();
}

}  // namespace veldor::engine
