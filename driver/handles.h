// Allocation and release of handles. Entry points that are defined in terms
// of others (SQLAllocEnv, SQLFreeConnect, ...) call these directly, never the
// exported names, which the Driver Manager's own functions would shadow.
#pragma once

#include <sql.h>

namespace veldor::odbc {

SQLRETURN AllocHandle(SQLSMALLINT handleType, SQLHANDLE inputHandle, SQLHANDLE* outputHandle);
SQLRETURN FreeHandle(SQLSMALLINT handleType, SQLHANDLE handle);
SQLRETURN FreeStmt(SQLHSTMT statement, SQLUSMALLINT option);

}  // namespace veldor::odbc
