// Exported entry points: result columns and data transfer.
#include "driver/entry_guard.h"
#include "driver/odbc_statement.h"

using namespace veldor::odbc;

extern "C" {

// OnStatement answers SQL_INVALID_HANDLE for a null handle before the lambda runs, so the lambda
// can take a reference. It also runs the lambda before returning, which is why capturing the
// arguments by reference works here and below.
SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT StatementHandle, SQLSMALLINT* ColumnCount) {
    return OnStatement(StatementHandle,
                       [&](ODBCStatement& statement) { return statement.NumResultCols(ColumnCount); });
}

// BufferLength and NameLength belong to ColumnName, the one text among the outputs; the remaining
// pointers receive single numbers.
SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                 SQLCHAR* ColumnName, SQLSMALLINT BufferLength,
                                 SQLSMALLINT* NameLength, SQLSMALLINT* DataType,
                                 SQLULEN* ColumnSize, SQLSMALLINT* DecimalDigits,
                                 SQLSMALLINT* Nullable) {
    return OnStatement(StatementHandle, [&](ODBCStatement& statement) {
        return statement.DescribeCol(ColumnNumber, ColumnName, BufferLength, NameLength, DataType,
                                     ColumnSize, DecimalDigits, Nullable);
    });
}

// In ODBC, FieldIdentifier decides which output is used: text fields go to CharacterAttribute with
// its two lengths, numeric fields to NumericAttribute.
SQLRETURN SQL_API SQLColAttribute(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                  SQLUSMALLINT FieldIdentifier, SQLPOINTER CharacterAttribute,
                                  SQLSMALLINT BufferLength, SQLSMALLINT* StringLength,
                                  SQLLEN* NumericAttribute) {
    return OnStatement(StatementHandle, [&](ODBCStatement& statement) {
        return statement.ColAttribute(ColumnNumber, FieldIdentifier, CharacterAttribute,
                                      BufferLength, StringLength, NumericAttribute);
    });
}

// The target and indicator addresses are used by later fetches, after this call has returned, so
// the application must keep that memory alive while the column is bound.
SQLRETURN SQL_API SQLBindCol(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                             SQLSMALLINT TargetType, SQLPOINTER TargetValue, SQLLEN BufferLength,
                             SQLLEN* StrLen_or_Ind) {
    return OnStatement(StatementHandle, [&](ODBCStatement& statement) {
        return statement.BindCol(ColumnNumber, TargetType, TargetValue, BufferLength,
                                 StrLen_or_Ind);
    });
}

// Takes no buffers: a row reaches the application through columns bound earlier or through
// SQLGetData afterwards.
SQLRETURN SQL_API SQLFetch(SQLHSTMT StatementHandle) {
    return OnStatement(StatementHandle, [](ODBCStatement& statement) { return statement.Fetch(); });
}

// FetchOffset has a meaning only for some orientations, such as SQL_FETCH_ABSOLUTE and
// SQL_FETCH_RELATIVE.
SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT StatementHandle, SQLSMALLINT FetchOrientation,
                                 SQLLEN FetchOffset) {
    return OnStatement(StatementHandle, [&](ODBCStatement& statement) {
        return statement.FetchScroll(FetchOrientation, FetchOffset);
    });
}

// ODBC 2 applications (PHP's odbc among them) fetch through this; the
// Driver Manager passes it only to drivers that have it.
SQLRETURN SQL_API SQLExtendedFetch(SQLHSTMT StatementHandle, SQLUSMALLINT FetchOrientation,
                                   SQLLEN FetchOffset, SQLULEN* RowCountPtr,
                                   SQLUSMALLINT* RowStatusArray) {
    // The row count and status array come as arguments here, whereas SQLFetchScroll takes those
    // addresses from statement attributes. The two calls therefore need separate methods on the
    // statement.
    return OnStatement(StatementHandle, [&](ODBCStatement& statement) {
        return statement.ExtendedFetch(FetchOrientation, FetchOffset, RowCountPtr, RowStatusArray);
    });
}

// Has the same arguments as SQLBindCol, but the target is filled during this call and the column
// is read from the current row.
SQLRETURN SQL_API SQLGetData(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                             SQLSMALLINT TargetType, SQLPOINTER TargetValue, SQLLEN BufferLength,
                             SQLLEN* StrLen_or_Ind) {
    return OnStatement(StatementHandle, [&](ODBCStatement& statement) {
        return statement.GetData(ColumnNumber, TargetType, TargetValue, BufferLength,
                                 StrLen_or_Ind);
    });
}

}  // extern "C"
