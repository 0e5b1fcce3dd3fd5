// ODBCStatement: SQLBindCol, SQLFetch, SQLFetchScroll and SQLGetData. The
// position is kept explicitly (before the first row, on row k, after the
// last), so every orientation, absolute and relative ones included, is
// answered from it; values go through the one conversion routine.
#include "driver/odbc_statement.h"

#include "driver/result_values.h"
#include "engine/components/veldor_query.h"

namespace veldor::odbc {

namespace {

using Place = TFetchPosition::Place;

// Where a move asks to go, as a row number: below 1 is before the first
// row, above `count` after the last.
std::optional<SQLLEN> TargetRow(SQLSMALLINT orientation, SQLLEN offset, const TFetchPosition& at,
                                SQLLEN count) {
    const SQLLEN current = at.place == Place::BeforeFirst ? 0
                           : at.place == Place::AfterLast ? count + 1
                                                          : at.row;
    switch (orientation) {
    case SQL_FETCH_NEXT: return current + 1;
    case SQL_FETCH_PRIOR: return current - 1;
    case SQL_FETCH_FIRST: return 1;
    case SQL_FETCH_LAST: return count;
    case SQL_FETCH_ABSOLUTE:
        if (offset < 0) return count + offset + 1;
        return offset;
    case SQL_FETCH_RELATIVE: return current + offset;
    default: return std::nullopt;
    }
}

}  // namespace

SQLRETURN ODBCStatement::BindCol(SQLUSMALLINT column, SQLSMALLINT targetType,
                                 SQLPOINTER targetValue, SQLLEN bufferLength, SQLLEN* indicator) {
    ClearErrors();
    if (targetValue != nullptr && bufferLength < 0) {
        Post(DiagCode::InvalidLength);
        return SQL_ERROR;
    }
    // Before a result exists the number cannot be checked against it.
    if (column == 0 || (executed && resultSet && column > descs.size())) {
        Post(DiagCode::InvalidDescriptorIndex);
        return SQL_ERROR;
    }
    auto found = std::find_if(bindings.begin(), bindings.end(),
                              [column](const Binding& b) { return b.columnNumber == column; });
    if (targetValue == nullptr && indicator == nullptr) {
        if (found != bindings.end()) bindings.erase(found);
        return SQL_SUCCESS;
    }
    if (found == bindings.end()) found = bindings.insert(bindings.end(), Binding{});
    *found = Binding{this, static_cast<SQLSMALLINT>(column), targetType, targetValue, indicator,
                     bufferLength};
    return SQL_SUCCESS;
}

SQLRETURN ODBCStatement::Fetch() {
    return FetchScroll(SQL_FETCH_NEXT, 0);
}

SQLRETURN ODBCStatement::FetchScroll(SQLSMALLINT orientation, SQLLEN offset) {
    ClearErrors();
    if (!executed) {
        Post(DiagCode::FunctionSequenceError);
        return SQL_ERROR;
    }
    if (!HasOpenResult()) {
        Post(DiagCode::InvalidCursorState);
        return SQL_ERROR;
    }
    const SQLRETURN moved = MoveTo(orientation, offset);
    if (moved != SQL_SUCCESS) return ReportRow(moved);
    return ReportRow(FillBoundColumns());
}

SQLRETURN ODBCStatement::ExtendedFetch(SQLUSMALLINT orientation, SQLLEN offset,
                                       SQLULEN* rowCount, SQLUSMALLINT* rowStatus) {
    const SQLRETURN result = FetchScroll(static_cast<SQLSMALLINT>(orientation), offset);
    WriteRowReport(result, rowCount, rowStatus);
    return result;
}

// The row status array and the fetched count, where the client set them.
SQLRETURN ODBCStatement::ReportRow(SQLRETURN result) {
    WriteRowReport(result, rowsFetchedPtr, rowStatusPtr);
    return result;
}

void ODBCStatement::WriteRowReport(SQLRETURN result, SQLULEN* rowCount, SQLUSMALLINT* rowStatus) {
    if (rowCount != nullptr) *rowCount = result == SQL_NO_DATA || result == SQL_ERROR ? 0 : 1;
    if (rowStatus == nullptr) return;
    switch (result) {
    case SQL_SUCCESS: *rowStatus = SQL_ROW_SUCCESS; break;
    case SQL_SUCCESS_WITH_INFO: *rowStatus = SQL_ROW_SUCCESS_WITH_INFO; break;
    case SQL_NO_DATA: *rowStatus = SQL_ROW_NOROW; break;
    default: *rowStatus = SQL_ROW_ERROR; break;
    }
}

// Moves the dataset to the target row; sequential steps use Next and Prior,
// anything else the record number.
SQLRETURN ODBCStatement::MoveTo(SQLSMALLINT orientation, SQLLEN offset) {
    const SQLLEN count = resultSet->RecordCount();
    const std::optional<SQLLEN> target = TargetRow(orientation, offset, position, count);
    if (!target) {
        Post(DiagCode::FetchTypeOutOfRange);
        return SQL_ERROR;
    }
    pieces.assign(descs.size(), TPieceState{});
    longDataColumn = -1;
    if (*target < 1 || *target > count) {
        position = TFetchPosition{*target < 1 ? Place::BeforeFirst : Place::AfterLast, 0};
        return SQL_NO_DATA;
    }
    const bool onRow = position.place == Place::OnRow;
    if (*target == 1) {
        resultSet->First();
    } else if (*target == count) {
        resultSet->Last();
    } else if (onRow && *target == position.row + 1) {
        resultSet->Next();
    } else if (onRow && *target == position.row - 1) {
        resultSet->Prior();
    } else {
        resultSet->SetRecNo(static_cast<int>(*target));
    }
    position = TFetchPosition{Place::OnRow, *target};
    fetchPosition = 0;
    return SQL_SUCCESS;
}

// Each bound column is written whole; the worst outcome is the fetch's.
SQLRETURN ODBCStatement::FillBoundColumns() {
    SQLRETURN result = SQL_SUCCESS;
    for (const Binding& binding : bindings) {
        const std::optional<std::size_t> index = ColumnIndex(binding.columnNumber);
        if (!index) return SQL_ERROR;
        TPieceState whole;
        const TTarget target{binding.targetType, binding.targetValue, binding.bufferLength,
                             binding.indicator};
        const SQLRETURN rc = ReadColumn(*index, target, whole);
        if (rc == SQL_ERROR) return rc;
        if (rc == SQL_SUCCESS_WITH_INFO) result = rc;
    }
    return result;
}

SQLRETURN ODBCStatement::GetData(SQLUSMALLINT column, SQLSMALLINT targetType,
                                 SQLPOINTER targetValue, SQLLEN bufferLength, SQLLEN* indicator) {
    ClearErrors();
    if (!executed) {
        Post(DiagCode::FunctionSequenceError);
        return SQL_ERROR;
    }
    if (!HasOpenResult() || position.place != Place::OnRow) {
        Post(DiagCode::InvalidCursorState);
        return SQL_ERROR;
    }
    const std::optional<std::size_t> index = ColumnIndex(column);
    if (!index) return SQL_ERROR;
    // Reading another column drops what is left of the last one.
    const auto current = static_cast<SQLINTEGER>(*index);
    if (longDataColumn != current) {
        if (longDataColumn >= 0) pieces[static_cast<std::size_t>(longDataColumn)] = TPieceState{};
        const TResultColumn& source = columns[*index];
        pieceValue = ReadColumnValue(*resultSet, *source.field, source.codePage);
        longDataColumn = current;
    }
    if (targetType == SQL_C_DEFAULT || targetType == SQL_ARD_TYPE)
        targetType = descs[*index].type.defaultCType;
    return ConvertColumnValue(*this, pieceValue,
                              TTarget{targetType, targetValue, bufferLength, indicator},
                              pieces[*index]);
}

SQLRETURN ODBCStatement::ReadColumn(std::size_t index, const TTarget& target, TPieceState& piece) {
    const TResultColumn& column = columns[index];
    const TColumnValue value = ReadColumnValue(*resultSet, *column.field, column.codePage);
    return ConvertColumnValue(*this, value, target, piece);
}

}  // namespace veldor::odbc
