// Grouping: the callbacks the result sort calls per group, and the fold of
// single-row aggregates. Rows arrive as result records whose aggregate
// columns hold the row's own value (1 or NULL for COUNT); the totals run
// in TGroupState and reach the group record when the group ends.
#include "engine/sql/data_query.h"

#include "engine/cursor/data_cursor.h"
#include "engine/expr/exp_evaluate.h"
#include "engine/expr/exp_values.h"
#include "engine/sql/query_grouping.h"

#include <string>

namespace veldor::engine {

namespace {

// Folds the rows of a group into running totals and writes these into the group record when the
// group ends. GroupRecords takes one row at a time and sets up groupState_ on the first;
// FinishGroup then stores each total in the column's own type, after which HavingRecords can test
// the record. The result sort drives these calls for GROUP BY, while the single-row SELECT makes
// the first two itself. groupRows_ counts the rows taken in and goes back to 0 at the end of a
// group.
void AddChecked(std::int64_t& total, std::int64_t value, std::uint8_t type) {
    // On overflow the builtin returns true and leaves the wrapped sum in total, so the error has
    // to be raised here. The message names the value added.
    if (__builtin_add_overflow(total, value, &total))
        RaiseConversionError(std::to_string(value), type);
}

void FoldBest(TGroupState& state, const TExpToken& value, TLanguageID language, TSortID sort) {
    if (state.Best) {
        const int order = CompareValues(value, *state.Best, language, sort);
        // Equal values keep the one already held. For MIN with 5 held, 3 compares below and
        // replaces it; 5 or 7 returns here.
        if (state.Calculation == rcMin ? order >= 0 : order <= 0) return;
    } else {
        state.Best = NewExpToken();
    }
    state.Best->Copy(value);
    // The kept token stands alone and must not point into another tree.
    state.Best->Left = state.Best->Right = state.Best->Third = state.Best->Parent = nullptr;
    state.Best->ResizeValueBuffer(value.ValueBytes());
    std::copy_n(value.Value(), value.ValueBytes(), state.Best->Value());
}

void StartGroupStates(std::vector<TGroupState>& states,
                      const std::vector<std::unique_ptr<TResultField>>& fields) {
    states.clear();
    for (const auto& field : fields) {
        // Plain columns have no state, so groupState_ can be shorter than ResultFields, and
        // Position leads back to the column.
        if (field->Calculation == rcNone) continue;
        TGroupState& state = states.emplace_back();
        state.Calculation = field->Calculation;
        state.Position = field->ResultFieldNumber;
        state.CountStar = field->CountStar;
    }
}

}  // namespace

void TDataQuery::GroupRecords(bool first, const std::uint8_t* source, std::uint8_t* group) {
    TDataCursor& result = *ResultCursor;
    if (first) StartGroupStates(groupState_, ResultFields);
    ++groupRows_;
    TExpToken value;
    value.ResizeValueBuffer(kFieldValueBufferSize + 1);
    for (TGroupState& state : groupState_) {
        // COUNT(*) counts rows before the NULL test below, which the other aggregates go through.
        if (state.CountStar) {
            ++state.Count;
            continue;
        }
        const TFieldDefinition& field = result.GetPhysicalFieldDefinitionByPos(state.Position);
        bool blank = true;
        value.ZeroValue();
        result.GetPhysicalField(state.Position, source, blank, value.Value());
        // NULL takes no part: 10, NULL, 20 gives Count 2 and an average of 30 / 2 = 15.
        if (blank) continue;
        ++state.Count;
        value.DataType = field.GetType();
        value.SubType = field.GetSubtype();
        value.DataSize = field.GetStorageSize();
        value.Scale = field.GetDecimals();
        switch (state.Calculation) {
        case rcSum:
            if (value.DataType == fldFloat)
                state.FloatSum += ValueAsDouble(value);
            else if (value.DataType == fldBCD)
                AddChecked(state.CurrencySum, ValueAsCurrency(value), value.DataType);
            else
                AddChecked(state.IntegerSum, ValueAsInt64(value), value.DataType);
            break;
        case rcAvg:
            state.FloatSum += ValueAsDouble(value);
            break;
        case rcMin:
        case rcMax:
            FoldBest(state, value, result.GetLanguageID(), result.GetSortID());
            break;
        default:
            break;
        }
    }
    if (first) return;
    // Other columns keep the group's last non-NULL value.
    std::uint8_t slot[kFieldValueBufferSize + 1] = {};
    for (const auto& field : ResultFields) {
        if (field->Calculation != rcNone || field->ResultType == fldBlob) continue;
        bool blank = true;
        result.GetPhysicalField(field->ResultFieldNumber, source, blank, slot);
        if (!blank) result.PutPhysicalField(field->ResultFieldNumber, group, slot);
    }
}

// The totals into the group record; a sum that does not fit its column is
// the conversion error.
void TDataQuery::FinishGroup(std::uint8_t* group) {
    TDataCursor& result = *ResultCursor;
    // No row means no call to GroupRecords, so states of an earlier run could still be here.
    if (groupRows_ == 0) StartGroupStates(groupState_, ResultFields);
    std::uint8_t value[kFieldValueBufferSize + 1] = {};
    for (const TGroupState& state : groupState_) {
        const TFieldDefinition& field = result.GetPhysicalFieldDefinitionByPos(state.Position);
        const std::uint8_t type = field.GetType();
        // COUNT goes before the NULL case, so a group without values gives 0 where SUM, AVG, MIN
        // and MAX give NULL.
        if (state.Calculation == rcCount) {
            if (!FitsIntegerType(type, state.Count))
                RaiseConversionError(std::to_string(state.Count), type);
            StoreInt64(type, 0, value, state.Count);
        } else if (state.Count == 0) {
            result.PutPhysicalField(state.Position, group, nullptr);
            continue;
        } else if (state.Calculation == rcAvg) {
            StoreDouble(type, 0, value, state.FloatSum / static_cast<double>(state.Count));
        } else if (state.Calculation == rcSum && type == fldFloat) {
            StoreDouble(type, 0, value, state.FloatSum);
        } else if (state.Calculation == rcSum && type == fldBCD) {
            StoreCurrency(type, field.GetDecimals(), value, state.CurrencySum);
        } else if (state.Calculation == rcSum) {
            // The 64-bit total may exceed a narrower column: 3000000000 does not fit a signed
            // 32-bit integer and raises.
            if (!FitsIntegerType(type, state.IntegerSum))
                RaiseConversionError(std::to_string(state.IntegerSum), type);
            StoreInt64(type, 0, value, state.IntegerSum);
        } else {
            // Best is set here, since a Count above 0 means at least one value was folded.
            result.PutPhysicalField(state.Position, group, state.Best->Value());
            continue;
        }
        result.PutPhysicalField(state.Position, group, value);
    }
    groupRows_ = 0;
}

// The tree must have been reduced, so that its columns read from this group record.
bool TDataQuery::HavingRecords(const std::uint8_t* group) {
    TDataCursor& result = *ResultCursor;
    TExpTokenPtr answer =
        EvaluateExpressionToken(HavingExpression.get(), group, this, &TDataQuery::SourceColumnValue,
                                result.GetLanguageID(), result.GetSortID());
    return IsTrue(*answer);
}

}  // namespace veldor::engine
