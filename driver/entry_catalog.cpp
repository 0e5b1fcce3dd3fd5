// Exported entry points: catalog functions. They answer from the data
// directory, which arrives with connections; until then they refuse.
#include "driver/entry_guard.h"

using namespace veldor::odbc;

extern "C" {

SQLRETURN SQL_API SQLTables(SQLHSTMT StatementHandle, SQLCHAR* /*CatalogName*/,
                            SQLSMALLINT /*NameLength1*/, SQLCHAR* /*SchemaName*/,
                            SQLSMALLINT /*NameLength2*/, SQLCHAR* /*TableName*/,
                            SQLSMALLINT /*NameLength3*/, SQLCHAR* /*TableType*/,
                            SQLSMALLINT /*NameLength4*/) {
    return NotYetAvailable(StatementHandle, "SQLTables", true);
}

SQLRETURN SQL_API SQLColumns(SQLHSTMT StatementHandle, SQLCHAR* /*CatalogName*/,
                             SQLSMALLINT /*NameLength1*/, SQLCHAR* /*SchemaName*/,
                             SQLSMALLINT /*NameLength2*/, SQLCHAR* /*TableName*/,
                             SQLSMALLINT /*NameLength3*/, SQLCHAR* /*ColumnName*/,
                             SQLSMALLINT /*NameLength4*/) {
    return NotYetAvailable(StatementHandle, "SQLColumns", true);
}

SQLRETURN SQL_API SQLSpecialColumns(SQLHSTMT StatementHandle, SQLUSMALLINT /*IdentifierType*/,
                                    SQLCHAR* /*CatalogName*/, SQLSMALLINT /*NameLength1*/,
                                    SQLCHAR* /*SchemaName*/, SQLSMALLINT /*NameLength2*/,
                                    SQLCHAR* /*TableName*/, SQLSMALLINT /*NameLength3*/,
                                    SQLUSMALLINT /*Scope*/, SQLUSMALLINT /*Nullable*/) {
    return NotYetAvailable(StatementHandle, "SQLSpecialColumns", true);
}

SQLRETURN SQL_API SQLStatistics(SQLHSTMT StatementHandle, SQLCHAR* /*CatalogName*/,
                                SQLSMALLINT /*NameLength1*/, SQLCHAR* /*SchemaName*/,
                                SQLSMALLINT /*NameLength2*/, SQLCHAR* /*TableName*/,
                                SQLSMALLINT /*NameLength3*/, SQLUSMALLINT /*Unique*/,
                                SQLUSMALLINT /*Reserved*/) {
    return NotYetAvailable(StatementHandle, "SQLStatistics", true);
}

}  // extern "C"
