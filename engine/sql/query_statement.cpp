// The statement object: preparing a text and the sub-select queries.
#include "engine/sql/query_statement.h"

#include "engine/storage/engine_error.h"

#include <string>

namespace veldor::engine {

TQueryStatement::TQueryStatement(TQueryDirectory* directory)
    : Directory(directory), Parser(this) {
    Queries.push_back(std::make_unique<TDataQuery>(*this));
}

// Trees refer to sub-queries only: the queries may go in any order.
TQueryStatement::~TQueryStatement() = default;

void TQueryStatement::PrepareStatement(std::string_view text) {
    ParseMainQuery(text);
    MainQuery().CheckEndOfStatement();
    PrepareQueries();
}

void TQueryStatement::PrepareStatement(std::string_view text, std::size_t& position) {
    ParseMainQuery(text);
    position += static_cast<std::size_t>(Parser.GetCurPos());
    PrepareQueries();
}

// Sub-selects before the statement that uses them. Without an engine
// directory the statement is only parsed.
void TQueryStatement::PrepareQueries() {
    if (Directory == nullptr || Directory->GetDataDirectory() == nullptr) return;
    for (auto query = Queries.rbegin(); query != Queries.rend(); ++query) (*query)->PrepareQuery();
}

TDataCursor* TQueryStatement::ExecuteStatement() {
    for (std::size_t i = Queries.size(); i-- > 1;) Queries[i]->ExecuteQuery();
    MainQuery().ExecuteQuery();
    return MainQuery().GetResultCursor();
}

// Preparing again starts from nothing: the queries of the last text go,
// even when the statement has run.
void TQueryStatement::ParseMainQuery(std::string_view text) {
    TDataQuery& main = MainQuery();
    Parameters.clear();
    main.InitializeQuery();
    main.Executed = false;
    Queries.erase(Queries.begin() + 1, Queries.end());
    Parser.ErrorCode = ec::kSqlError;
    Parser.ErrorName.clear();
    Parser.Context.clear();
    Parser.SetExpression(text);
    Parser.NextToken();
    main.ParseQuery(false);
    main.AddParameters();
}

TExpSubQuery* TQueryStatement::ParseSubSelect(TExpressionParser& parser, TParseOptions) {
    auto query = std::make_unique<TDataQuery>(*this);
    TDataQuery* subSelect = query.get();
    AddDataQuery(std::move(query));
    // The enclosing clause goes on after the sub-select with its own context.
    const std::string context = parser.Context;
    subSelect->ParseQuery(true);
    parser.Context = context;
    return subSelect;
}

void TQueryStatement::AddDataQuery(std::unique_ptr<TDataQuery> query) {
    Queries.push_back(std::move(query));
}

void TQueryStatement::SetPasswordCallback(void* context, TQueryPasswordCallback callback) {
    MainQuery().PasswordContext = context;
    MainQuery().PasswordCallback = callback;
}

void TQueryStatement::SetQueryProgressCallback(void* context, TQueryProgressCallback callback) {
    MainQuery().ProgressContext = context;
    MainQuery().ProgressCallback = callback;
}

}  // namespace veldor::engine
