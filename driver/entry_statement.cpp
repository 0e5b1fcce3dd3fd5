// Exported entry points: preparing and executing SQL. Execution arrives with
// the query layer; until then these calls refuse with a diagnostic.
#include "driver/entry_guard.h"

using namespace veldor::odbc;

extern "C" {

SQLRETURN SQL_API SQLPrepare(SQLHSTMT StatementHandle, SQLCHAR* /*StatementText*/,
                             SQLINTEGER /*TextLength*/) {
    return NotYetAvailable(StatementHandle, "SQLPrepare", true);
}

SQLRETURN SQL_API SQLExecute(SQLHSTMT StatementHandle) {
    return NotYetAvailable(StatementHandle, "SQLExecute", true);
}

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT StatementHandle, SQLCHAR* /*StatementText*/,
                                SQLINTEGER /*TextLength*/) {
    return NotYetAvailable(StatementHandle, "SQLExecDirect", true);
}

SQLRETURN SQL_API SQLRowCount(SQLHSTMT StatementHandle, SQLLEN* /*RowCount*/) {
    return NotYetAvailable(StatementHandle, "SQLRowCount", false);
}

}  // extern "C"
