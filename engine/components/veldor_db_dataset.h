// TVELDORDBDataSet: a dataset bound by name to a database of a session.
// Opening it opens (or finds) the database through the session and attaches
// the dataset; closing the database closes the dataset.
#pragma once

#include "engine/components/veldor_dataset.h"

#include <string>

namespace veldor::engine {

class TVELDORSession;

class TVELDORDBDataSet : public TVELDORDataSet {
public:
    ~TVELDORDBDataSet() override;

    const std::string& GetDatabaseName() const { return databaseName_; }
    void SetDatabaseName(const std::string& name);
    const std::string& GetSessionName() const { return sessionName_; }
    void SetSessionName(const std::string& name);

    // The database while the dataset is open.
    TVELDORDatabase* Database() const { return database_; }
    // The session named by SessionName (the default session when empty).
    TVELDORSession& DBSession() const;
    void CloseForDatabase() override;

protected:
    void InternalOpen() override;
    void InternalClose() override;
    void BeforeChange() override;
    // The open database's directory.
    TDataDirectory* DirectoryHandle() const;
    void OpenDatabase();
    void CloseDatabase();

private:
    std::string databaseName_;
    std::string sessionName_;
    TVELDORDatabase* database_ = nullptr;
    bool databaseClosing_ = false;
};

}  // namespace veldor::engine
