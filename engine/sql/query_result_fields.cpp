// SELECT preparation: the select list against the source tables. "*" is
// expanded, plain columns found, every tree verified and typed, and the
// columns named.
#include "engine/sql/data_query.h"

#include "engine/cursor/data_cursor.h"
#include "engine/expr/exp_verify.h"
#include "engine/sql/result_names.h"
#include "engine/storage/engine_error.h"
#include "engine/text/text_util.h"

namespace veldor::engine {

namespace {

// Works out the select list of a query before it runs. VerifyResultFields drives the work: stars
// are expanded first, then each item is numbered, tied to its source table and typed, and the
// columns are named last. VerifyPlainColumn records where a value comes from, and VerifyColumnTree
// verifies the item's expression and takes the result type from it. The results stay in the
// query's ResultFields, with HasAggregates and HasBlobColumns as summary flags, and
// ResultDefinitions later builds the result table's columns from them.
constexpr std::size_t kMaxResultColumns = 1024;
// Counts one byte beyond the declared length: ComputedDefinition takes 1 off, so 251 here becomes
// a string column of size 250.
constexpr std::uint32_t kMaxStringStorage = 251;
constexpr const char* kColumnsContext = "source columns";

// COUNT(*) also has "*" as its field name, but its Calculation is set, so it is not expanded.
bool IsAllFields(const TResultField& field) {
    return !field.IsExpression && field.Calculation == rcNone && field.FieldName == "*";
}

// The node carries names only; its type and size are known once VerifyColumnTree has verified it.
TExpTokenPtr FieldNode(const std::string& table, const std::string& name) {
    TExpTokenPtr node = NewExpToken();
    node->NodeClass = enFIELD;
    node->Operator = eoFIELD;
    node->Text = name;
    node->SetFieldName(name);
    node->SetTableName(table);
    return node;
}

}  // namespace

// "*" and "t.*" become one plain item per field, in field order.
void TDataQuery::ExpandAllFields() {
    std::vector<std::unique_ptr<TResultField>> expanded;
    for (auto& field : ResultFields) {
        if (!IsAllFields(*field)) {
            expanded.push_back(std::move(field));
            continue;
        }
        // A star stands for several columns, so it cannot take one name: "t.* AS x" is refused.
        if (!field->DefaultName)
            RaiseStatementError("Invalid use of column correlation name '" + field->ColumnName +
                                "' for '" + field->FieldName + "' specified in source columns");
        bool found = false;
        for (const auto& table : SourceTables) {
            // An unqualified "*" takes every source table in turn, while "t.*" skips those with
            // another correlation name.
            if (!field->TableName.empty() && !SameText(field->TableName, table->CorrelationName))
                continue;
            found = true;
            const TDataCursor& cursor = *table->Cursor;
            for (std::uint16_t i = 1; i <= cursor.GetPhysicalFieldCount(); ++i) {
                auto item = std::make_unique<TResultField>();
                const std::string name = cursor.GetPhysicalFieldDefinitionByPos(i).GetName();
                // The correlation name goes with the field name, so that a name two joined tables
                // share still points at this table.
                item->Expression = FieldNode(table->CorrelationName, name);
                item->TableName = table->CorrelationName;
                item->SetFieldName(name);
                expanded.push_back(std::move(item));
            }
        }
        if (!found)
            RaiseStatementError("Invalid column name '*' or table correlation name '" +
                                field->TableName + "' specified in source columns");
    }
    ResultFields = std::move(expanded);
}

void TDataQuery::VerifyResultFields() {
    ExpandAllFields();
    // Counted after the expansion, so a "*" weighs as many columns as it yields. The limit also
    // keeps the 16-bit column numbers below in range.
    if (ResultFields.size() > kMaxResultColumns)
        RaiseStatementError("Maximum number of columns (" + std::to_string(kMaxResultColumns) +
                            ") in result set exceeded");
    bool plain = false;
    for (std::size_t i = 0; i < ResultFields.size(); ++i) {
        TResultField& field = *ResultFields[i];
        field.ResultFieldNumber = static_cast<std::uint16_t>(i + 1);
        // Anything that is not an aggregate counts as plain here, constants and computed
        // expressions included.
        if (field.Calculation != rcNone)
            HasAggregates = true;
        else
            plain = true;
        // Must come before VerifyColumnTree, which reads the CountStar flag set here.
        if (!field.IsExpression) VerifyPlainColumn(field);
        VerifyColumnTree(field);
    }
    if (HasAggregates && plain && !HasGroupBy)
        RaiseStatementError(
            "Invalid use of aggregate function(s), the necessary GROUP BY clause is missing");
    NameResultFields();
}

// A plain column, or the column of an aggregate; COUNT(*) counts rows of
// the named (or first) table.
void TDataQuery::VerifyPlainColumn(TResultField& field) {
    if (field.Calculation == rcCount && field.FieldName == "*") {
        field.CountStar = true;
        for (const auto& table : SourceTables)
            if (field.TableName.empty() || SameText(field.TableName, table->CorrelationName)) {
                field.SourceTable = table.get();
                break;
            }
        if (field.SourceTable == nullptr)
            RaiseStatementError("Invalid column name '*' or table correlation name '" +
                                field.TableName + "' specified in source columns");
        // No particular field is counted; the number only has to be a valid 1-based position.
        field.SourceFieldNumber = 1;
        return;
    }
    // A throwaway token lets the expression resolver do the lookup; only the table and field
    // number it fills in are kept.
    TExpToken probe;
    probe.SetFieldName(field.FieldName);
    probe.SetTableName(field.TableName);
    if (!ResolveSourceColumn(this, probe))
        RaiseStatementError("Invalid column name '" + field.FieldName +
                            "' or table correlation name '" + field.TableName +
                            "' specified in source columns");
    field.SourceTable = static_cast<TSourceTable*>(const_cast<void*>(probe.SourceTable));
    field.SourceFieldNumber = probe.FieldNumber;
}

void TDataQuery::VerifyColumnTree(TResultField& field) {
    TExpToken* tree = field.Expression.get();
    VerifyExpressionToken(ec::kSqlError, {}, kColumnsContext, nullptr, tree, this,
                          &TDataQuery::ResolveSourceColumn, false);
    // A string constant that names a column turns out to be that column.
    if (field.IsExpression && field.Calculation == rcNone && tree->NodeClass == enFIELD) {
        // With the flag cleared, ResultDefinitions copies the source field's definition instead of
        // building a computed one.
        field.IsExpression = false;
        field.TableName = tree->TableName;
        field.SetFieldName(tree->FieldName);
        VerifyPlainColumn(field);
    }
    field.ResultType = tree->DataType;
    // Result columns do not number themselves, so an auto-increment source gives an ordinary
    // integer column.
    field.ResultSubType = tree->SubType == fst::kAutoInc ? fst::kNone : tree->SubType;
    field.ResultSize = static_cast<std::uint16_t>(tree->DataSize);
    field.ResultScale = tree->Scale;
    if (field.CountStar) {
        field.ResultType = ft::kInteger;
        field.ResultSubType = fst::kNone;
        field.ResultSize = 4;
    }
    // Tests the tree's own size, not the 16-bit ResultSize: a size of 65546 would be cut to 10
    // there and slip through.
    if (field.ResultType == ft::kString && tree->DataSize > kMaxStringStorage)
        RaiseStatementError("Column expression '" + field.ExpressionText +
                            "' exceeds the maximum allowable field size");
    // ResultFitsInMemory reads this flag to decide whether BLOB bytes count towards the memory
    // limit.
    if (field.ResultType == ft::kBlob) HasBlobColumns = true;
}

// Runs after all items are verified, because a string constant turned column has its field name
// only then. One TResultNames serves the whole list, which makes the names unique across it.
void TDataQuery::NameResultFields() {
    TResultNames names;
    for (const auto& field : ResultFields) {
        const std::string name = names.GetUniqueResultName(GetResultBaseName(*field));
        field->ColumnName = name;
    }
}

}  // namespace veldor::engine
