/*
 * Ties a dataset to a named database of a named session for as long as it is open. Opening gets
 * the database from the session and attaches the dataset before the base class opens; closing runs
 * the other way round, base class first. Both names can change only while the dataset is closed.
 */
#include "engine/components/veldor_db_dataset.h"

#include "engine/components/veldor_session.h"
#include "engine/components/veldor_session_list.h"

namespace veldor::engine {

TVELDORDBDataSet::~TVELDORDBDataSet() {
    try {
        // Closing has to happen here: once this destructor ends, virtual calls no longer reach
        // this class's InternalClose, and the database would stay attached.
        Close();
    } catch (...) {
        // A destructor cannot report.
    }
}

void TVELDORDBDataSet::SetDatabaseName(const std::string& name) {
    CheckInactive();
    databaseName_ = name;
}

void TVELDORDBDataSet::SetSessionName(const std::string& name) {
    CheckInactive();
    sessionName_ = name;
}

TVELDORSession& TVELDORDBDataSet::DBSession() const {
    return TVELDORSessionList::Instance().GetSessionByName(sessionName_);
}

void TVELDORDBDataSet::OpenDatabase() {
    database_ = &DBSession().OpenDatabase(databaseName_);
    database_->AttachDataSet(this);
}

// While the database itself closes it only lets the dataset go: the
// database's reference count is its own business then.
void TVELDORDBDataSet::CloseDatabase() {
    TVELDORDatabase* database = database_;
    // Cleared before the calls below, so a repeated call finds null and returns.
    database_ = nullptr;
    if (database == nullptr) return;
    database->DetachDataSet(this);
    if (!databaseClosing_) database->Session().CloseDatabase(*database);
}

void TVELDORDBDataSet::CloseForDatabase() {
    databaseClosing_ = true;
    try {
        Close();
    } catch (...) {
        databaseClosing_ = false;
        throw;
    }
    databaseClosing_ = false;
}

TDataDirectory* TVELDORDBDataSet::DirectoryHandle() const {
    return database_ != nullptr ? database_->Handle() : nullptr;
}

void TVELDORDBDataSet::InternalOpen() {
    OpenDatabase();
    try {
        TVELDORDataSet::InternalOpen();
    } catch (...) {
        // The database is already attached at this point; without this a failed open would keep
        // its reference.
        CloseDatabase();
        throw;
    }
}

void TVELDORDBDataSet::InternalClose() {
    TVELDORDataSet::InternalClose();
    CloseDatabase();
}

void TVELDORDBDataSet::BeforeChange() {
    if (database_ != nullptr && database_->BeforeChange) database_->BeforeChange(*database_);
}

}  // namespace veldor::engine
