// TVELDORTable: a dataset on one named table of a database. It selects an
// index by name or by fields, searches by key, sets ranges (also from a
// master dataset's record), locks the table, runs the maintenance calls with
// progress events, and streams in-memory tables.
//
// Split by concern: veldor_table.cpp (opening, properties, locks),
// veldor_table_keys.cpp (index selection, key search, ranges),
// veldor_table_master.cpp (master/detail link), veldor_table_definitions.cpp
// (field and index definitions between the platform and the engine),
// veldor_table_maintenance.cpp (table operations and streams).
#pragma once

#include "engine/components/veldor_db_dataset.h"
#include "engine/components/veldor_restructure_defs.h"
#include "engine/cursor/cursor_callbacks.h"
#include "engine/storage/data_table.h"
#include "platform/data/data_link.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace veldor::engine {

class TVELDORTable;


// Follows the master dataset of a detail table.
class TVELDORMasterDataLink final : public platform::TDataLink {
public:
    explicit TVELDORMasterDataLink(TVELDORTable& detail) : detail_(detail) {}
    const std::string& GetFieldNames() const { return fieldNames_; }
    void SetFieldNames(const std::string& names);
    const std::vector<platform::TField*>& Fields() const { return fields_; }
    void DataEvent(platform::TDataEvent event, platform::TField* field) override;

private:
    void ReadFields();
    void RecordChanged();

    TVELDORTable& detail_;
    std::string fieldNames_;
    std::vector<platform::TField*> fields_;
    std::vector<platform::TVariant> lastValues_;
};

class TVELDORTable : public TVELDORDBDataSet {
public:
    using TProgressEvent = std::function<void(TVELDORTable& sender, std::int32_t currentRecord, std::uint16_t percentDone)>;
    using TLogEvent = std::function<void(TVELDORTable& sender, const std::string& message)>;
    using TUpgradeProgressEvent = std::function<void(TVELDORTable& sender, const std::string& step, std::uint16_t percentDone)>;
    using TDataLostEvent = std::function<void(TVELDORTable& sender, TDataLossCause cause, const std::string& context,
                                              bool& continueRestructure, bool& stopAsking)>;

    TVELDORTable();
    ~TVELDORTable() override;

    const char* GetEngineVersion() const;
    bool GetExclusive() const { return exclusive_; }
    void SetExclusive(bool value);
    bool GetReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    bool GetInMemory() const { return inMemory_; }
    void SetInMemory(bool value);
    const std::string& GetTableName() const { return tableName_; }
    void SetTableName(const std::string& name);
    bool GetStoreDefs() const { return storeDefs_; }
    void SetStoreDefs(bool value) { storeDefs_ = value; }
    const std::string& GetIndexName() const { return indexName_; }
    void SetIndexName(const std::string& name);
    const std::string& GetIndexFieldNames() const { return indexFieldNames_; }
    void SetIndexFieldNames(const std::string& names);
    platform::TDataSource* GetMasterSource() const { return masterLink_.DataSource(); }
    void SetMasterSource(platform::TDataSource* source);
    const std::string& GetMasterFields() const { return masterLink_.GetFieldNames(); }
    void SetMasterFields(const std::string& names);

    TProgressEvent OnRepairProgress, OnIndexProgress, OnCopyProgress, OnOptimizeProgress, OnRestructureProgress;
    TLogEvent OnRepairLog, OnUpgradeLog;
    TUpgradeProgressEvent OnUpgradeProgress;
    TDataLostEvent OnDataLost;

    // Key search and ranges.
    void SetKey();
    void EditKey();
    bool GotoKey();
    void GotoNearest();
    bool FindKey(const std::vector<platform::TVariant>& values);
    void FindNearest(const std::vector<platform::TVariant>& values);
    void SetRangeStart();
    void SetRangeEnd();
    void EditRangeStart();
    void EditRangeEnd();
    void ApplyRange();
    void CancelRange();
    void SetRange(const std::vector<platform::TVariant>& start, const std::vector<platform::TVariant>& end);
    void GotoCurrent(TVELDORTable& other);

    // Locks.
    bool LockTable(bool write);
    void UnlockTable(bool write);
    bool LockSemaphore(std::int32_t number);
    void UnlockSemaphore(std::int32_t number);
    bool TableIsLocked();
    bool RecordIsLocked();

    // Maintenance.
    // The field and index definitions CreateTable passes, from FieldDefs and
    // IndexDefs (the primary index first, an empty one when there is none).
    TTableDefinition BuildTableDefinition();
    void CreateTable();
    void DeleteTable();
    void EmptyTable();
    void RenameTable(const std::string& newName);
    void CopyTable(const std::string& destination);
    void OptimizeTable(const std::string& indexName);
    void RepairTable();
    bool VerifyTable();
    void UpgradeTable();
    // The table's definitions, read on first use, for RestructureTable.
    TRestructureFieldDefs& RestructureFieldDefs();
    TRestructureIndexDefs& RestructureIndexDefs();
    void RestructureTable(std::uint16_t languageId, std::uint16_t sortId, std::uint16_t userMajor,
                          std::uint16_t userMinor, bool encrypted, const std::string& password,
                          const std::string& description, std::uint32_t blobBlockSize,
                          std::int32_t lastAutoIncValue);
    void AddIndex(const std::string& name, const std::string& fields, platform::TIndexOptions options);
    void DeleteIndex(const std::string& name);
    void DeleteAllIndexes();
    void LoadFromStream(platform::TStream& stream);
    void SaveToStream(platform::TStream& stream);
    bool Exists();

    // Table properties; a closed table answers through a temporary cursor.
    std::string GetVersionNum();
    std::uint16_t GetUserMajorVersion();
    std::uint16_t GetUserMinorVersion();
    std::uint16_t GetLanguageID();
    std::uint16_t GetSortID();
    bool GetEncrypted();
    std::string GetPassword();
    std::string GetDescription();
    double GetLastUpdated();
    std::int32_t GetPhysicalRecordCount();
    std::uint32_t GetBlobBlockSize();
    std::int32_t GetLastAutoIncValue();

    // For the master link.
    void MasterChanged();
    void MasterDisabled();

protected:
    std::unique_ptr<TDataCursor> CreateHandle() override;
    void InternalOpen() override;
    // A cursor on the table for work on a closed table.
    std::unique_ptr<TDataCursor> GetTempCursor(bool exclusive);
    std::unique_ptr<TDataCursor> NewCursor(bool exclusive, bool sequential);

private:
    void SelectIndex();
    // IndexDefs from the open table's indexes.
    void UpdateIndexDefs();
    std::vector<std::uint16_t> DefinedFieldNumbers(const std::string& names);
    void UpdateRestructureFieldDefs();
    void UpdateRestructureIndexDefs();
    void SwitchToIndex(const std::string& name, const std::string& fieldNames);
    bool SearchKey(bool nearest);
    template <typename Answer>
    auto FromCursor(Answer answer);
    // Maintenance: the events connected to the cursor's callbacks, and the
    // cursor each operation runs on (veldor_table_maintenance.cpp).
    void ConnectEvents(TDataCursor& cursor);
    void RunWithDatabase(const std::function<void()>& work);
    void RunOnClosedTable(const std::function<void(TDataCursor&)>& work);
    void RunOnCursor(bool exclusive, const std::function<void(TDataCursor&)>& work);
    void IndexesChanged();
    TFieldDefinition EncodeKeptField(const TRestructureFieldDef& field) const;

    bool exclusive_ = false;
    bool readOnly_ = false;
    bool inMemory_ = false;
    bool storeDefs_ = false;
    std::string tableName_;
    std::string indexName_;
    std::string indexFieldNames_;
    TVELDORMasterDataLink masterLink_{*this};
    TRestructureFieldDefs restructureFields_;
    TRestructureIndexDefs restructureIndexes_;
    // The table's field definitions the restructure lists were read from.
    std::vector<TFieldDefinition> restructureOriginals_;
    bool restructureFieldsRead_ = false;
    bool restructureIndexesRead_ = false;
};

// A closed table answers through a temporary cursor, its database opened
// around the call when needed.
template <typename Answer>
auto TVELDORTable::FromCursor(Answer answer) {
    if (cursor_) return answer(*cursor_);
    const bool opened = Database() == nullptr;
    if (opened) OpenDatabase();
    try {
        std::unique_ptr<TDataCursor> cursor = GetTempCursor(false);
        auto result = answer(*cursor);
        cursor->CloseCursor(true);
        if (opened) CloseDatabase();
        return result;
    } catch (...) {
        if (opened) CloseDatabase();
        throw;
    }
}

}  // namespace veldor::engine
