// TVELDORDatabase: one data directory opened in a session under a database
// name that datasets refer to. A database made without a session belongs to
// the default session. Closing it closes its datasets and its directory;
// transactions run over every table open in the directory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace veldor::engine {

class TDataDirectory;
class TVELDORSession;

// What a dataset attached to a database offers it.
class TVELDORDatabaseClient {
public:
    virtual ~TVELDORDatabaseClient() = default;
    virtual void CloseForDatabase() = 0;
};

class TVELDORDatabase {
public:
    using TNotifyEvent = std::function<void(TVELDORDatabase& sender)>;

    // `session` nullptr: the default session. `owner` groups the database
    // with an auto-named session of the same owner.
    explicit TVELDORDatabase(TVELDORSession* session = nullptr, const void* owner = nullptr);
    ~TVELDORDatabase();
    TVELDORDatabase(const TVELDORDatabase&) = delete;
    TVELDORDatabase& operator=(const TVELDORDatabase&) = delete;

    const char* GetEngineVersion() const;
    bool GetConnected() const { return handle_ != nullptr || borrowed_; }
    void SetConnected(bool value);
    void Open();
    void Close();
    const std::string& GetDatabaseName() const { return databaseName_; }
    void SetDatabaseName(const std::string& value);
    const std::string& GetDirectory() const { return directory_; }
    void SetDirectory(const std::string& value);
    bool GetHandleShared() const { return handleShared_; }
    void SetHandleShared(bool value);
    bool GetKeepConnection() const { return keepConnection_; }
    void SetKeepConnection(bool value);
    const std::string& GetSessionName() const { return sessionName_; }
    void SetSessionName(const std::string& value);
    TNotifyEvent BeforeConnect;
    // Asked by a dataset before its first change of a record: the owner
    // may start a transaction here.
    TNotifyEvent BeforeChange;

    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;

    void AttachDataSet(TVELDORDatabaseClient* dataSet);
    void DetachDataSet(TVELDORDatabaseClient* dataSet);
    void CloseDataSets();
    std::size_t DataSetCount() const { return dataSets_.size(); }
    TVELDORDatabaseClient* DataSets(std::size_t index) const { return dataSets_.at(index); }

    // The engine directory (a borrowed one while shared); nullptr when closed.
    TDataDirectory* Handle() const;
    void SetHandle(TDataDirectory* directory);
    TVELDORSession& Session() const { return *session_; }
    const void* GetOwner() const { return owner_; }

    // For the session component.
    bool IsTemporary() const { return temporary_; }
    void MarkTemporary() { temporary_ = true; }
    std::int32_t GetRefCount() const { return refCount_; }
    void AddRef() { ++refCount_; }
    void Release();
    void SetSessionNameByOwner(const std::string& name);
    void MoveToSession(TVELDORSession& session);

private:
    void CheckClosed() const;
    void CheckOpen() const;
    void ValidateName(const std::string& name);
    TVELDORSession& FindOwnSession() const;
    void OpenDirectory();
    bool BorrowHandle();
    std::string DirectoryToOpen() const;

    TVELDORSession* session_;
    const void* owner_;
    TDataDirectory* handle_ = nullptr;
    bool borrowed_ = false;
    TDataDirectory* borrowedHandle_ = nullptr;
    bool temporary_ = false;
    bool handleShared_ = false;
    bool keepConnection_ = true;
    std::int32_t refCount_ = 0;
    std::string databaseName_;
    std::string directory_;
    std::string sessionName_;
    std::vector<TVELDORDatabaseClient*> dataSets_;
};

// A database name that is a directory: empty, or holding ":" or "\".
bool IsDirectoryName(const std::string& name);

}  // namespace veldor::engine
