// TDataDirectory: one opened directory of tables, a disk directory or the
// in-memory directory "MEMORY", holding the TDataTable objects of the tables
// open in it. A disk directory is known by its real path (symbolic links
// and "." folded); table objects by the name their data file has on disk
// (found ignoring case when the exact name is missing), so "a.dat" and
// "A.DAT" in one directory are two tables. In-memory names compare ignoring
// case.
//
// Directory operations answer 0 or a negated engine code, which the cursor
// raises: -11010 for an empty or unknown name, -11013 for a table in use.
#pragma once

#include "engine/storage/data_table.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace veldor::engine {

class TDataSession;

// The name of the in-memory directory (any letter case).
inline constexpr const char* kMemoryDirectoryName = "MEMORY";

struct TOpenTableRequest {
    bool exclusive = false;
    bool overrideExclusive = false;
    bool inMemory = false;
    bool temporary = false;
    bool sequentialScan = false;
    bool resultSet = false;
    bool sourceTable = false;
    bool readOnly = false;
    // Read-only inspection: a missing index file leaves the table without
    // indexes instead of failing the open.
    bool indexOptional = false;
    // A table repair: damaged headers are read as they are, to be mended.
    bool openingForRepair = false;
};

class TDataDirectory {
public:
    TDataDirectory(TDataSession* session, const std::string& name, const std::string& localPath,
                   const std::string& universalPath);
    ~TDataDirectory();
    TDataDirectory(const TDataDirectory&) = delete;
    TDataDirectory& operator=(const TDataDirectory&) = delete;

    TDataSession& GetSession() const { return *session_; }
    const std::string& GetName() const { return name_; }
    const std::string& GetLocalPath() const { return localPath_; }
    const std::string& GetUniversalPath() const { return universalPath_; }
    bool IsMemory() const;

    // Names of the tables' data files.
    void ListTableNames(std::vector<std::string>& list) const;
    std::int32_t CreateDataTable(const std::string& name, const TTableDefinition& definition,
                                 bool temporary, bool inMemory, TDataTable*& table);
    std::int32_t OpenDataTable(const std::string& name, TDataTable*& table,
                               const TOpenTableRequest& request);
    // 0, or -11010 for a table not of this directory.
    std::int32_t CloseDataTable(TDataTable* table, bool discardTemporary);
    std::int32_t RenameDataTable(const std::string& name, const std::string& newName,
                                 bool asBackup, bool inMemory);
    std::int32_t DeleteDataTable(const std::string& name, bool inMemory);
    bool DataTableExists(const std::string& name, bool inMemory) const;
    // A free name for a temporary table, reserved on disk so that no other
    // thread or process picks it too.
    std::string GetTempDataTableName(bool inMemory);

    void StartTransaction();
    void CommitTransaction(bool end);
    void RollbackTransaction();
    bool GetInTransaction() const { return inTransaction_; }

    std::int32_t GetUseCount() const { return useCount_; }
    void IncUseCount() { ++useCount_; }
    void DecUseCount();
    bool GetHasOpenTables() const { return !tables_.empty(); }
    std::size_t GetTableCount() const { return tables_.size(); }
    void FreeDataTables();

    // The name a table object of this directory carries: the data file's
    // name on disk (with ".DAT" when it has no file yet).
    std::string TableKey(const std::string& name, bool inMemory) const;

private:
    TDataTable* FindTable(const std::string& key, bool inMemory) const;
    void RemoveTable(TDataTable* table);
    TDataTable* AddTable(const std::string& key, bool inMemory);
    std::int32_t OpenNewTable(const std::string& key, TDataTable*& table,
                              const TOpenTableRequest& request);
    static void ApplyRequest(TDataTable& table, const TOpenTableRequest& request);
    void CloseFinishedTables();

    TDataSession* session_;
    std::string name_;
    std::string localPath_;
    std::string universalPath_;
    std::vector<std::unique_ptr<TDataTable>> tables_;
    std::int32_t useCount_ = 0;
    bool inTransaction_ = false;
};

}  // namespace veldor::engine
