// A query's life before execution: initial state, the choice of statement
// kind and the parse under the session's language.
#include "engine/sql/data_query.h"

#include "engine/cursor/data_cursor.h"
#include "engine/sql/query_grouping.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/select_messages.h"
#include "engine/storage/engine_error.h"
#include "engine/text/language_settings.h"

#include <array>

namespace veldor::engine {

namespace {

// Takes a query from a clean state to a parsed statement. ParseQuery resets the members, sets up
// error reporting and language, picks the statement kind from the leading words and hands over to
// the parse routine. SELECT alone is parsed; the other kinds are recognized and then refused with
// a message naming them. Position and error settings live in the statement's parser, so the order
// of these steps matters.
constexpr std::array<const char*, 10> kKindNames = {
    "",      "SELECT",       "INSERT",      "UPDATE",     "DELETE",
    "CREATE TABLE", "ALTER TABLE", "DROP TABLE", "CREATE INDEX", "DROP INDEX",
};

// The words that may stand between CREATE and INDEX.
constexpr std::array<const char*, 7> kCreateIndexWords = {
    "INDEX", "UNIQUE", "ASC", "ASCENDING", "DESC", "DESCENDING", "NOCASE",
};

}  // namespace

// The kind is used directly as an index, so the table's order must follow the sk constants. A
// value of 10 or more yields an empty name.
const char* StatementKindName(std::uint8_t kind) {
    return kind < kKindNames.size() ? kKindNames[kind] : "";
}

TDataQuery::TDataQuery(TQueryStatement& statement) : Statement(statement) {}

// The result table and its directory go with the query; a destructor
// cannot report a failure to close them.
TDataQuery::~TDataQuery() {
    try {
        FreeResultTable();
    } catch (const EVELDOREngineError&) {
    }
}

// The parser belongs to the statement, so queries built on the same statement share its position
// and error settings.
TExpressionParser& TDataQuery::Parser() const {
    return Statement.Parser;
}

void TDataQuery::InitializeQuery() {
    ResetExecutionState();
    StatementKind = skNone;
    IsSubSelect = false;
    ExecutionTime = 0;
    RowsAffected = 0;
    Distinct = HasWhere = HasJoins = NoJoinOptimize = false;
    HasGroupBy = HasHaving = HasOrderBy = OrderByNoCase = false;
    WithLocks = InMemoryResult = false;
    ResultTableName.clear();
    ResultLanguageID = 0;
    ResultSortID = 0;
    ResultEncrypted = false;
    ResultPassword.clear();
    SourceTables.clear();
    ResultFields.clear();
    OrderByFields.clear();
    GroupByFields.clear();
    WhereExpression.reset();
    HavingExpression.reset();
    HasAverage = HasExpressions = false;
}

// Uses the code and name stored in the parser, so ParseQuery must set them before anything can
// fail.
void TDataQuery::RaiseStatementError(const std::string& message) const {
    RaiseError(Parser().ErrorCode, Parser().ErrorName, {}, {}, message);
}

// The prefix has to end with an opening quote, because the current token and the closing quote are
// appended to it.
void TDataQuery::RaiseExpectedToken(const char* prefix) const {
    RaiseStatementError(prefix + Parser().TokenAsString() + "'");
}

void TDataQuery::ParseQuery(bool isSubSelect) {
    // An executed query keeps its parsed state; a second call changes nothing.
    if (Executed) return;
    // The reset clears IsSubSelect, so the flag is set only after it.
    InitializeQuery();
    IsSubSelect = isSubSelect;
    if (isSubSelect) WantLiveResult = true;
    TExpressionParser& parser = Parser();
    parser.ErrorCode = ec::kSqlError;
    parser.ErrorName.clear();
    const TQueryDirectory* directory = Statement.Directory;
    // This object must stay in scope through both calls below, so that the whole parse runs under
    // the session's language. Without a directory the ANSI standard language and default sort are
    // used.
    TLanguageSettingsSwitch language(
        directory != nullptr ? directory->GetSessionLanguageID() : kLanguageAnsiStandard,
        directory != nullptr ? directory->GetSessionSortID() : kSortDefault);
    ChooseStatementKind();
    ParseStatementOfKind();
}

void TDataQuery::ChooseStatementKind() {
    TExpressionParser& parser = Parser();
    if (parser.CheckTokenSymbol("SELECT")) {
        StatementKind = skSelect;
    } else if (parser.CheckTokenSymbol("INSERT")) {
        StatementKind = skInsert;
    } else if (parser.CheckTokenSymbol("UPDATE")) {
        StatementKind = skUpdate;
    } else if (parser.CheckTokenSymbol("DELETE")) {
        StatementKind = skDelete;
    } else if (parser.CheckTokenSymbol("CREATE")) {
        // Steps past CREATE; the word after it decides the kind and is still the current token
        // when the parse routine starts.
        parser.NextToken();
        if (parser.CheckTokenSymbol("TABLE")) {
            StatementKind = skCreateTable;
        } else {
            // Any of these words settles on CREATE INDEX, so UNIQUE is enough here; whether INDEX
            // follows is not checked at this point.
            for (const char* word : kCreateIndexWords)
                if (parser.CheckTokenSymbol(word)) StatementKind = skCreateIndex;
            // Relies on InitializeQuery having set skNone: if no word matched, the kind is still
            // unset.
            if (StatementKind == skNone) RaiseExpectedToken(sqlmsg::kCreateKindExpected);
        }
    } else if (parser.CheckTokenSymbol("ALTER")) {
        parser.NextToken();
        if (!parser.CheckTokenSymbol("TABLE")) RaiseExpectedToken(sqlmsg::kAlterKindExpected);
        StatementKind = skAlterTable;
    } else if (parser.CheckTokenSymbol("DROP")) {
        parser.NextToken();
        if (parser.CheckTokenSymbol("TABLE"))
            StatementKind = skDropTable;
        else if (parser.CheckTokenSymbol("INDEX"))
            StatementKind = skDropIndex;
        else
            RaiseExpectedToken(sqlmsg::kDropKindExpected);
    } else {
        RaiseExpectedToken(sqlmsg::kStatementExpected);
    }
}

// The other kinds' statements come with their own parse routines; until
// then they are refused rather than half read.
void TDataQuery::ParseStatementOfKind() {
    if (StatementKind == skSelect) {
        ParseSelectQuery();
        return;
    }
    RaiseStatementError(std::string(StatementKindName(StatementKind)) +
                        " statements are not supported yet");
}

// Meant for after a statement has been read: any token left over is an error that names the
// statement kind and quotes the token.
void TDataQuery::CheckEndOfStatement() const {
    if (Parser().CheckToken(tkEnd)) return;
    // The temporary string lives until the call returns, so passing its c_str() is valid.
    RaiseExpectedToken(("End of " + std::string(StatementKindName(StatementKind)) +
                        " statement expected, instead found '")
                           .c_str());
}

int TDataQuery::GetResultColumnCount() const {
    return static_cast<int>(ResultFields.size());
}

// The call raises and does not come back, which is why no value is returned; ContainsValue works
// the same way.
bool TDataQuery::VerifyResultColumn(TExpToken&) {
    RaiseStatementError("Sub-select queries are not supported yet");
}

bool TDataQuery::ContainsValue(const TExpToken&) {
    RaiseStatementError("Sub-select queries are not supported yet");
}

}  // namespace veldor::engine
