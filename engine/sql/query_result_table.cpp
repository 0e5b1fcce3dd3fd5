// The result table of a canned SELECT: its columns, where it lies, and its
// life with the query; and SaveResultToTable.
#include "engine/sql/data_query.h"

#include "engine/cursor/data_cursor.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/query_table.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/file_names.h"

namespace veldor::engine {

namespace {

constexpr std::uint8_t kFloatSize = 8;
constexpr int kMemoryNameAttempts = 4;

// Either separator may start a path component, as in FROM.
std::size_t LastSeparator(const std::string& name) {
    return name.find_last_of("\\/");
}

// A plain column copies the source field's shape only: checks, defaults
// and the auto-increment belong to the source table.
TFieldDefinition CopiedDefinition(const TFieldDefinition& source) {
    TFieldDefinition copy;
    copy.SetNumber(source.GetNumber());
    copy.SetType(source.GetType());
    copy.SetSubtype(source.IsAutoIncrement() ? std::uint8_t{fsbNone} : source.GetSubtype());
    copy.SetSize(source.GetSize());
    copy.SetDecimals(source.GetDecimals());
    copy.SetDescription(source.GetDescription());
    return copy;
}

TFieldDefinition ComputedDefinition(const TResultField& field) {
    TFieldDefinition definition;
    definition.SetType(field.ResultType);
    definition.SetSubtype(field.ResultSubType);
    if (field.ResultType == fldString)
        definition.SetSize(static_cast<std::uint8_t>(field.ResultSize - 1));
    else if (field.ResultType == fldBytes || field.ResultType == fldVarBytes)
        definition.SetSize(static_cast<std::uint8_t>(field.ResultSize));
    definition.SetDecimals(field.ResultScale);
    return definition;
}

}  // namespace

std::vector<TFieldDefinition> TDataQuery::ResultDefinitions() const {
    std::vector<TFieldDefinition> definitions;
    for (const auto& item : ResultFields) {
        TResultField& field = *item;
        TFieldDefinition definition;
        if (!field.IsExpression && field.Calculation == rcNone) {
            definition = CopiedDefinition(
                field.SourceTable->Cursor->GetPhysicalFieldDefinitionByPos(field.SourceFieldNumber));
        } else {
            if (field.Calculation == rcAvg) {
                field.ResultType = fldFloat;
                field.ResultSubType = fsbNone;
                field.ResultSize = kFloatSize;
                field.ResultScale = 0;
            } else if (field.Calculation == rcSum &&
                       (field.ResultType == fldSmallInt || field.ResultType == fldWord)) {
                field.ResultType = fldInteger;
                field.ResultSize = 4;
            }
            definition = ComputedDefinition(field);
        }
        definition.SetName(field.ColumnName);
        field.ResultType = definition.GetType();
        field.ResultSubType = definition.GetSubtype();
        definitions.push_back(definition);
    }
    return definitions;
}

// Where the result goes: INTO MEMORY name in memory, INTO a path there,
// INTO a plain name next to the statement's tables (the process's own
// private directory goes when the process ends) unless a private directory
// was set, and an unnamed result as a temporary table in memory when it is
// small, else in the private directory.
void TDataQuery::AssignResultTableParams(std::string& name, bool& temporary, bool inMemory) {
    TDataDirectory& statementDirectory = *Statement.Directory->GetDataDirectory();
    TDataSession& session = statementDirectory.GetSession();
    temporary = ResultTableName.empty();
    const std::size_t separator = LastSeparator(ResultTableName);
    const std::string fileName = separator == std::string::npos
                                     ? ResultTableName
                                     : ResultTableName.substr(separator + 1);
    if (inMemory) {
        ResultDirectory = session.OpenDataDirectory(kMemoryDirectoryName, {});
        name = temporary ? ResultDirectory->GetTempDataTableName(true) : fileName;
        return;
    }
    std::string path;
    if (separator != std::string::npos)
        path = ResultTableName.substr(0, separator + 1);
    else if (!temporary && !session.GetPrivateDirectorySet())
        path = statementDirectory.GetLocalPath();
    else
        path = session.GetPrivateDirectory();
    ResultDirectory = session.OpenDataDirectory(path, path);
    name = temporary ? ResultDirectory->GetTempDataTableName(false) : fileName;
}

// The columns are fixed now; a named result is made now, so that a name in
// use fails the preparation. An unnamed one waits for the execution, which
// knows how many rows can come.
void TDataQuery::PrepareResultTable() {
    resultDefinitions_ = ResultDefinitions();
    std::vector<TFieldDefinition> laidOut = resultDefinitions_;
    resultRecordSize_ = LayOutFields(laidOut);
    if (!ResultTableName.empty()) CreateResultTable(InMemoryResult);
}

// A free memory name is only looked up, not reserved: another thread may
// create the same one first, which refuses this creation; a later name is
// tried then.
void TDataQuery::CreateResultTable(bool inMemory) {
    for (int attempt = 1;; ++attempt) {
        std::string name;
        bool temporary = false;
        AssignResultTableParams(name, temporary, inMemory);
        TQueryTableOptions options;
        options.temporary = temporary;
        options.inMemory = inMemory;
        options.resultSet = true;
        options.languageId = ResultLanguageID;
        options.sortId = ResultSortID;
        if (ResultEncrypted) options.password = ResultPassword;
        try {
            resultCursor_ = CreateQueryTable(*ResultDirectory, name, resultDefinitions_, options);
        } catch (const EVELDOREngineError& error) {
            const bool clash = temporary && inMemory && error.Code() == ec::kAccessDenied;
            if (!clash || attempt == kMemoryNameAttempts) throw;
            FreeResultTable();
            continue;
        }
        ResultCursor = resultCursor_.get();
        resultInMemory_ = inMemory;
        return;
    }
}

// BLOB columns that copy the driving table's values copy at most its BLOB
// file; a computed BLOB has no bound known in advance.
bool TDataQuery::ResultFitsInMemory(std::int64_t rowBound) const {
    std::int64_t bytes = rowBound * resultRecordSize_;
    if (HasBlobColumns) {
        for (const auto& field : ResultFields)
            if (field->ResultType == fldBlob && (field->IsExpression || field->Calculation != rcNone))
                return false;
        const TBlobFile* blobs = DrivingTable->Cursor->GetTable()->BlobFile();
        if (blobs != nullptr) bytes += blobs->GetFileSize();
    }
    return bytes <= MemoryResultLimit;
}

// An execution starts with an empty result table where its size says: the
// last one's table is kept when it lies there already.
void TDataQuery::PlaceResultTable(std::int64_t rowBound) {
    if (!ResultTableName.empty()) {
        EmptyResultTable();
        return;
    }
    const bool inMemory = ResultFitsInMemory(rowBound);
    if (ResultCursor != nullptr && resultInMemory_ == inMemory) {
        EmptyResultTable();
        return;
    }
    FreeResultTable();
    CreateResultTable(inMemory);
}

void TDataQuery::FreeResultTable() {
    resultCursor_.reset();
    ResultCursor = nullptr;
    resultInMemory_ = false;
    if (ResultDirectory != nullptr) ResultDirectory->GetSession().CloseDataDirectory(ResultDirectory);
    ResultDirectory = nullptr;
}

void TDataQuery::EmptyResultTable() {
    if (ResultCursor->GetRecordCount() == 0) return;
    ResultCursor->GetTable()->EmptyTable();
    ResultCursor->Refresh();
}

void TDataQuery::SaveResultToTable(const std::string& name) {
    if (ResultCursor == nullptr) RaiseStatementError("The query has no result to save");
    TDataDirectory& statementDirectory = *Statement.Directory->GetDataDirectory();
    TDataSession& session = statementDirectory.GetSession();
    const std::size_t separator = LastSeparator(name);
    const std::string path = separator == std::string::npos ? statementDirectory.GetLocalPath()
                                                            : name.substr(0, separator + 1);
    TDataDirectory* directory = session.OpenDataDirectory(path, path);
    struct TDirectoryHold {
        TDataDirectory* directory;
        ~TDirectoryHold() { directory->GetSession().CloseDataDirectory(directory); }
    } hold{directory};
    TDataCursor& source = *ResultCursor;
    std::vector<TFieldDefinition> fields;
    for (std::uint16_t i = 1; i <= source.GetFieldCount(); ++i) {
        TFieldDefinition field = CopiedDefinition(source.GetFieldDefinitionByPos(i));
        field.SetName(source.GetFieldDefinitionByPos(i).GetName());
        fields.push_back(field);
    }
    std::unique_ptr<TDataCursor> copy = CreateQueryTable(
        *directory, separator == std::string::npos ? name : name.substr(separator + 1),
        fields, {});
    std::vector<std::uint8_t> record(source.GetRecordSize(), 0);
    std::vector<std::uint8_t> target(copy->GetRecordSize(), 0);
    std::vector<std::uint8_t> value(kFieldValueBufferSize + 1, 0);
    source.SetToBegin();
    while (source.GetNextRecord(record.data()) == 0) {
        copy->InitRecord(target.data());
        for (std::uint16_t i = 1; i <= source.GetFieldCount(); ++i) {
            bool blank = true;
            if (source.GetFieldDefinitionByPos(i).GetType() == fldBlob) {
                std::int32_t size = 0;
                std::int32_t read = 0;
                Check(source.OpenBlob(i, record.data(), false, bomRead));
                Check(source.GetBlobSize(i, record.data(), false, size));
                std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size) + 1, 0);
                Check(source.GetBlob(i, record.data(), false, read, size, bytes.data(), 0));
                Check(source.FreeBlob(i, record.data(), false));
                if (size == 0) continue;
                Check(copy->OpenBlob(i, target.data(), false, bomReadWrite));
                Check(copy->PutBlob(i, target.data(), false, size, bytes.data(), 0));
                continue;
            }
            source.GetField(i, record.data(), blank, value.data());
            copy->PutField(i, target.data(), false, blank ? nullptr : value.data());
        }
        copy->AppendRecord(target.data(), false);
        copy->FreeAllBlobs();
    }
    source.SetToBegin();
}

}  // namespace veldor::engine
