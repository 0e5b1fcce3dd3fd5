/*
 * Keeps the table objects of one directory and answers most operations with a code: 0 for success,
 * a negated engine code for failure. Create, open, rename and delete check the name, turn it into
 * a key and look that up in the list that owns the objects. The use count of the object found then
 * decides whether it is shared, reused or refused. Tables opened while the directory is in a
 * transaction join it, and a table closed during its own transaction stays listed with use count
 * 0.
 */
#include "engine/storage/data_directory.h"

#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/file_list.h"
#include "engine/storage/file_names.h"
#include "platform/files/file_system.h"

#include <algorithm>

namespace veldor::engine {

namespace {

// The engine's codes are returned negated by directory operations.
std::int32_t Failed(std::uint16_t code) {
    // Widened before negating, so code 10029 comes back as -10029.
    return -static_cast<std::int32_t>(code);
}

// The code of an engine error, for operations that answer codes.
template <class Work>
std::int32_t CodeOf(Work&& work) {
    // Only engine errors become codes; other exceptions, such as a failed allocation, pass through
    // to the caller.
    try {
        work();
    } catch (const EVELDOREngineError& error) {
        return Failed(error.Code());
    }
    return 0;
}

// A table of this directory: a bare name that is not empty. A "/" would
// reach outside the directory, so it is refused rather than followed.
bool ValidTableName(const std::string& name) {
    const std::string trimmed = TrimName(name);
    return !TrimName(StripFilePathAndExtension(trimmed)).empty() &&
           trimmed.find('/') == std::string::npos;
}

}  // namespace

TDataDirectory::TDataDirectory(TDataSession* session, const std::string& name,
                               const std::string& localPath, const std::string& universalPath)
    : session_(session), name_(name), localPath_(localPath), universalPath_(universalPath) {}

TDataDirectory::~TDataDirectory() {
    // Rollback comes first because it needs the tables still alive. An engine error must not leave
    // a destructor, since that would end the process.
    try {
        if (inTransaction_) RollbackTransaction();
    } catch (const EVELDOREngineError&) {
        // Closing goes on: the tables below release what they hold.
    }
    FreeDataTables();
}

// An empty local path is what marks a directory held in memory.
bool TDataDirectory::IsMemory() const {
    return localPath_.empty();
}

void TDataDirectory::DecUseCount() {
    if (useCount_ > 0) --useCount_;
}

void TDataDirectory::FreeDataTables() {
    while (!tables_.empty()) tables_.pop_back();
}

void TDataDirectory::ListTableNames(std::vector<std::string>& list) const {
    list.clear();
    ListFiles(list, IsMemory() ? "*.DAT" : localPath_ + "*.DAT", IsMemory());
}

// Builds the name under which a table is listed, so "orders" and "orders.DAT" should meet in one
// entry. Disk names also pass through ResolveFileName, which is why FindTable can compare them
// exactly, while memory names are compared with SameFileName.
std::string TDataDirectory::TableKey(const std::string& name, bool inMemory) const {
    const std::string file = EnsureFileExt(ExtractFileName(TrimName(name)), ".DAT");
    if (inMemory || IsMemory()) return file;
    return ExtractFileName(platform::ResolveFileName(localPath_ + file));
}

TDataTable* TDataDirectory::FindTable(const std::string& key, bool inMemory) const {
    for (const auto& table : tables_) {
        // A memory table and a disk table may share a name, so the kind has to match before the
        // name counts.
        if (table->GetInMemory() != inMemory) continue;
        const bool same = inMemory ? SameFileName(table->GetTableName(), key)
                                   : table->GetTableName() == key;
        if (same) return table.get();
    }
    return nullptr;
}

// Destroys the table as well, since the list owns it; pointers to it are dead afterwards.
void TDataDirectory::RemoveTable(TDataTable* table) {
    tables_.erase(std::remove_if(tables_.begin(), tables_.end(),
                                 [&](const auto& item) { return item.get() == table; }),
                  tables_.end());
}

TDataTable* TDataDirectory::AddTable(const std::string& key, bool inMemory) {
    auto table = std::make_unique<TDataTable>(this, key);
    table->SetInMemory(inMemory);
    tables_.push_back(std::move(table));
    // The pointer stays good when the vector grows, because only the owning pointers move, not the
    // tables.
    return tables_.back().get();
}

void TDataDirectory::ApplyRequest(TDataTable& table, const TOpenTableRequest& request) {
    table.SetExclusive(request.exclusive);
    table.SetReadOnly(request.readOnly);
    table.SetInMemory(request.inMemory);
    table.SetIsTemporary(request.temporary);
    table.SetIsSequentialScan(request.sequentialScan);
    table.SetIsResultSet(request.resultSet);
    table.SetIsSourceTable(request.sourceTable);
    table.SetIndexOptional(request.indexOptional);
    table.SetOpeningForRepair(request.openingForRepair);
}

std::int32_t TDataDirectory::CreateDataTable(const std::string& name,
                                             const TTableDefinition& definition, bool temporary,
                                             bool inMemory, TDataTable*& table) {
    table = nullptr;
    if (!ValidTableName(name)) return Failed(ec::kInvalidPath);
    const std::string key = TableKey(name, inMemory);
    TDataTable* found = FindTable(key, inMemory);
    // A listed table with use count 0 is not in the way: its object is reused for the new table.
    // One still in use is refused.
    if (found != nullptr && found->GetUseCount() > 0) return Failed(ec::kAccessDenied);
    TDataTable* target = found != nullptr ? found : AddTable(key, inMemory);
    target->SetExclusive(true);
    target->SetReadOnly(false);
    target->SetInMemory(inMemory);
    target->SetIsTemporary(temporary);
    const std::int32_t result = CodeOf([&] { target->CreateTable(definition); });
    if (result != 0) {
        // A failed creation drops the entry even if it was listed before the call, and the
        // caller's pointer stays null.
        RemoveTable(target);
        return result;
    }
    table = target;
    return 0;
}

std::int32_t TDataDirectory::OpenDataTable(const std::string& name, TDataTable*& table,
                                           const TOpenTableRequest& request) {
    table = nullptr;
    if (!ValidTableName(name)) return Failed(ec::kInvalidPath);
    const std::string key = TableKey(name, request.inMemory);
    TDataTable* found = FindTable(key, request.inMemory);
    if (found == nullptr) return OpenNewTable(key, table, request);
    if (found->GetUseCount() > 0) {
        // An open table is shared only if neither side wants it exclusively, unless the request
        // overrides that. A plain request on a shared table with use count 1 raises it to 2; if
        // either is exclusive, the answer is kAccessDenied, negated.
        if ((found->GetExclusive() || request.exclusive) && !request.overrideExclusive)
            return Failed(ec::kAccessDenied);
        // The object keeps the settings of its first opening; this request's read-only and other
        // flags are not applied.
        found->IncUseCount();
        table = found;
        return 0;
    }
    // The entry is listed but closed, so it can take this request's settings; they must be in
    // place before OpenTable runs.
    ApplyRequest(*found, request);
    const std::int32_t result = CodeOf([&] {
        found->OpenTable();
        if (inTransaction_) found->StartTransaction();
    });
    if (result != 0) return result;
    table = found;
    return 0;
}

std::int32_t TDataDirectory::OpenNewTable(const std::string& key, TDataTable*& table,
                                          const TOpenTableRequest& request) {
    auto created = std::make_unique<TDataTable>(this, key);
    ApplyRequest(*created, request);
    const std::int32_t result = CodeOf([&] {
        created->OpenTable();
        if (inTransaction_) created->StartTransaction();
    });
    if (result != 0) return result;
    // The table joins the list only once it is open and, where needed, in the transaction. On an
    // earlier failure the local owner destroys it and the list is untouched.
    tables_.push_back(std::move(created));
    table = tables_.back().get();
    return 0;
}

std::int32_t TDataDirectory::CloseDataTable(TDataTable* table, bool discardTemporary) {
    // Looked up by address before anything is read through the pointer, so one that is no longer
    // listed gets an error code.
    const auto found = std::find_if(tables_.begin(), tables_.end(),
                                    [&](const auto& item) { return item.get() == table; });
    if (found == tables_.end()) return Failed(ec::kInvalidPath);
    if (table->GetUseCount() > 0) table->CloseTable(discardTemporary);
    // Erasing destroys the table, so the caller's pointer may be dead after a successful close. A
    // table still in a transaction is kept for the later commit or rollback, and OpenDataTable can
    // find it again meanwhile.
    if (table->GetUseCount() == 0 && !table->GetTransactionInProgress()) tables_.erase(found);
    return 0;
}

std::int32_t TDataDirectory::RenameDataTable(const std::string& name, const std::string& newName,
                                             bool asBackup, bool inMemory) {
    if (!ValidTableName(name)) return Failed(ec::kInvalidPath);
    const std::string key = TableKey(name, inMemory);
    TDataTable* found = FindTable(key, inMemory);
    if (found != nullptr && found->GetUseCount() > 0) return Failed(ec::kAccessDenied);
    if (found != nullptr) {
        const std::int32_t result = CodeOf([&] { found->RenameTable(newName, asBackup); });
        // The entry is listed under the old name, so it goes once the rename succeeds; after a
        // failure it stays.
        if (result == 0) RemoveTable(found);
        return result;
    }
    // A table that is not listed gets an object for this one call, which never enters the list.
    TDataTable shortLived(this, key);
    shortLived.SetInMemory(inMemory);
    return CodeOf([&] { shortLived.RenameTable(newName, asBackup); });
}

std::int32_t TDataDirectory::DeleteDataTable(const std::string& name, bool inMemory) {
    if (!ValidTableName(name)) return Failed(ec::kInvalidPath);
    const std::string key = TableKey(name, inMemory);
    TDataTable* found = FindTable(key, inMemory);
    if (found != nullptr && found->GetUseCount() > 0) return Failed(ec::kAccessDenied);
    if (found != nullptr) {
        const std::int32_t result = CodeOf([&] { found->DeleteTable(); });
        // Removed only after success, so a failed delete leaves the entry in place.
        if (result == 0) RemoveTable(found);
        return result;
    }
    TDataTable shortLived(this, key);
    shortLived.SetInMemory(inMemory);
    return CodeOf([&] { shortLived.DeleteTable(); });
}

bool TDataDirectory::DataTableExists(const std::string& name, bool inMemory) const {
    if (!ValidTableName(name)) return false;
    const std::string key = TableKey(name, inMemory);
    // A listed table counts as existing without a look at the files, even if it is closed at the
    // moment.
    if (FindTable(key, inMemory) != nullptr) return true;
    return FileNameExists(inMemory ? key : universalPath_ + key, inMemory);
}

std::string TDataDirectory::GetTempDataTableName(bool inMemory) {
    // The file layer tries a bounded number of names and reserves a
    // physical one by creating it exclusively (memory names are taken by
    // the memory file every table object of this process creates at once).
    return ExtractFileName(GetTempFileName(inMemory ? "" : localPath_, ".DAT", inMemory));
}

}  // namespace veldor::engine
