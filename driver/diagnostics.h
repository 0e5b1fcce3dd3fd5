// Read-back of the diagnostic queues: SQLError, SQLGetDiagRec, SQLGetDiagField.
#pragma once

#include <sql.h>

namespace veldor::odbc {

// The three handles come without a type or record number, so the choice of which queue to read is
// made inside.
SQLRETURN ErrorCall(SQLHENV environment, SQLHDBC connection, SQLHSTMT statement, SQLCHAR* sqlState,
                    SQLINTEGER* nativeError, SQLCHAR* messageText, SQLSMALLINT bufferLength,
                    SQLSMALLINT* textLength);

// The handle is untyped; handleType says which kind of object it points to.
SQLRETURN GetDiagRec(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT recNumber,
                     SQLCHAR* sqlState, SQLINTEGER* nativeError, SQLCHAR* messageText,
                     SQLSMALLINT bufferLength, SQLSMALLINT* textLength);

// diagInfo is untyped too: diagIdentifier decides whether a number or text is written there.
SQLRETURN GetDiagField(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT recNumber,
                       SQLSMALLINT diagIdentifier, SQLPOINTER diagInfo, SQLSMALLINT bufferLength,
                       SQLSMALLINT* stringLength);

}  // namespace veldor::odbc
