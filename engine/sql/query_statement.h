// TQueryStatement: the object a query component holds for one SQL text.
// It owns the statement's expression parser (whose tokenizer reads the SQL
// too) and every query: the statement itself first, then each IN sub-select
// in the order the text gives them. Parameters lists the "?" nodes of all
// queries in binding order; the nodes belong to the trees. One thread uses
// a statement at a time; parsing switches the process-wide language settings
// to the session's under their lock.
#pragma once

#include "engine/expr/exp_parser.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_directory.h"
#include "engine/storage/field_definition.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace veldor::engine {

class TQueryStatement : public TExpParserOwner {
public:
    // The directory is not owned and must outlive the statement.
    explicit TQueryStatement(TQueryDirectory* directory);
    ~TQueryStatement() override;
    TQueryStatement(const TQueryStatement&) = delete;
    TQueryStatement& operator=(const TQueryStatement&) = delete;

    // Parses one statement: the text may end in ";" and blanks, nothing else
    // ("End of ... statement expected"). With an engine directory the
    // statement is also prepared: its tables open and its result is set up.
    void PrepareStatement(std::string_view text);
    // Parses the first statement of a script and adds to `position` the
    // offset of the next statement's first token (or of the text's end).
    void PrepareStatement(std::string_view text, std::size_t& position);

    // Binds parameter i from definition i and its slot in `record`: a flag
    // byte (0 for NULL) and the value as a record holds it; a BLOB slot
    // holds a 32-bit length and the address of the bytes.
    void SetStatementParameters(std::span<const TFieldDefinition> definitions,
                                std::span<const std::uint8_t> record);

    // Runs the statement; a SELECT answers its result cursor (owned by the
    // statement, valid until the next prepare).
    TDataCursor* ExecuteStatement();
    void SaveResultToTable(const std::string& name) { MainQuery().SaveResultToTable(name); }
    bool GetIsLiveResult() const { return MainQuery().IsLiveResult; }
    bool GetInPlaceResult() const { return MainQuery().InPlaceResult; }

    std::uint8_t GetStatementType() const { return MainQuery().StatementKind; }
    double GetExecutionTime() const { return MainQuery().ExecutionTime; }
    std::int64_t GetRowsAffected() const { return MainQuery().RowsAffected; }
    bool GetWantLiveResult() const { return MainQuery().WantLiveResult; }
    void SetWantLiveResult(bool value) { MainQuery().WantLiveResult = value; }
    std::int32_t GetMaxNumOfRows() const { return MainQuery().MaxNumOfRows; }
    void SetMaxNumOfRows(std::int32_t value) { MainQuery().MaxNumOfRows = value; }
    void SetMemoryResultLimit(std::int64_t bytes) { MainQuery().MemoryResultLimit = bytes; }
    void SetPasswordCallback(void* context, TQueryPasswordCallback callback);
    void SetQueryProgressCallback(void* context, TQueryProgressCallback callback);

    TExpSubQuery* ParseSubSelect(TExpressionParser& parser, TParseOptions options) override;
    void AddDataQuery(std::unique_ptr<TDataQuery> query);

    TDataQuery& MainQuery() { return *Queries.front(); }
    const TDataQuery& MainQuery() const { return *Queries.front(); }

    TQueryDirectory* Directory;
    TExpressionParser Parser;
    std::vector<std::unique_ptr<TDataQuery>> Queries;
    std::vector<TExpToken*> Parameters;

private:
    void PrepareQueries();
    void ParseMainQuery(std::string_view text);
    void BindParameter(TExpToken& node, const TFieldDefinition& definition,
                       std::span<const std::uint8_t> record) const;
};

}  // namespace veldor::engine
