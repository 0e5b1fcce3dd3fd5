// TVELDORSessionList: the process's sessions, in creation order, and the one
// session lock they share. The list is made at first use together with the
// default session "Default" (which starts the engine) and lives until the
// process ends; it owns only the default session. Other sessions belong to
// whoever created them and leave the list when destroyed; at shutdown the
// ones still alive are stopped.
//
// The list is thread-safe. The session lock is one process-wide recursive
// section: every LockSession call enters it, so two threads never run inside
// it together, and a thread's outer call makes that session the thread's
// current engine session until the matching outer UnlockSession.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace veldor::engine {

class TDataSession;
class TVELDORSession;
class TVELDORDatabase;

class TVELDORSessionList {
public:
    static TVELDORSessionList& Instance();
    ~TVELDORSessionList();
    TVELDORSessionList(const TVELDORSessionList&) = delete;
    TVELDORSessionList& operator=(const TVELDORSessionList&) = delete;

    void AddSession(TVELDORSession* session);
    void RemoveSession(TVELDORSession* session);
    // Stops every session, newest first.
    void CloseAll();
    std::size_t Count() const;
    TVELDORSession* Sessions(std::size_t index) const;
    TVELDORSession& DefaultSession() const { return *defaultSession_; }
    // The session whose engine session is this thread's current one.
    TVELDORSession* CurrentSession() const;
    void SetCurrentSession(TVELDORSession* session);
    // An empty name gives the default session; an unknown one raises.
    TVELDORSession& GetSessionByName(const std::string& name) const;
    // An empty name gives the default session; nullptr when not found.
    TVELDORSession* FindSession(const std::string& name) const;
    std::vector<std::string> GetSessionNames() const;
    // Gives `session` the name `name` unless another session has it (letter
    // case ignored), under the list's lock: other threads read names while
    // looking sessions up.
    void AssignSessionName(TVELDORSession& session, const std::string& name);
    // Finds or creates (owned by the caller through `created`) the session
    // `name` and starts it.
    TVELDORSession& OpenSession(const std::string& name, std::unique_ptr<TVELDORSession>& created);

    // Databases register here so that an auto-named session can name the
    // ones that share its owner.
    void AddDatabase(TVELDORDatabase* database);
    void RemoveDatabase(TVELDORDatabase* database);
    std::vector<TVELDORDatabase*> DatabasesOfOwner(const void* owner) const;

    // Auto-name numbers: the lowest free one, and giving one back.
    int TakeAutoNumber();
    void ReturnAutoNumber(int number);

    void EnterSessionLock(TVELDORSession& session);
    void LeaveSessionLock();
    // An engine session about to be freed is never put back as current.
    void ForgetEngineSession(const TDataSession* session);

private:
    TVELDORSessionList();

    mutable std::recursive_mutex listLock_;
    std::recursive_mutex sessionLock_;
    std::vector<TVELDORSession*> sessions_;
    std::vector<TVELDORDatabase*> databases_;
    std::vector<bool> autoNumbers_;
    std::unique_ptr<TVELDORSession> defaultSession_;
};

// RAII over LockSession/UnlockSession.
class TSessionLock {
public:
    explicit TSessionLock(TVELDORSession& session);
    ~TSessionLock();
    TSessionLock(const TSessionLock&) = delete;
    TSessionLock& operator=(const TSessionLock&) = delete;

private:
    TVELDORSession& session_;
};

}  // namespace veldor::engine
