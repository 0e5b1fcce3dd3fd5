// TVELDORSession: the databases it holds and opens by name.
#include "engine/components/veldor_session.h"

#include "engine/components/component_messages.h"
#include "engine/components/veldor_database.h"
#include "engine/components/veldor_session_list.h"
#include "engine/storage/data_directory.h"

#include <algorithm>

namespace veldor::engine {

// Stores a plain pointer and takes no ownership; ownership of temporary databases is held
// separately in temporary_. The listener is told after the list has changed.
void TVELDORSession::AddDatabase(TVELDORDatabase* database) {
    databases_.push_back(database);
    NotifyDatabase(deAdded, *database);
}

void TVELDORSession::RemoveDatabase(TVELDORDatabase* database) {
    // Makes a second removal harmless and keeps deRemoved from being sent for a database that is
    // not listed.
    if (std::find(databases_.begin(), databases_.end(), database) == databases_.end()) return;
    std::erase(databases_, database);
    NotifyDatabase(deRemoved, *database);
}

void TVELDORSession::NotifyDatabase(TDatabaseEvent event, TVELDORDatabase& database) {
    if (OnDatabaseEvent) OnDatabaseEvent(event, database);
}

void TVELDORSession::AdoptDatabase(std::unique_ptr<TVELDORDatabase> database) {
    temporary_.push_back(std::move(database));
}

// Destroys the database by erasing its owner, so the pointer is dead afterwards. A pointer that is
// not in temporary_ is ignored.
void TVELDORSession::FreeTemporary(TVELDORDatabase* database) {
    std::erase_if(temporary_, [&](const auto& owned) { return owned.get() == database; });
}

TVELDORDatabase* TVELDORSession::FindDatabase(const std::string& name) const {
    for (TVELDORDatabase* database : databases_) {
        const std::string& own = database->GetDatabaseName();
        // A database component not yet given a name must not answer a search for the empty name.
        if (own.empty() && !database->IsTemporary()) continue;
        if (SameComponentName(own, name)) return database;
    }
    return nullptr;
}

// Reuses a database of that name or makes a temporary one. The reference is counted only after a
// successful open, so a failure leaves the count as it was; the caller pairs this with
// CloseDatabase.
TVELDORDatabase& TVELDORSession::OpenDatabase(const std::string& name) {
    TSessionLock lock(*this);
    TVELDORDatabase* database = FindDatabase(name);
    const bool created = database == nullptr;
    if (created) {
        auto made = std::make_unique<TVELDORDatabase>(this);
        made->MarkTemporary();
        made->SetDatabaseName(name);
        made->SetKeepConnection(keepConnections_);
        database = made.get();
        // Adopted before the open, so that a failed open can be undone through FreeTemporary.
        AdoptDatabase(std::move(made));
    }
    try {
        database->Open();
    } catch (...) {
        if (created) FreeTemporary(database);
        throw;
    }
    database->AddRef();
    return *database;
}

// Opened twice, a database has a count of 2: the first close leaves 1 and it stays open, the
// second reaches 0 and frees or closes it. With a kept connection it stays open even at 0. The
// reference may be dead after this call.
void TVELDORSession::CloseDatabase(TVELDORDatabase& database) {
    database.Release();
    if (database.GetRefCount() > 0 || database.GetKeepConnection()) return;
    if (database.IsTemporary())
        FreeTemporary(&database);
    else
        database.Close();
}

void TVELDORSession::DropConnections() {
    // A copy, since freeing a database can change databases_ during the loop.
    const std::vector<TVELDORDatabase*> databases = databases_;
    for (TVELDORDatabase* database : databases)
        if (database->IsTemporary() && database->GetRefCount() == 0) FreeTemporary(database);
}

std::vector<std::string> TVELDORSession::GetDatabaseNames() const {
    std::vector<std::string> names;
    for (const TVELDORDatabase* database : databases_)
        if (!IsDirectoryName(database->GetDatabaseName()))
            names.push_back(database->GetDatabaseName());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> TVELDORSession::GetTableNames(const std::string& databaseName) {
    // The open is matched by a close on both the normal and the failing path, so a temporary
    // database made just for this listing does not linger unless connections are kept.
    TVELDORDatabase& database = OpenDatabase(databaseName);
    std::vector<std::string> names;
    try {
        database.Handle()->ListTableNames(names);
    } catch (...) {
        CloseDatabase(database);
        throw;
    }
    CloseDatabase(database);
    return names;
}

}  // namespace veldor::engine
