// Exported entry points: result columns and data transfer. They need a result
// dataset, which arrives with statement execution; until then they refuse.
#include "driver/entry_guard.h"

using namespace veldor::odbc;

extern "C" {

SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT StatementHandle, SQLSMALLINT* /*ColumnCount*/) {
    return NotYetAvailable(StatementHandle, "SQLNumResultCols", false);
}

SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT StatementHandle, SQLUSMALLINT /*ColumnNumber*/,
                                 SQLCHAR* /*ColumnName*/, SQLSMALLINT /*BufferLength*/,
                                 SQLSMALLINT* /*NameLength*/, SQLSMALLINT* /*DataType*/,
                                 SQLULEN* /*ColumnSize*/, SQLSMALLINT* /*DecimalDigits*/,
                                 SQLSMALLINT* /*Nullable*/) {
    return NotYetAvailable(StatementHandle, "SQLDescribeCol", false);
}

SQLRETURN SQL_API SQLColAttribute(SQLHSTMT StatementHandle, SQLUSMALLINT /*ColumnNumber*/,
                                  SQLUSMALLINT /*FieldIdentifier*/,
                                  SQLPOINTER /*CharacterAttribute*/, SQLSMALLINT /*BufferLength*/,
                                  SQLSMALLINT* /*StringLength*/, SQLLEN* /*NumericAttribute*/) {
    return NotYetAvailable(StatementHandle, "SQLColAttribute", false);
}

SQLRETURN SQL_API SQLBindCol(SQLHSTMT StatementHandle, SQLUSMALLINT /*ColumnNumber*/,
                             SQLSMALLINT /*TargetType*/, SQLPOINTER /*TargetValue*/,
                             SQLLEN /*BufferLength*/, SQLLEN* /*StrLen_or_Ind*/) {
    return NotYetAvailable(StatementHandle, "SQLBindCol", false);
}

SQLRETURN SQL_API SQLFetch(SQLHSTMT StatementHandle) {
    return NotYetAvailable(StatementHandle, "SQLFetch", false);
}

SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT StatementHandle, SQLSMALLINT /*FetchOrientation*/,
                                 SQLLEN /*FetchOffset*/) {
    return NotYetAvailable(StatementHandle, "SQLFetchScroll", false);
}

SQLRETURN SQL_API SQLGetData(SQLHSTMT StatementHandle, SQLUSMALLINT /*ColumnNumber*/,
                             SQLSMALLINT /*TargetType*/, SQLPOINTER /*TargetValue*/,
                             SQLLEN /*BufferLength*/, SQLLEN* /*StrLen_or_Ind*/) {
    return NotYetAvailable(StatementHandle, "SQLGetData", false);
}

}  // extern "C"
