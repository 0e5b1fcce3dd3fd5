// SELECT execution: the WHERE pushdown, the row loop, the sorts that give
// DISTINCT, grouping and ORDER BY, the row limit and progress.
#include "engine/sql/data_query.h"

#include "engine/cursor/data_cursor.h"
#include "engine/expr/exp_evaluate.h"
#include "engine/expr/exp_filter.h"
#include "engine/expr/exp_values.h"
#include "engine/sql/query_grouping.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace veldor::engine {

namespace {

// Runs a prepared SELECT in one of three ways: as a filtered view on the driving cursor, as a
// single folded row, or as a row loop that fills a result table. In the loop each source record is
// tested, turned into a result record and appended; DISTINCT or grouping, then ORDER BY, then the
// row limit work on the stored rows. Expressions read the driving table's RecordBuffer, so records
// must be fetched into that buffer. WHERE conjuncts are split between cursor filters and trees
// evaluated per row, and both sets are rebuilt on each execution.
constexpr std::int64_t kFullPercent = 100;

// Read locks on the source tables for the whole row loop (WITH LOCKS).
class TSourceReadLocks {
public:
    explicit TSourceReadLocks(const std::vector<std::unique_ptr<TSourceTable>>& tables) {
        // A refused lock raises; the answer only tells of another
        // writer's change, which the row loop's filters see anyway.
        for (const auto& table : tables) {
            TDataTable& data = *table->Cursor->GetTable();
            static_cast<void>(data.UserReadLockTable());
            locked_.push_back(&data);
        }
    }
    // A lock that cannot be given back goes with its table's close.
    ~TSourceReadLocks() {
        for (TDataTable* table : locked_) {
            // The catch sits inside the loop, so one refused unlock does not keep the remaining
            // tables from being unlocked.
            try {
                table->UserReadUnlockTable();
            } catch (const EVELDOREngineError&) {
            }
        }
    }
    TSourceReadLocks(const TSourceReadLocks&) = delete;
    TSourceReadLocks& operator=(const TSourceReadLocks&) = delete;

private:
    std::vector<TDataTable*> locked_;
};

// The conjuncts of a tree joined by AND.
void CollectConjuncts(const TExpToken* node, std::vector<const TExpToken*>& parts) {
    // The left branch recurses and the right one loops, so parts keep their written order: (a AND
    // b) AND c gives a, b, c. An OR node is taken whole as one part.
    while (node != nullptr && node->NodeClass == enBINARY && node->Operator == eoAND) {
        CollectConjuncts(node->Left, parts);
        node = node->Right;
    }
    if (node != nullptr) parts.push_back(node);
}

}  // namespace

void TDataQuery::ExecuteQuery() {
    if (StatementKind != skSelect)
        RaiseStatementError(std::string(StatementKindName(StatementKind)) +
                            " statements are not supported yet");
    // Returns at once when already prepared. A refused statement also counts as prepared, so the
    // support check has to follow.
    PrepareQuery();
    CheckSupported();
    const auto start = std::chrono::steady_clock::now();
    {
        // Declared in an inner scope, so the locks are given back before the result is positioned
        // and counted, and also when a row raises.
        std::unique_ptr<TSourceReadLocks> locks;
        if (WithLocks) locks = std::make_unique<TSourceReadLocks>(SourceTables);
        if (IsLiveResult)
            ExecuteLiveQuery();
        else if (SingleRow)
            ExecuteSingleRowSelectQuery();
        else
            ExecuteSelectQuery();
    }
    ResultCursor->SetToBegin();
    RowsAffected = ResultCursor->GetRecordCount();
    ExecutionTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Executed = true;
}

// Every execution starts from the prepared state: the last one's filters go.
void TDataQuery::DropWhereFilters() {
    TDataCursor& cursor = *DrivingTable->Cursor;
    for (TFilter* filter : WhereFilters) cursor.DropFilter(filter);
    WhereFilters.clear();
    TempScanExpression.clear();
}

// Each conjunct an index can narrow becomes a filter of the driving cursor;
// the others are evaluated per row, unless `all` asks for filters only.
void TDataQuery::EvaluateWhereExpression(bool all) {
    DropWhereFilters();
    if (!WhereExpression) return;
    TDataCursor& cursor = *DrivingTable->Cursor;
    std::vector<const TExpToken*> parts;
    CollectConjuncts(WhereExpression.get(), parts);
    for (const TExpToken* part : parts) {
        TExpTokenPtr tree = BuildNextFilterExpression(
            part, &cursor, &TDataCursor::EvaluateFilterFieldData, cursor.GetLanguageID(),
            cursor.GetSortID(), false, false);
        // An olNone conjunct gains nothing from an index and goes to PassesScan. With `all` set
        // there is no row loop to test it, so it too must become a filter.
        if (!all && cursor.GetExpressionOptimizeLevel(eoNOTDEFINED, tree.get(), false) == olNone) {
            TempScanExpression.push_back(std::move(tree));
            continue;
        }
        TFilter* filter =
            cursor.AddFilter(nullptr, {}, tree.get(), true, nullptr, {}, false, false);
        // The cursor owns the tree once AddFilter has returned; until then the unique pointer
        // frees it if the call raises.
        static_cast<void>(tree.release());
        WhereFilters.push_back(filter);
        cursor.ActivateFilter(filter);
    }
}

bool TDataQuery::PassesScan(const std::uint8_t* record) {
    TDataCursor& cursor = *DrivingTable->Cursor;
    for (const TExpTokenPtr& tree : TempScanExpression) {
        TExpTokenPtr result =
            EvaluateExpressionToken(tree.get(), record, &cursor, &TDataCursor::EvaluateFilterFieldData,
                                    cursor.GetLanguageID(), cursor.GetSortID());
        if (!IsTrue(*result)) return false;
    }
    return true;
}

// Percent done in 64 bits; nothing to read counts as done.
bool TDataQuery::ReportProgress(std::int64_t done, std::int64_t total) {
    if (ProgressCallback == nullptr) return true;
    // 50 of 200 gives 5000 / 200 = 25; the division truncates, so 1 of 3 shows as 33.
    std::int64_t percent = total <= 0 ? kFullPercent : done * kFullPercent / total;
    if (percent > kFullPercent) percent = kFullPercent;
    bool proceed = true;
    ProgressCallback(ProgressContext, static_cast<std::uint16_t>(percent), proceed);
    return proceed;
}

// The order first: choosing an index after the filters would navigate
// past them.
void TDataQuery::ExecuteLiveQuery() {
    DropWhereFilters();
    DrivingTable->Cursor->SetIndexPos(LiveIndex);
    EvaluateWhereExpression(true);
    ReportProgress(1, 1);
}

// Rows can stop at the limit as they are appended only when no sort
// follows that would choose other rows.
bool TDataQuery::LimitAtAppend() const {
    return !Distinct && !HasGroupBy && OrderSatisfied;
}

void TDataQuery::ExecuteSelectQuery() {
    EvaluateWhereExpression(false);
    TDataCursor& source = *DrivingTable->Cursor;
    const std::int64_t total = source.GetRecordCount();
    const bool limitAtAppend = LimitAtAppend() && MaxNumOfRows >= 0;
    // The visible records bound the rows: conditions left to the row loop
    // only drop some.
    PlaceResultTable(limitAtAppend ? std::min<std::int64_t>(total, MaxNumOfRows) : total);
    TDataCursor& result = *ResultCursor;
    std::vector<std::uint8_t> row(result.GetRecordSize(), 0);
    // SourceColumnValue reads this very buffer, so the records have to land here and not in a
    // local one.
    std::uint8_t* record = DrivingTable->RecordBuffer.data();
    std::int64_t done = 0;
    std::int64_t appended = 0;
    source.SetToBegin();
    // The limit is tested before the read, so a limit of 0 reads nothing; a negative limit means
    // none.
    while (!(limitAtAppend && appended >= MaxNumOfRows) && source.GetNextRecord(record) == 0) {
        // A stop from the callback keeps the rows appended so far, and they are still sorted and
        // cut. Records that fail the scan count as done too.
        if (!ReportProgress(++done, total)) break;
        if (!PassesScan(record)) continue;
        // Clears what the last row left: PutResultValue writes nothing for an empty BLOB, so an
        // old value would stay.
        result.InitRecord(row.data());
        try {
            BuildResultRecord(row.data());
            result.AppendRecord(row.data(), false);
        } catch (...) {
            result.FreeAllBlobs();
            throw;
        }
        if (HasBlobColumns) result.FreeAllBlobs();
        ++appended;
    }
    // Appends leave the cursor's view as it was; it takes them in once.
    result.Refresh();
    SortResult();
    KeepFirstRows();
}

void TDataQuery::BuildResultRecord(std::uint8_t* record) {
    TDataCursor& result = *ResultCursor;
    std::uint8_t value[kFieldValueBufferSize + 1] = {};
    for (const auto& item : ResultFields) {
        const TResultField& field = *item;
        if (field.CountStar) {
            const std::int32_t one = 1;
            result.PutField(field.ResultFieldNumber, record, false, &one);
            continue;
        }
        // A plain column is copied in its stored form without evaluating a tree. BLOBs take the
        // general way below, because PutResultValue has to open them in the result.
        if (!field.IsExpression && field.Calculation == rcNone && field.ResultType != fldBlob) {
            bool blank = true;
            const TSourceTable& table = *field.SourceTable;
            table.Cursor->GetPhysicalField(field.SourceFieldNumber, table.RecordBuffer.data(),
                                           blank, value);
            result.PutField(field.ResultFieldNumber, record, false, blank ? nullptr : value);
            continue;
        }
        TDataCursor& source = *DrivingTable->Cursor;
        // The record argument is null because SourceColumnValue finds the row through the node's
        // source table.
        TExpTokenPtr evaluated =
            EvaluateExpressionToken(field.Expression.get(), nullptr, this,
                                    &TDataQuery::SourceColumnValue, source.GetLanguageID(),
                                    source.GetSortID());
        PutResultValue(field, *evaluated, record);
    }
}

// A value into its result column, converted where the column widens it
// (sums of small integers, averages).
void TDataQuery::PutResultValue(const TResultField& field, const TExpToken& value,
                                std::uint8_t* record) {
    TDataCursor& result = *ResultCursor;
    const std::uint16_t position = field.ResultFieldNumber;
    if (value.IsNull) {
        result.PutField(position, record, false, nullptr);
        return;
    }
    if (field.ResultType == fldBlob) {
        // The last byte of the value is not part of the BLOB: 6 value bytes store 5, and a value
        // of 1 byte leaves the column as InitRecord set it.
        const std::uint32_t size = value.ValueBytes() > 0 ? value.ValueBytes() - 1 : 0;
        if (size == 0) return;
        Check(result.OpenBlob(position, record, false, bomReadWrite));
        Check(result.PutBlob(position, record, false, static_cast<std::int32_t>(size),
                             value.Value(), 0));
        return;
    }
    std::uint8_t converted[kFieldValueBufferSize + 1] = {};
    const std::uint8_t* bytes = value.Value();
    // Equal types and non-numeric values are stored as they are. An integer value for a float
    // column is turned into a double first, so that the bytes handed over have the column's type.
    if (value.DataType != field.ResultType && IsNumericType(value.DataType)) {
        if (field.ResultType == fldFloat)
            StoreDouble(fldFloat, 0, converted, ValueAsDouble(value));
        else if (IsIntegerType(field.ResultType))
            StoreInt64(field.ResultType, 0, converted, ValueAsInt64(value));
        bytes = converted;
    }
    result.PutField(position, record, false, bytes);
}

void TDataQuery::ExecuteSingleRowSelectQuery() {
    PlaceResultTable(1);
    TDataCursor& source = *DrivingTable->Cursor;
    TDataCursor& result = *ResultCursor;
    std::vector<std::uint8_t> group(result.GetRecordSize(), 0);
    result.InitRecord(group.data());
    std::vector<std::uint8_t> row(result.GetRecordSize(), 0);
    groupRows_ = 0;
    // No row is read on this path. A condition left to PassesScan would not be tested, and the
    // count would come out too high.
    if (SimpleFunction) {
        // The lone COUNT(*): the visible records under every WHERE filter.
        EvaluateWhereExpression(true);
        const std::int32_t count = source.GetRecordCount();
        ReportProgress(1, 1);
        result.PutField(ResultFields[0]->ResultFieldNumber, group.data(), false, &count);
    } else {
        EvaluateWhereExpression(false);
        const std::int64_t total = source.GetRecordCount();
        std::uint8_t* record = DrivingTable->RecordBuffer.data();
        std::int64_t done = 0;
        source.SetToBegin();
        while (source.GetNextRecord(record) == 0) {
            if (!ReportProgress(++done, total)) break;
            if (!PassesScan(record)) continue;
            result.InitRecord(row.data());
            BuildResultRecord(row.data());
            // GroupRecords leaves the group record untouched on the first row, so the plain
            // columns have to be copied in beforehand.
            if (groupRows_ == 0) std::memcpy(group.data(), row.data(), group.size());
            GroupRecords(groupRows_ == 0, row.data(), group.data());
        }
        // Runs for no rows as well: the one row then has COUNT 0 and NULL in the other aggregates.
        FinishGroup(group.data());
    }
    // A limit of 0 leaves the result empty; a negative one does not limit.
    if (MaxNumOfRows != 0) result.AppendRecord(group.data(), false);
    result.Refresh();
}

void TDataQuery::SortOn(const std::vector<TSortColumn>& columns, bool distinct, bool grouping) {
    TDataCursor& result = *ResultCursor;
    TSortRequest request;
    for (const TSortColumn& column : columns) {
        // A copy, so the sort direction is not written into the cursor's own definition.
        TFieldDefinition field = result.GetPhysicalFieldDefinitionByPos(column.Position);
        SetSortDescending(field, column.Descending);
        request.fields.push_back(field);
    }
    request.distinct = distinct;
    // OrderByNoCase touches the ORDER BY sort alone; 'a' and 'A' remain separate groups and
    // distinct rows.
    request.caseInsensitive = !grouping && !distinct && OrderByNoCase;
    request.query = this;
    if (grouping) {
        request.accumulate = [](void* query, bool first, const std::uint8_t* source,
                                std::uint8_t* group) {
            static_cast<TDataQuery*>(query)->GroupRecords(first, source, group);
            return true;
        };
        request.finish = [](void* query, bool, const std::uint8_t*, std::uint8_t* group) {
            static_cast<TDataQuery*>(query)->FinishGroup(group);
            return true;
        };
        // HavingRecords reads totals from the group record, so it depends on FinishGroup having
        // written them.
        if (HavingExpression)
            request.keep = [](void* query, bool, const std::uint8_t*, std::uint8_t* group) {
                return static_cast<TDataQuery*>(query)->HavingRecords(group);
            };
    }
    request.privateDirectory = ResultCursor->GetDirectory()->GetSession().GetPrivateDirectory();
    result.GetTable()->DataFile().SortRecordBuffers(request);
    result.Refresh();
}

void TDataQuery::SortResult() {
    if (ResultCursor->GetRecordCount() == 0) return;
    if (Distinct) {
        std::vector<TSortColumn> all;
        for (const auto& field : ResultFields) all.push_back({field->ResultFieldNumber, false});
        SortOn(all, true, false);
    } else if (HasGroupBy) {
        SortOn(groupColumns_, false, true);
    }
    // Runs after the grouping sort, so ORDER BY can use finished totals such as a SUM column.
    if (!OrderSatisfied) SortOn(orderColumns_, false, false);
}

// After the sorts the first MaxNumOfRows rows are the result.
void TDataQuery::KeepFirstRows() {
    // LimitAtAppend gives the same answer as in the row loop, where the limit has then been
    // applied already.
    if (MaxNumOfRows < 0 || LimitAtAppend()) return;
    TDataCursor& result = *ResultCursor;
    std::vector<std::uint8_t> row(result.GetRecordSize(), 0);
    result.SetToBegin();
    // Steps over the rows to keep. With a limit of 3 and 5 rows, three reads succeed and the other
    // two rows are deleted; with fewer than 3 rows a read fails and nothing is deleted.
    for (std::int32_t kept = 0; kept < MaxNumOfRows; ++kept)
        if (result.GetNextRecord(row.data()) != 0) return;
    while (result.GetNextRecord(row.data()) == 0) result.DeleteRecord(row.data(), false);
    result.Refresh();
}

}  // namespace veldor::engine
