// SELECT preparation: ORDER BY, GROUP BY, DISTINCT and HAVING against the
// result columns.
#include "engine/sql/data_query.h"

#include "engine/expr/exp_verify.h"
#include "engine/sql/select_messages.h"
#include "engine/storage/engine_error.h"
#include "engine/text/text_util.h"

namespace veldor::engine {

namespace {

// Turns each ORDER BY and GROUP BY item into a 1-based position in ResultFields and rewrites the
// HAVING tree so that it reads result records instead of source rows. The positions go into
// orderColumns_ and groupColumns_, which the later sorts take as their keys. CheckOrderSatisfied
// compares these two lists, so it must run after they have been filled. HAVING is first verified
// and then reduced, because the reduction matches on the source table and field number that
// verification leaves in the nodes. A name or type that does not fit raises a statement error.
constexpr std::size_t kMaxClauseColumns = 1024;

std::string TooManyColumns(const char* clause) {
    return "Maximum number of columns (" + std::to_string(kMaxClauseColumns) + ") in " + clause +
           " clause exceeded";
}

// The node becomes a reference to result column `field`.
void MakeResultReference(TExpToken& node, const TResultField& field) {
    // A field reference is a leaf, so the operands of a replaced aggregate go first: SUM(Qty)
    // loses its Qty subtree here.
    FreeExpressionTokens(node.Left);
    FreeExpressionTokens(node.Right);
    FreeExpressionTokens(node.Third);
    node.NodeClass = enFIELD;
    node.Operator = eoFIELD;
    node.Text = field.ColumnName;
    node.SetFieldName(field.ColumnName);
    node.SetTableName({});
    node.FieldNumber = field.ResultFieldNumber;
    node.DataType = field.ResultType;
    node.SubType = field.ResultSubType;
    node.DataSize = field.ResultSize;
    node.Scale = field.ResultScale;
    // The null source table marks a result column: SourceColumnValue then reads the group record
    // rather than a source table's row buffer.
    node.SourceTable = nullptr;
}

}  // namespace

// A given number wins and the names are not looked at. Callers index ResultFields with the answer
// minus one, so a name that is not found raises instead of returning 0.
std::uint16_t TDataQuery::ResolveResultColumn(const std::string& table, const std::string& field,
                                              std::uint16_t number, const char* clause) const {
    if (number != 0) {
        if (number > ResultFields.size())
            RaiseStatementError("Invalid column number '" + std::to_string(number) +
                                "' specified in " + clause + " clause");
        return number;
    }
    const auto tableMatches = [&](const TResultField& item) {
        return table.empty() ||
               (item.SourceTable != nullptr && SameText(table, item.SourceTable->CorrelationName));
    };
    // Result names go before source names, and the first match wins. For SELECT A AS B, B AS C the
    // item B gives position 1 here, although source field B stands at position 2.
    for (const auto& item : ResultFields)
        if (SameText(item->ColumnName, field) && tableMatches(*item))
            return item->ResultFieldNumber;
    for (const auto& item : ResultFields)
        if (!item->IsExpression && item->Calculation == rcNone && SameText(item->FieldName, field) &&
            tableMatches(*item))
            return item->ResultFieldNumber;
    RaiseStatementError("Invalid column name '" + field + "' or table correlation name '" +
                        table + "' specified in " + clause + " clause");
}

void TDataQuery::VerifyOrderByFields() {
    if (OrderByFields.size() > kMaxClauseColumns) RaiseStatementError(TooManyColumns("ORDER BY"));
    // Emptied so that preparing again does not add the same keys twice.
    orderColumns_.clear();
    for (const TOrderByField& item : OrderByFields) {
        const std::uint16_t position =
            ResolveResultColumn(item.TableName, item.FieldName, item.ColumnNumber, "ORDER BY");
        if (ResultFields[position - 1]->ResultType == ft::kBlob)
            RaiseStatementError("Invalid BLOB column '" + ResultFields[position - 1]->ColumnName +
                                "' specified in ORDER BY clause");
        orderColumns_.push_back({position, item.Descending});
    }
}

void TDataQuery::VerifyGroupByFields() {
    if (GroupByFields.size() > kMaxClauseColumns) RaiseStatementError(TooManyColumns("GROUP BY"));
    groupColumns_.clear();
    for (const TGroupByField& item : GroupByFields) {
        const std::uint16_t position =
            ResolveResultColumn(item.TableName, item.FieldName, item.ColumnNumber, "GROUP BY");
        if (ResultFields[position - 1]->ResultType == ft::kBlob)
            RaiseStatementError("Invalid BLOB column '" + ResultFields[position - 1]->ColumnName +
                                "' specified in GROUP BY clause");
        groupColumns_.push_back({position, false});
    }
}

// DISTINCT compares whole rows, so the column limit and the BLOB ban cover the full select list.
void TDataQuery::VerifyDistinctFields() {
    if (ResultFields.size() > kMaxClauseColumns) RaiseStatementError(TooManyColumns("DISTINCT"));
    for (const auto& field : ResultFields)
        if (field->ResultType == ft::kBlob)
            RaiseStatementError("Invalid BLOB column '" + field->ColumnName +
                                "' specified in DISTINCT clause");
}

// Grouping and DISTINCT sort ascending and case-sensitively; an ORDER BY
// that asks for the same order needs no sort of its own.
void TDataQuery::CheckOrderSatisfied() {
    OrderSatisfied = !HasOrderBy || SingleRow;
    // A case-insensitive ORDER BY cannot lean on a case-sensitive sort, so the flag stays false.
    if (OrderSatisfied || OrderByNoCase) return;
    std::vector<TSortColumn> sorted;
    if (HasGroupBy) {
        sorted = groupColumns_;
    } else if (Distinct) {
        for (const auto& field : ResultFields) sorted.push_back({field->ResultFieldNumber, false});
    } else {
        return;
    }
    // Just an exact match counts. GROUP BY A, B with ORDER BY A has 2 keys against 1, so the
    // separate sort stays.
    if (sorted.size() != orderColumns_.size()) return;
    for (std::size_t i = 0; i < sorted.size(); ++i)
        if (sorted[i].Position != orderColumns_[i].Position || orderColumns_[i].Descending) return;
    OrderSatisfied = true;
}

// HAVING columns: source columns first, then result columns by name.
bool TDataQuery::ResolveHavingColumn(void* context, TExpToken& node) {
    auto& query = *static_cast<TDataQuery*>(context);
    if (ResolveSourceColumn(context, node)) return true;
    // A name with a table prefix can only mean a source column; result columns are found by bare
    // name.
    if (!node.TableName.empty()) return false;
    for (const auto& field : query.ResultFields) {
        if (!SameText(field->ColumnName, node.FieldName)) continue;
        MakeResultReference(node, *field);
        return true;
    }
    return false;
}

void TDataQuery::VerifyHavingExpression() {
    VerifyExpressionToken(ec::kSqlError, {}, sqlmsg::kHavingContext, nullptr,
                          HavingExpression.get(), this, &TDataQuery::ResolveHavingColumn, true);
    if (HavingExpression->DataType != ft::kBoolean)
        RaiseStatementError("HAVING clause must be a boolean expression");
}

// Each aggregate becomes the result column of the same kind over the same
// argument, each source column the plain result column showing it, so the
// tree is evaluated on grouped result records.
void TDataQuery::ReduceHavingExpression(TExpToken* node) {
    if (node == nullptr) return;
    const char* notFound = "Expression in HAVING clause not found in source columns";
    // Aggregates are matched whole, before any descent: reducing the argument first would change
    // the tree that is compared with the result column's expression.
    if (IsAggregate(node->Operator)) {
        const TResultCalculation calculation = CalculationOf(node->Operator);
        for (const auto& field : ResultFields) {
            if (field->Calculation != calculation ||
                !CompareExpressionTokens(field->Expression.get(), node))
                continue;
            MakeResultReference(*node, *field);
            return;
        }
        RaiseStatementError(notFound);
    }
    // Nodes that already refer to a result column have no source table and pass by.
    if (node->NodeClass == enFIELD && node->SourceTable != nullptr) {
        for (const auto& field : ResultFields) {
            if (field->IsExpression || field->Calculation != rcNone ||
                field->SourceTable != node->SourceTable ||
                field->SourceFieldNumber != node->FieldNumber)
                continue;
            MakeResultReference(*node, *field);
            return;
        }
        RaiseStatementError(notFound);
    }
    // In HAVING SUM(Qty) > 10 the comparison falls through to here, and its left operand is
    // replaced on the next call.
    ReduceHavingExpression(node->Left);
    ReduceHavingExpression(node->Right);
    ReduceHavingExpression(node->Third);
}

}  // namespace veldor::engine
