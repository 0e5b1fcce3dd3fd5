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
#include "engine/text/language_list.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace veldor::engine {

class TQueryStatement;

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
using TPasswordCallback = bool (*)(void* context, const std::string& table, std::string& password);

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
    TPasswordCallback PasswordCallback = nullptr;
    void* ProgressContext = nullptr;
    TQueryProgressCallback ProgressCallback = nullptr;

private:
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
