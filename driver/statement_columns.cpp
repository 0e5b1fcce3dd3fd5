// ODBCStatement: SQLNumResultCols, SQLDescribeCol and SQLColAttribute over
// the descriptors of the open result.
#include "driver/odbc_statement.h"

#include "driver/client_buffer.h"
#include "driver/column_attributes.h"

namespace veldor::odbc {

// Column numbers run from 1; bookmarks (column 0) are not offered.
std::optional<std::size_t> ODBCStatement::ColumnIndex(SQLUSMALLINT column) {
    if (column >= 1 && column <= descs.size()) return column - 1;
    Post(DiagCode::InvalidDescriptorIndex);
    return std::nullopt;
}

SQLRETURN ODBCStatement::NumResultCols(SQLSMALLINT* count) {
    ClearErrors();
    if (!resultSet) {
        Post(DiagCode::FunctionSequenceError);
        return SQL_ERROR;
    }
    if (count != nullptr) *count = static_cast<SQLSMALLINT>(descs.size());
    return SQL_SUCCESS;
}

SQLRETURN ODBCStatement::DescribeCol(SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT bufferLength,
                                     SQLSMALLINT* nameLength, SQLSMALLINT* dataType,
                                     SQLULEN* columnSize, SQLSMALLINT* decimalDigits,
                                     SQLSMALLINT* nullable) {
    ClearErrors();
    const std::optional<std::size_t> index = ColumnIndex(column);
    if (!index) return SQL_ERROR;
    const Desc& desc = descs[*index];
    const SQLRETURN rc = WriteUtf8Result(*this, desc.name, name, bufferLength, nameLength);
    if (rc == SQL_ERROR) return rc;
    if (dataType != nullptr) *dataType = desc.sqlType;
    if (columnSize != nullptr) *columnSize = desc.columnSize;
    if (decimalDigits != nullptr) *decimalDigits = desc.decimalDigits;
    if (nullable != nullptr) *nullable = desc.nullable;
    return rc;
}

SQLRETURN ODBCStatement::ColAttribute(SQLUSMALLINT column, SQLUSMALLINT identifier,
                                      SQLPOINTER character, SQLSMALLINT bufferLength,
                                      SQLSMALLINT* stringLength, SQLLEN* numeric) {
    ClearErrors();
    const auto count = static_cast<SQLSMALLINT>(descs.size());
    // The count needs no column: it is asked with column 0 as well.
    if (identifier == SQL_DESC_COUNT || identifier == SQL_COLUMN_COUNT) {
        if (numeric != nullptr) *numeric = count;
        return SQL_SUCCESS;
    }
    const std::optional<std::size_t> index = ColumnIndex(column);
    if (!index) return SQL_ERROR;
    return WriteColumnAttribute(*this, descs[*index], count, identifier, character, bufferLength,
                                stringLength, numeric);
}

}  // namespace veldor::odbc
