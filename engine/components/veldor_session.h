// TVELDORSession: one engine data session behind the component interface,
// with its settings, table passwords and databases. A session and what is
// opened in it are used by one thread at a time; work on two sessions in two
// threads coordinates through the table files only, as two processes would.
// Start, stop, database opening, password changes and the setters of an
// active session run inside the process-wide session lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace veldor::engine {

class TDataSession;
class TVELDORDatabase;
class TVELDORSessionList;

inline constexpr char kComponentEngineVersion[] = "2.06";
inline constexpr char kDefaultSessionName[] = "Default";

// What the session tells its database listener.
enum TDatabaseEvent : int { deOpen = 0, deClose = 1, deAdded = 2, deRemoved = 3 };

class TVELDORSession {
public:
    // `continueAsking` starts false; set it when a password was supplied.
    using TPasswordEvent = std::function<void(TVELDORSession& sender, bool& continueAsking)>;
    using TNotifyEvent = std::function<void(TVELDORSession& sender)>;
    using TDatabaseNotify = std::function<void(TDatabaseEvent event, TVELDORDatabase& database)>;
    // Shows the password dialog for the session; true when it ended with OK.
    using TPasswordDialogProc = std::function<bool(TVELDORSession& session)>;

    // `componentName` names auto-named sessions; `owner` groups a session
    // with the databases of the same owner.
    explicit TVELDORSession(const std::string& componentName = {}, const void* owner = nullptr);
    virtual ~TVELDORSession();
    TVELDORSession(const TVELDORSession&) = delete;
    TVELDORSession& operator=(const TVELDORSession&) = delete;

    const char* GetEngineVersion() const { return kComponentEngineVersion; }
    bool GetActive() const { return handle_ != nullptr; }
    void SetActive(bool value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    bool IsDefault() const { return isDefault_; }
    const void* GetOwner() const { return owner_; }

    bool GetAutoSessionName() const { return autoSessionName_; }
    void SetAutoSessionName(bool value);
    bool GetKeepConnections() const { return keepConnections_; }
    void SetKeepConnections(bool value) { keepConnections_ = value; }
    bool GetForceBufferFlush() const { return forceBufferFlush_; }
    void SetForceBufferFlush(bool value);
    bool GetStrictChangeDetection() const { return strictChangeDetection_; }
    void SetStrictChangeDetection(bool value);
    std::uint8_t GetLockRetryCount() const { return lockRetryCount_; }
    void SetLockRetryCount(std::uint8_t value);
    std::uint16_t GetLockWaitTime() const { return lockWaitTime_; }
    void SetLockWaitTime(std::uint16_t value);
    std::uint16_t GetLanguageID() const { return languageId_; }
    void SetLanguageID(std::uint16_t value);
    std::uint16_t GetSortID() const { return sortId_; }
    void SetSortID(std::uint16_t value);
    const std::string& GetPrivateDir() const { return privateDir_; }
    void SetPrivateDir(const std::string& value);
    const std::string& GetSessionName() const { return sessionName_; }
    void SetSessionName(const std::string& value);

    TPasswordEvent OnPassword;
    TNotifyEvent OnStartup;
    TDatabaseNotify OnDatabaseEvent;

    void AddPassword(const std::string& password);
    void RemovePassword(const std::string& password);
    void RemoveAllPasswords();
    // Asks OnPassword, or else the password dialog; true when a password
    // was supplied and the caller should look again.
    bool GetPassword();
    // What a cursor's password callback calls.
    static bool PasswordCallback(void* session);

    TVELDORDatabase& OpenDatabase(const std::string& name);
    void CloseDatabase(TVELDORDatabase& database);
    TVELDORDatabase* FindDatabase(const std::string& name) const;
    void DropConnections();
    std::vector<std::string> GetDatabaseNames() const;
    std::vector<std::string> GetTableNames(const std::string& databaseName);
    const std::vector<TVELDORDatabase*>& Databases() const { return databases_; }

    // The engine session, starting the session when needed.
    TDataSession* Handle();
    // The engine session as it is (nullptr while inactive).
    TDataSession* EngineSession() const { return handle_; }
    void LockSession();
    void UnlockSession();
    void MakeCurrent();

    // How GetPassword shows the dialog when no OnPassword is assigned. The
    // engine has no windows: without a procedure the answer is no.
    static void SetPasswordDialogProc(TPasswordDialogProc proc);

    // For the database component.
    void AddDatabase(TVELDORDatabase* database);
    void RemoveDatabase(TVELDORDatabase* database);
    void NotifyDatabase(TDatabaseEvent event, TVELDORDatabase& database);
    void AdoptDatabase(std::unique_ptr<TVELDORDatabase> database);
    void FreeTemporary(TVELDORDatabase* database);

private:
    friend class TVELDORSessionList;
    // The default session, made by the list itself.
    explicit TVELDORSession(TVELDORSessionList& list);
    void Start();
    void Stop();
    void PassSettings();
    void StartAutoName();
    void StopAutoName();
    void NameOwnedComponents();
    template <class Value>
    void SetSetting(Value& stored, Value value);

    TVELDORSessionList* list_;
    std::string componentName_;
    const void* owner_;
    TDataSession* handle_ = nullptr;
    bool isDefault_ = false;
    bool autoSessionName_ = false;
    bool keepConnections_ = false;
    bool forceBufferFlush_ = false;
    bool strictChangeDetection_ = false;
    std::uint8_t lockRetryCount_;
    std::uint16_t lockWaitTime_;
    std::uint16_t languageId_ = 0;
    std::uint16_t sortId_ = 0;
    std::string privateDir_;
    std::string sessionName_;
    int autoNumber_ = -1;
    bool renaming_ = false;
    std::vector<TVELDORDatabase*> databases_;
    std::vector<std::unique_ptr<TVELDORDatabase>> temporary_;
};

}  // namespace veldor::engine
