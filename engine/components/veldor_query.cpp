/*
 * Runs SQL text against a session's database, either as a dataset over a result or as a plain
 * execution. A change of the text drops the prepared statement and rebuilds the text with its
 * markers replaced; Prepare then builds a statement on a directory of the database, and opening or
 * ExecSQL executes it. Statement, directory and database use depend on each other in that order
 * and are released in it. Scripts run apart from this, with a statement, directory and database
 * use of their own.
 */
#include "engine/components/veldor_query.h"

#include "engine/components/param_markers.h"
#include "engine/components/veldor_session.h"
#include "engine/sql/query_directory.h"
#include "engine/sql/query_statement.h"
#include "platform/data/database_error.h"

#include <algorithm>

namespace veldor::engine {

namespace {

constexpr char kNoSQL[] = "No SQL statement available";
constexpr char kNoDatabase[] = "Cannot perform this operation on a closed database.";
// Shorter texts cannot be a statement.
constexpr std::size_t kShortestStatement = 2;

bool IsBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// Where the statement after a failed one starts: after the next ";" outside
// quotes, or the text's end.
std::size_t NextStatementStart(std::string_view text, std::size_t from) {
    // Holds the quote character that is open, or 0. Only the same character closes it, so in x
    // 'a;b'; y the semicolon at 4 is skipped and the one at 7 gives 8. A doubled quote closes and
    // reopens at once, which leaves the result right.
    char quote = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            return i + 1;
        }
    }
    return text.size();
}

}  // namespace

// A database opened through the session for as long as this object lives.
class TDatabaseUse {
public:
    TDatabaseUse(TVELDORSession& session, const std::string& name)
        : session_(session), database_(session.OpenDatabase(name)) {}
    ~TDatabaseUse() {
        try {
            session_.CloseDatabase(database_);
        } catch (...) {
            // Closing a database that ends a script cannot report.
        }
    }
    // A copy would close the database a second time for a single open.
    TDatabaseUse(const TDatabaseUse&) = delete;
    TDatabaseUse& operator=(const TDatabaseUse&) = delete;
    TDataDirectory& Directory() const {
        if (database_.Handle() == nullptr) throw platform::EDatabaseError(kNoDatabase);
        return *database_.Handle();
    }

private:
    TVELDORSession& session_;
    TVELDORDatabase& database_;
};

// The two numberings differ, so a cast would not do: kind 6 is ALTER TABLE, while the enumerator
// with value 6 is stCreateIndex.
TSQLStatementType StatementTypeOfKind(std::uint8_t kind) {
    switch (kind) {
    case 1: return stSelect;
    case 2: return stInsert;
    case 3: return stUpdate;
    case 4: return stDelete;
    case 5: return stCreateTable;
    case 6: return stAlterTable;
    case 7: return stDropTable;
    case 8: return stCreateIndex;
    case 9: return stDropIndex;
    default: return stUnknown;
    }
}

TVELDORQuery::TVELDORQuery() {
    sql_.OnChange = [this] { SQLChanged(); };
}

TVELDORQuery::~TVELDORQuery() {
    try {
        Close();
        UnPrepare();
    } catch (...) {
        // A destructor cannot report; the statement goes with the query.
    }
}

void TVELDORQuery::SQLChanged() {
    // The statement belongs to the old text, so it goes before the new text is taken in.
    Close();
    UnPrepare();
    const std::string text = sql_.Text();
    if (!paramCheck_) {
        preparedText_ = text;
        return;
    }
    TParamScan scan = ScanParamMarkers(text);
    preparedText_ = std::move(scan.preparedText);
    TVELDORParams fresh;
    for (const TParamMarker& marker : scan.markers)
        fresh.CreateParam(platform::ftUnknown, marker.name, ptUnknown);
    // Values are taken over from the old list before it is replaced, so editing the SQL need not
    // lose parameters already set.
    fresh.AssignValues(params_);
    params_ = std::move(fresh);
}

void TVELDORQuery::SetMaxRowCount(std::int32_t value) {
    maxRowCount_ = value;
    // A statement that is already prepared gets the limit at once; otherwise NewStatement passes
    // it on at the next Prepare.
    if (statement_) statement_->SetMaxNumOfRows(value);
}

void TVELDORQuery::CheckHasSQL() const {
    if (sql_.Count() == 0) throw platform::EDatabaseError(kNoSQL);
}

// The query is prepared only once its statement parsed: a failed parse
// leaves nothing behind.
void TVELDORQuery::Prepare() {
    if (prepared_) return;
    CheckInactive();
    if (preparedText_.size() < kShortestStatement) throw platform::EDatabaseError(kNoSQL);
    try {
        statement_ = NewStatement(requestLive_, maxRowCount_);
        statement_->PrepareStatement(preparedText_);
    } catch (...) {
        statement_.reset();
        ReleaseDatabase();
        throw;
    }
    prepared_ = true;
}

void TVELDORQuery::UnPrepare() {
    if (GetActive()) Close();
    // The statement holds a plain pointer to directory_, so it must be gone before ReleaseDatabase
    // destroys the directory.
    statement_.reset();
    ReleaseDatabase();
    prepared_ = false;
}

// Opens the database on first use and keeps it until ReleaseDatabase. This use is separate from
// the one an open dataset takes, so a prepared query holds its database even while closed.
TDataDirectory& TVELDORQuery::PreparedDirectory() {
    if (!preparedDatabase_) preparedDatabase_ = std::make_unique<TDatabaseUse>(DBSession(), GetDatabaseName());
    return preparedDatabase_->Directory();
}

void TVELDORQuery::ReleaseDatabase() {
    // The directory is built on the database's directory, so it goes before the use that keeps the
    // database open.
    directory_.reset();
    preparedDatabase_.reset();
}

std::unique_ptr<TQueryStatement> TVELDORQuery::NewStatement(bool wantLive, std::int32_t maxRows) {
    if (!directory_) directory_ = std::make_unique<TEngineQueryDirectory>(PreparedDirectory());
    auto statement = std::make_unique<TQueryStatement>(directory_.get());
    statement->SetWantLiveResult(wantLive);
    statement->SetMaxNumOfRows(maxRows);
    // Each callback casts its context back without a check: PasswordCallback expects the session,
    // ProgressCallback the query. Context and callback must be changed together.
    statement->SetPasswordCallback(&DBSession(), &TVELDORQuery::PasswordCallback);
    statement->SetQueryProgressCallback(this, &TVELDORQuery::ProgressCallback);
    return statement;
}

// Parameter values are not handed over yet: a statement with markers
// cannot run.
void TVELDORQuery::HandParameters() {
    if (params_.Count() == 0) return;
    throw platform::EDatabaseError("No value for parameter '" + params_.Items(0).Name + "'");
}

TDataCursor* TVELDORQuery::Execute() {
    HandParameters();
    TDataCursor* cursor = statement_->ExecuteStatement();
    rowsAffected_ = statement_->GetRowsAffected();
    executionTime_ = statement_->GetExecutionTime();
    return cursor;
}

void TVELDORQuery::InternalOpen() {
    CheckHasSQL();
    // Does nothing when the query is already prepared, so reopening runs the same statement again.
    Prepare();
    TVELDORDBDataSet::InternalOpen();
}

std::unique_ptr<TDataCursor> TVELDORQuery::CreateHandle() {
    // The cursor stays the statement's; the dataset only lets it go.
    return std::unique_ptr<TDataCursor>(Execute());
}

void TVELDORQuery::ExecSQL() {
    CheckInactive();
    CheckHasSQL();
    Prepare();
    static_cast<void>(Execute());
}

void TVELDORQuery::ExecSQLScript() {
    const std::string text = sqlScript_.Text();
    // Declared before the directory and thus destroyed after it. A query prepared from SQL keeps
    // its own statement and directory while the script runs.
    TDatabaseUse database(DBSession(), GetDatabaseName());
    TEngineQueryDirectory directory(database.Directory());
    std::int64_t totalRows = 0;
    double totalTime = 0;
    std::size_t position = 0;
    while (position < text.size() && !IsBlank(std::string_view(text).substr(position))) {
        const std::size_t start = position;
        try {
            TQueryStatement statement(&directory);
            statement.SetWantLiveResult(true);
            statement.SetPasswordCallback(&DBSession(), &TVELDORQuery::PasswordCallback);
            statement.SetQueryProgressCallback(this, &TVELDORQuery::ProgressCallback);
            // Parsing starts at start and moves position past the statement it read; on success
            // nothing else advances the loop.
            statement.PrepareStatement(std::string_view(text).substr(start), position);
            // A SELECT in a script is parsed but not run, and adds nothing to the totals.
            if (StatementTypeOfKind(statement.GetStatementType()) != stSelect) {
                static_cast<void>(statement.ExecuteStatement());
                totalRows += statement.GetRowsAffected();
                totalTime += statement.GetExecutionTime();
            }
        } catch (...) {
            bool stop = true;
            if (OnScriptError) OnScriptError(*this, std::current_exception(), stop);
            if (stop) throw;
            // If the failure came after parsing, position is already past the statement. If it did
            // not move, the text is skipped to the next semicolon; otherwise the same statement
            // would fail forever.
            if (position <= start) position = NextStatementStart(text, start);
        }
        // Published after each statement as running sums: statements that affect 3 and then 2 rows
        // show 3, then 5. When the script stops on an error, the sums of the earlier statements
        // remain.
        rowsAffected_ = totalRows;
        executionTime_ = totalTime;
    }
}

TSQLStatementType TVELDORQuery::StatementType() const {
    // prepared_ is set only after statement_ exists, so testing it also guards the pointer.
    return prepared_ ? StatementTypeOfKind(statement_->GetStatementType()) : stUnknown;
}

bool TVELDORQuery::ResultIsLive() const {
    return prepared_ && statement_->GetIsLiveResult();
}

void TVELDORQuery::SaveToTable(const std::string& tableName) {
    CheckActive();
    statement_->SaveResultToTable(tableName);
}

void TVELDORQuery::ProgressCallback(void* context, std::uint16_t percent, bool& proceed) {
    auto* query = static_cast<TVELDORQuery*>(context);
    // Without a handler, proceed keeps the value the caller gave it.
    if (query->OnQueryProgress) query->OnQueryProgress(*query, percent, proceed);
}

// The session asks its handler (the driver's answers from the connection
// string); whatever it adds, the open tries again.
bool TVELDORQuery::PasswordCallback(void* context, const std::string& /*table*/,
                                    std::string& /*password*/) {
    return static_cast<TVELDORSession*>(context)->GetPassword();
}

}  // namespace veldor::engine
