// TVELDORQuery: a dataset over the result of one SQL statement run by the
// engine's SQL engine. It keeps the SQL text and its parameter markers,
// prepares the statement on its database's directory, and opens the
// statement's result cursor as its own. Statements without a result (every
// kind but SELECT) run through ExecSQL; scripts through ExecSQLScript.
#pragma once

#include "engine/components/veldor_db_dataset.h"
#include "engine/components/veldor_query_params.h"
#include "platform/data/string_list.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace veldor::engine {

class TQueryStatement;
class TEngineQueryDirectory;
class TDatabaseUse;

// What StatementType reports.
enum TSQLStatementType : std::uint8_t {
    stUnknown, stSelect, stInsert, stUpdate, stDelete, stCreateTable, stCreateIndex,
    stAlterTable, stDropIndex, stDropTable
};

// The statement type of an SQL engine statement kind (1 SELECT ... 9 DROP
// INDEX); stUnknown for anything else.
TSQLStatementType StatementTypeOfKind(std::uint8_t kind);

class TVELDORQuery : public TVELDORDBDataSet {
public:
    using TQueryProgressEvent = std::function<void(TVELDORQuery& sender, std::uint16_t percentDone, bool& proceed)>;
    using TQueryScriptErrorEvent = std::function<void(TVELDORQuery& sender, const std::exception_ptr& error, bool& stop)>;

    TVELDORQuery();
    ~TVELDORQuery() override;

    static constexpr const char* kEngineVersion = "2.06";
    const char* GetEngineVersion() const { return kEngineVersion; }

    // Changing the text closes and unprepares the query and, with
    // ParamCheck, makes the parameter list again from its markers.
    platform::TStringList& SQL() { return sql_; }
    platform::TStringList& SQLScript() { return sqlScript_; }
    // The text as the engine gets it: named markers replaced by "?".
    const std::string& PreparedText() const { return preparedText_; }
    bool GetParamCheck() const { return paramCheck_; }
    void SetParamCheck(bool value) { paramCheck_ = value; }
    bool GetRequestLive() const { return requestLive_; }
    void SetRequestLive(bool value) { requestLive_ = value; }
    std::int32_t GetMaxRowCount() const { return maxRowCount_; }
    void SetMaxRowCount(std::int32_t value);

    TVELDORParams& Params() { return params_; }
    std::size_t GetParamsCount() const { return params_.Count(); }
    TVELDORParam& ParamByName(const std::string& name) { return params_.ParamByName(name); }

    void Prepare();
    void UnPrepare();
    bool Prepared() const { return prepared_; }
    // Runs the statement without opening a result; the query must be closed.
    void ExecSQL();
    // Runs each statement of SQLScript in turn; an error stops the script
    // unless OnScriptError clears the stop flag, and reaches the caller when
    // the script stops on it.
    void ExecSQLScript();

    TSQLStatementType StatementType() const;
    bool ResultIsLive() const;
    std::int64_t RowsAffected() const { return rowsAffected_; }
    double ExecutionTime() const { return executionTime_; }
    void SaveToTable(const std::string& tableName);

    // The prepared statement, nullptr while unprepared.
    TQueryStatement* Statement() const { return statement_.get(); }

    TQueryProgressEvent OnQueryProgress;
    TQueryScriptErrorEvent OnScriptError;

protected:
    std::unique_ptr<TDataCursor> CreateHandle() override;
    bool HandleIsResultSet() const override { return true; }
    void InternalOpen() override;

private:
    void SQLChanged();
    void CheckHasSQL() const;
    TDataDirectory& PreparedDirectory();
    std::unique_ptr<TQueryStatement> NewStatement(bool wantLive, std::int32_t maxRows);
    void HandParameters();
    TDataCursor* Execute();
    void ReleaseDatabase();
    static void ProgressCallback(void* context, std::uint16_t percent, bool& proceed);
    static bool PasswordCallback(void* context, const std::string& table, std::string& password);

    platform::TStringList sql_;
    platform::TStringList sqlScript_;
    std::string preparedText_;
    bool paramCheck_ = true;
    bool requestLive_ = false;
    std::int32_t maxRowCount_ = -1;
    TVELDORParams params_;
    bool prepared_ = false;
    // The database and directory a prepared statement works in.
    std::unique_ptr<TDatabaseUse> preparedDatabase_;
    std::unique_ptr<TEngineQueryDirectory> directory_;
    std::unique_ptr<TQueryStatement> statement_;
    std::int64_t rowsAffected_ = 0;
    double executionTime_ = 0;
};

}  // namespace veldor::engine
