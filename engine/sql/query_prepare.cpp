// SELECT preparation: the steps in their order, the source tables, the
// WHERE tree and the choice between a live and a canned result.
#include "engine/sql/data_query.h"

#include "engine/cursor/data_cursor.h"
#include "engine/expr/exp_verify.h"
#include "engine/sql/query_grouping.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/select_messages.h"
#include "engine/storage/engine_error.h"
#include "engine/text/language_settings.h"
#include "engine/text/text_util.h"

namespace veldor::engine {

namespace {

// Takes a parsed SELECT to the point where it can be run. Tables are opened first, since name
// lookup reads their cursors; then the result columns and WHERE are verified, and the query
// becomes either a live view on the driving cursor or a canned result with its sort keys and table
// definition. The lookup functions here also serve as callbacks for expression checking and
// evaluation, where the node's SourceTable tells source columns from result columns. An error on
// the way leaves the query unprepared.
constexpr const char* kNotBooleanWhere = "WHERE or JOIN clause must be a boolean expression";
constexpr std::size_t kMaxLiveOrderFields = 16;

}  // namespace

// Clears what preparation and execution derived; with Prepared false, the next PrepareQuery goes
// through its steps again. The parsed clauses are not touched.
void TDataQuery::ResetExecutionState() {
    FreeResultTable();
    resultDefinitions_.clear();
    resultRecordSize_ = 0;
    WhereFilters.clear();
    TempScanExpression.clear();
    groupState_.clear();
    orderColumns_.clear();
    groupColumns_.clear();
    Prepared = unsupported_ = false;
    unsupportedWhat_.clear();
    DrivingTable = nullptr;
    IsLiveResult = InPlaceResult = false;
    LiveIndex = kNoIndex;
    SingleRow = SimpleFunction = OrderSatisfied = HasBlobColumns = HasAggregates = false;
}

// Joins and sub-selects are parsed but run only in a later version; they
// are refused when the query is run.
void TDataQuery::CheckSupported() const {
    if (unsupported_) RaiseStatementError(unsupportedWhat_ + " are not supported yet");
}

void TDataQuery::PrepareQuery() {
    if (StatementKind != skSelect || Prepared) return;
    const TQueryDirectory* directory = Statement.Directory;
    if (directory == nullptr || directory->GetDataDirectory() == nullptr)
        RaiseStatementError("No directory to run the statement in");
    // Later steps treat the two as exclusive: SortResult either removes duplicates or groups.
    if (Distinct && HasGroupBy) Distinct = false;
    if (HasJoins || IsSubSelect || Statement.Queries.size() > 1) {
        // Marked rather than raised, so preparing succeeds and CheckSupported raises on execution.
        // With joins and sub-selects together the message names the joins.
        unsupported_ = true;
        unsupportedWhat_ = HasJoins ? "Joins" : "Sub-select queries";
        Prepared = true;
        return;
    }
    // Lives until the function returns, so the names and expressions below are checked under the
    // session's language and sort.
    TLanguageSettingsSwitch language(directory->GetSessionLanguageID(),
                                     directory->GetSessionSortID());
    OpenSourceTables();
    VerifyResultFields();
    if (!HasGroupBy) {
        if (HasHaving)
            RaiseStatementError("A GROUP BY clause must exist in order to use the HAVING clause");
        // Aggregates without GROUP BY fold the whole source into one row. SimpleFunction narrows
        // this to a lone COUNT(*), which execution answers from the record count without reading
        // rows.
        SingleRow = HasAggregates;
        SimpleFunction = SingleRow && ResultFields.size() == 1 && ResultFields[0]->CountStar &&
                         SourceTables.size() == 1;
    }
    VerifyWhereExpression();
    // Sets LiveIndex, which CanReturnLiveResult reads, so it must come first.
    if (WantLiveResult) CheckForLiveOrderBy();
    if (CanReturnLiveResult()) {
        IsLiveResult = InPlaceResult = true;
        SetupLiveMapping();
    } else {
        if (HasHaving) {
            VerifyHavingExpression();
            ReduceHavingExpression(HavingExpression.get());
        }
        VerifyOrderByFields();
        if (HasGroupBy) VerifyGroupByFields();
        if (Distinct) VerifyDistinctFields();
        CheckOrderSatisfied();
        PrepareResultTable();
    }
    Prepared = true;
}

void TDataQuery::OpenSourceTables() {
    TDataDirectory& directory = *Statement.Directory->GetDataDirectory();
    for (const auto& table : SourceTables)
        table->OpenSourceTable(directory, PasswordContext, PasswordCallback);
    // The first table drives the row loop; there must be at least one, as front() on an empty
    // vector is undefined.
    DrivingTable = SourceTables.front().get();
}

// Columns of the WHERE, HAVING and select-list trees: by correlation name
// when one is given, else the first source table with a field of the name.
bool TDataQuery::ResolveSourceColumn(void* context, TExpToken& node) {
    auto& query = *static_cast<TDataQuery*>(context);
    bool tableFound = node.TableName.empty();
    for (const auto& table : query.SourceTables) {
        if (!node.TableName.empty()) {
            if (!SameText(node.TableName, table->CorrelationName)) continue;
            tableFound = true;
        }
        const TDataCursor& cursor = *table->Cursor;
        for (std::uint16_t position = 1; position <= cursor.GetPhysicalFieldCount(); ++position) {
            const TFieldDefinition& field = cursor.GetPhysicalFieldDefinitionByPos(position);
            if (!SameText(field.GetName(), node.FieldName)) continue;
            // The position and type found are stored in the node: checking needs the type,
            // evaluation the position and the source table.
            node.FieldNumber = position;
            node.DataType = field.GetType();
            node.SubType = field.GetSubtype();
            node.DataSize = field.GetStorageSize();
            node.Scale = field.GetDecimals();
            node.SourceTable = table.get();
            return true;
        }
    }
    // WHERE alone gets this message, through the parser context set in VerifyWhereExpression.
    // Elsewhere false goes back to the caller; for HAVING that lets ResolveHavingColumn go on.
    if (!tableFound && query.Parser().Context == sqlmsg::kWhereContext)
        query.RaiseStatementError("Table correlation name '" + node.TableName +
                                  "' referenced in WHERE clause is not defined in the FROM clause");
    return false;
}

// A value of a source column from its table's current record; a column
// of the result (HAVING) from the group record given.
bool TDataQuery::SourceColumnValue(void* context, const void* record, TExpToken& node) {
    auto& query = *static_cast<TDataQuery*>(context);
    if (node.SourceTable == nullptr)
        return TDataCursor::EvaluateCalculatedFieldData(query.ResultCursor, record, node);
    auto* table = static_cast<TSourceTable*>(const_cast<void*>(node.SourceTable));
    return TDataCursor::EvaluateCalculatedFieldData(table->Cursor, table->RecordBuffer.data(),
                                                    node);
}

void TDataQuery::VerifyWhereExpression() {
    if (!WhereExpression) return;
    Parser().Context = sqlmsg::kWhereContext;
    VerifyExpressionToken(ec::kSqlError, {}, sqlmsg::kWhereContext, nullptr,
                          WhereExpression.get(), this, &TDataQuery::ResolveSourceColumn, true);
    // Cleared so that a later HAVING lookup does not raise the WHERE message.
    Parser().Context.clear();
    if (WhereExpression->DataType != ft::kBoolean) RaiseStatementError(kNotBooleanWhere);
    // Comparisons put their column on the left, as filters expect.
    TDataCursor::NormalizeFilter(WhereExpression.get());
}

// The first index of the driving table whose leading fields are the ORDER
// BY columns, in order and direction, gives a live result its order.
void TDataQuery::CheckForLiveOrderBy() {
    LiveIndex = kNoIndex;
    if (!HasOrderBy || OrderByFields.size() > kMaxLiveOrderFields) return;
    std::vector<std::uint16_t> fieldNumbers;
    bool allDescending = true;
    bool anyDescending = false;
    bool hasString = false;
    for (const TOrderByField& item : OrderByFields) {
        const std::uint16_t position = ResolveResultColumn(item.TableName, item.FieldName,
                                                           item.ColumnNumber, "ORDER BY");
        const TResultField& field = *ResultFields[position - 1];
        // An index orders stored fields, so one computed column or one from another table rules
        // the live order out.
        if (field.IsExpression || field.Calculation != rcNone || field.SourceTable != DrivingTable)
            return;
        const TFieldDefinition& definition =
            DrivingTable->Cursor->GetPhysicalFieldDefinitionByPos(field.SourceFieldNumber);
        // Indexes name their fields by field number, which is collected here instead of the
        // position.
        fieldNumbers.push_back(definition.GetNumber());
        hasString = hasString || definition.GetType() == fldString;
        allDescending = allDescending && item.Descending;
        anyDescending = anyDescending || item.Descending;
    }
    // ORDER BY A, B DESC leaves allDescending false and anyDescending true; the loop below looks
    // for one direction per index, so no slot is tried.
    if (anyDescending && !allDescending) return;
    TDataTable& table = *DrivingTable->Cursor->GetTable();
    if (!table.IndexFile().GetIsOpen()) return;
    TIndexFile& file = table.IndexFile();
    // Slot 0 is the primary index and the others start at 1, so the count itself is still a valid
    // slot.
    for (std::uint16_t slot = table.HasPrimaryIndex() ? 0 : 1; slot <= file.GetIndexCount();
         ++slot) {
        const TIndexDefinition index = file.GetIndexDefinition(static_cast<std::uint8_t>(slot));
        // A longer index will do, as its leading fields are what is compared: ORDER BY A can use
        // an index on A, B.
        if (index.GetFieldCount() < fieldNumbers.size()) continue;
        if (index.GetDescending() != allDescending) continue;
        if (hasString && index.GetCaseInsensitive() != OrderByNoCase) continue;
        bool same = true;
        for (std::size_t i = 0; i < fieldNumbers.size() && same; ++i)
            same = index.GetField(i) == fieldNumbers[i] && !index.GetFieldDescending(i);
        if (!same) continue;
        LiveIndex = static_cast<std::uint8_t>(slot);
        return;
    }
}

bool TDataQuery::CanReturnLiveResult() const {
    if (!WantLiveResult || !ResultTableName.empty() || Distinct || HasJoins || HasGroupBy ||
        HasAggregates || HasHaving || HasBlobColumns)
        return false;
    // An ORDER BY without a fitting index needs a sort of its own, which the live path does not
    // do; the canned result is taken.
    if (HasOrderBy && LiveIndex == kNoIndex) return false;
    return IsSubSelect ? !HasExpressions : Statement.Queries.size() == 1;
}

// The result columns become the driving cursor's field table: plain
// columns over their slots, expressions as calculated fields.
void TDataQuery::SetupLiveMapping() {
    TDataCursor& cursor = *DrivingTable->Cursor;
    std::vector<TFieldDefinition> mapped = ResultDefinitions();
    for (std::size_t i = 0; i < ResultFields.size(); ++i) {
        const TResultField& field = *ResultFields[i];
        mapped[i].SetNumber(static_cast<std::uint16_t>(i + 1));
        mapped[i].UpdateFieldSize();
        if (field.IsExpression) {
            // An expression has no slot in the record, so it gets no offset and is computed from
            // the tree attached below.
            mapped[i].SetNotStored(true);
            continue;
        }
        const TFieldDefinition& source =
            cursor.GetPhysicalFieldDefinitionByPos(field.SourceFieldNumber);
        // The result field points at the source field's own place in the record, so reading it
        // needs no copied row.
        mapped[i].SetOffset(source.GetOffset());
        mapped[i].SetSubtype(source.GetSubtype());
    }
    // The mapping goes in first, as the trees are attached by the new field numbers.
    cursor.SetFieldMapping(static_cast<std::uint16_t>(mapped.size()), mapped.data());
    for (std::size_t i = 0; i < ResultFields.size(); ++i) {
        if (!ResultFields[i]->IsExpression) continue;
        cursor.SetCalculatedFieldTree(static_cast<std::uint16_t>(i + 1),
                                      TExpTokenPtr(CopyExpressionTokens(
                                          ResultFields[i]->Expression.get())));
    }
    cursor.SetIsResultSet(true);
    // The result is the driving cursor itself, so moving or filtering one affects the other.
    ResultCursor = &cursor;
}

}  // namespace veldor::engine
