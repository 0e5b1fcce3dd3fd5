// Exported entry points: driver information and the type catalogue.
#include "driver/entry_guard.h"

using namespace veldor::odbc;

extern "C" {

SQLRETURN SQL_API SQLGetInfo(SQLHDBC ConnectionHandle, SQLUSMALLINT /*InfoType*/,
                             SQLPOINTER /*InfoValue*/, SQLSMALLINT /*BufferLength*/,
                             SQLSMALLINT* /*StringLength*/) {
    return NotYetAvailable(ConnectionHandle, "SQLGetInfo", false);
}

SQLRETURN SQL_API SQLGetTypeInfo(SQLHSTMT StatementHandle, SQLSMALLINT /*DataType*/) {
    return NotYetAvailable(StatementHandle, "SQLGetTypeInfo", true);
}

}  // extern "C"
