// Exported entry points: reading back diagnostics.
#include "driver/diagnostics.h"

using namespace veldor::odbc;

extern "C" {

// Forwards without GuardedOn, as do the other two functions here: GuardedOn would post an
// exception on the handle and so add to the queue being read.
SQLRETURN SQL_API SQLError(SQLHENV EnvironmentHandle, SQLHDBC ConnectionHandle,
                           SQLHSTMT StatementHandle, SQLCHAR* Sqlstate, SQLINTEGER* NativeError,
                           SQLCHAR* MessageText, SQLSMALLINT BufferLength,
                           SQLSMALLINT* TextLength) {
    return ErrorCall(EnvironmentHandle, ConnectionHandle, StatementHandle, Sqlstate, NativeError,
                     MessageText, BufferLength, TextLength);
}

// RecNumber selects a record, so a caller can step through a queue by counting up from 1, the
// first record in ODBC.
SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT HandleType, SQLHANDLE Handle, SQLSMALLINT RecNumber,
                                SQLCHAR* Sqlstate, SQLINTEGER* NativeError, SQLCHAR* MessageText,
                                SQLSMALLINT BufferLength, SQLSMALLINT* TextLength) {
    return GetDiagRec(HandleType, Handle, RecNumber, Sqlstate, NativeError, MessageText,
                      BufferLength, TextLength);
}

// In ODBC, header fields belong to the whole queue and ignore RecNumber, while record fields need
// it; DiagIdentifier tells them apart.
SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT HandleType, SQLHANDLE Handle, SQLSMALLINT RecNumber,
                                  SQLSMALLINT DiagIdentifier, SQLPOINTER DiagInfo,
                                  SQLSMALLINT BufferLength, SQLSMALLINT* StringLength) {
    return GetDiagField(HandleType, Handle, RecNumber, DiagIdentifier, DiagInfo, BufferLength,
                        StringLength);
}

}  // extern "C"
