// TDataQuery: one SQL statement, or one IN sub-select inside it, as parsed.
// The statement (TQueryStatement) owns every query; a query owns its source
// tables, result fields, ORDER BY and GROUP BY items and its WHERE and
// HAVING trees. Parsing runs under the session's language settings and
// reports every syntax error as the SQL error (11949). A query is also the
// sub-query an enTUPLE node of an enclosing WHERE tree refers to.
#pragma once

#include "engine/expr/exp_parser.h"
#include "engine/sql/order_fields.h"
#include "engine/sql/result_field.h"
#include "engine/sql/source_table.h"
#include "engine/storage/field_definition.h"
#include "engine/text/language_list.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace veldor::engine {

class TQueryStatement;
class TDataCursor;
class TDataDirectory;
class TFilter;
struct TGroupState;

enum TStatementKind : std::uint8_t {
    skNone = 0,
    skSelect = 1,
    skInsert = 2,
    skUpdate = 3,
    skDelete = 4,
    skCreateTable = 5,
    skAlterTable = 6,
    skDropTable = 7,
    skCreateIndex = 8,
    skDropIndex = 9,
};

// "SELECT", "CREATE TABLE", ... as the kind's messages name it.
const char* StatementKindName(std::uint8_t kind);

// Called with (context, percent done, in/out continue flag).
using TQueryProgressCallback = void (*)(void* context, std::uint16_t percent, bool& proceed);
// Called with (context, table name, out password); false when none is given.
using TQueryPasswordCallback = bool (*)(void* context, const std::string& table, std::string& password);

class TDataQuery : public TExpSubQuery {
public:
    explicit TDataQuery(TQueryStatement& statement);
    ~TDataQuery() override;
    TDataQuery(const TDataQuery&) = delete;
    TDataQuery& operator=(const TDataQuery&) = delete;

    // Back to the state before any parse: lists emptied, trees freed.
    void InitializeQuery();
    void ParseQuery(bool isSubSelect);
    void ParseSelectQuery();
    // Appends the query's parameter nodes to the statement's list in text
    // order; the parameters of a sub-select are taken at its place.
    void AddParameters();
    // Raises the kind's "End of ... statement expected" error unless the
    // current token ends the text.
    void CheckEndOfStatement() const;

    // SELECT preparation and execution (query_prepare*.cpp, query_execute.cpp,
    // query_grouping.cpp, query_result_table.cpp). Preparation needs the
    // statement directory's engine directory.
    void PrepareQuery();
    void ExecuteQuery();
    // Copies the result to a new table `name` (a plain name lies in the
    // statement's directory).
    void SaveResultToTable(const std::string& name);
    TDataCursor* GetResultCursor() const { return ResultCursor; }

    // The sub-query side: execution of sub-selects is not there yet.
    int GetResultColumnCount() const override;
    bool VerifyResultColumn(TExpToken& column) override;
    bool ContainsValue(const TExpToken& value) override;

    TQueryStatement& Statement;
    std::uint8_t StatementKind = skNone;
    bool IsSubSelect = false;
    bool Executed = false;
    double ExecutionTime = 0;
    bool WantLiveResult = false;
    std::int64_t RowsAffected = 0;
    std::int32_t MaxNumOfRows = -1;
    bool Distinct = false;
    bool HasWhere = false;
    bool HasJoins = false;
    bool NoJoinOptimize = false;
    bool HasGroupBy = false;
    bool HasHaving = false;
    bool HasOrderBy = false;
    bool OrderByNoCase = false;
    bool WithLocks = false;
    bool InMemoryResult = false;
    std::string ResultTableName;
    TLanguageID ResultLanguageID = 0;
    TSortID ResultSortID = 0;
    bool ResultEncrypted = false;
    std::string ResultPassword;
    std::vector<std::unique_ptr<TSourceTable>> SourceTables;
    std::vector<std::unique_ptr<TResultField>> ResultFields;
    std::vector<TOrderByField> OrderByFields;
    std::vector<TGroupByField> GroupByFields;
    TExpTokenPtr WhereExpression;
    TExpTokenPtr HavingExpression;
    bool HasAverage = false;
    bool HasExpressions = false;
    void* PasswordContext = nullptr;
    TQueryPasswordCallback PasswordCallback = nullptr;
    void* ProgressContext = nullptr;
    TQueryProgressCallback ProgressCallback = nullptr;

    // Execution state.
    bool Prepared = false;
    TSourceTable* DrivingTable = nullptr;
    TDataCursor* ResultCursor = nullptr;
    TDataDirectory* ResultDirectory = nullptr;
    bool IsLiveResult = false;
    bool InPlaceResult = false;
    std::uint8_t LiveIndex = 255;
    bool SingleRow = false;
    bool SimpleFunction = false;
    bool OrderSatisfied = false;
    bool HasBlobColumns = false;
    bool HasAggregates = false;
    // The single-table conditions no index narrows, AND-ed, evaluated per row.
    std::vector<TExpTokenPtr> TempScanExpression;
    // The WHERE pushdown filters of the last execution, on the driving cursor.
    std::vector<TFilter*> WhereFilters;
    // An unnamed result whose rows can take at most this many bytes (the
    // rows the filters leave times the record size, plus the BLOBs it may
    // copy) is made in memory; a larger one is a table on disk.
    std::int64_t MemoryResultLimit = kDefaultMemoryResultLimit;
    static constexpr std::int64_t kDefaultMemoryResultLimit = std::int64_t{4} << 20;

private:
    struct TSortColumn {
        std::uint16_t Position = 0;  // result field position
        bool Descending = false;
    };

    // Preparation.
    void ResetExecutionState();
    void CheckSupported() const;
    void OpenSourceTables();
    void VerifyResultFields();
    void ExpandAllFields();
    void VerifyPlainColumn(TResultField& field);
    void VerifyColumnTree(TResultField& field);
    void NameResultFields();
    void VerifyWhereExpression();
    void CheckForLiveOrderBy();
    bool CanReturnLiveResult() const;
    void SetupLiveMapping();
    void VerifyHavingExpression();
    void ReduceHavingExpression(TExpToken* node);
    std::uint16_t ResolveResultColumn(const std::string& table, const std::string& field,
                                      std::uint16_t number, const char* clause) const;
    void VerifyOrderByFields();
    void VerifyGroupByFields();
    void VerifyDistinctFields();
    void CheckOrderSatisfied();
    static bool ResolveSourceColumn(void* context, TExpToken& node);
    static bool ResolveHavingColumn(void* context, TExpToken& node);
    static bool SourceColumnValue(void* context, const void* record, TExpToken& node);
    // Result table (query_result_table.cpp).
    std::vector<TFieldDefinition> ResultDefinitions() const;
    void AssignResultTableParams(std::string& name, bool& temporary, bool inMemory);
    void PrepareResultTable();
    void CreateResultTable(bool inMemory);
    void PlaceResultTable(std::int64_t rowBound);
    bool ResultFitsInMemory(std::int64_t rowBound) const;
    void FreeResultTable();
    void EmptyResultTable();
    // Execution.
    void DropWhereFilters();
    void EvaluateWhereExpression(bool all);
    void ExecuteLiveQuery();
    void ExecuteSelectQuery();
    void ExecuteSingleRowSelectQuery();
    bool PassesScan(const std::uint8_t* record);
    void BuildResultRecord(std::uint8_t* record);
    void PutResultValue(const TResultField& field, const TExpToken& value, std::uint8_t* record);
    bool ReportProgress(std::int64_t done, std::int64_t total);
    bool LimitAtAppend() const;
    void SortResult();
    void SortOn(const std::vector<TSortColumn>& columns, bool distinct, bool grouping);
    void KeepFirstRows();
    // Grouping (query_grouping.cpp).
    void GroupRecords(bool first, const std::uint8_t* source, std::uint8_t* group);
    void FinishGroup(std::uint8_t* group);
    bool HavingRecords(const std::uint8_t* group);

    std::unique_ptr<TDataCursor> resultCursor_;
    // The canned result's columns, fixed at preparation; an unnamed result
    // table is made from them at execution.
    std::vector<TFieldDefinition> resultDefinitions_;
    std::uint32_t resultRecordSize_ = 0;
    bool resultInMemory_ = false;
    bool resultInPlace_ = false;
    bool unsupported_ = false;
    std::string unsupportedWhat_;
    std::vector<TSortColumn> orderColumns_;
    std::vector<TSortColumn> groupColumns_;
    std::vector<TGroupState> groupState_;
    std::int64_t groupRows_ = 0;

    // Parsing.
    TExpressionParser& Parser() const;
    [[noreturn]] void RaiseStatementError(const std::string& message) const;
    [[noreturn]] void RaiseExpectedToken(const char* prefix) const;
    void ChooseStatementKind();
    void ParseStatementOfKind();

    // SELECT, in the order of its clauses.
    void ParseSelectList();
    void ParseResultName(TResultField& field);
    bool IsNameToken() const;
    void ParseInto();
    void ParseFrom();
    TSourceTable& ParseSourceTable(const char* nameExpected, bool afterJoin, bool atFront);
    void ParseSourceAlias(TSourceTable& table, bool afterJoin);
    bool ParseJoin();
    void ParseJoinTail(TJoinType type);
    void ParseGroupBy();
    void ParseOrderBy();
    bool ParseColumnItem(std::string& table, std::string& field, std::uint16_t& number,
                         const char* clause);
    void ParseTableOptions();
    void ParseLanguage();
    void ParseEncryption();

    void ParseSelectColumnExpression(TResultField& field);
    void ClassifyAggregate(TResultField& field);
    void MarkAsExpression(TResultField& field);
    // Returns the new condition (the WHERE tree owns it).
    TExpToken* ParseWhereExpression(bool allowSubSelects);
    void ParseHavingExpression();
    void PrepareNextJoinExpression(TJoinType type, TExpToken* tree) const;
    void CheckForParameters(TExpToken* tree);
    void CheckForDuplicateSourceTable(const TSourceTable& table) const;
};

}  // namespace veldor::engine
