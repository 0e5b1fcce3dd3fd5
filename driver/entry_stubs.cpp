// Exported entry points the driver does not support. Each refuses with
// "IM001" on the handle it was given, so clients can show a reason. One is
// answered instead: there is never a second result.
#include "driver/entry_guard.h"

using namespace veldor::odbc;

extern "C" {

// Does not look at the handle at all. A client that loops until SQL_NO_DATA stops after its first
// result, with no diagnostic posted.
SQLRETURN SQL_API SQLMoreResults(SQLHSTMT /*hstmt*/) {
    return SQL_NO_DATA;
}

// Nothing is interrupted; the statement just gains an IM001 record. NotSupported does not empty
// the queue, so earlier records stay in front of a caller who reads them back. A null handle has
// no queue, and the answer is then a bare SQL_ERROR.
SQLRETURN SQL_API SQLCancel(SQLHSTMT StatementHandle) {
    return NotSupported(StatementHandle);
}

// The name buffer and its length stay unwritten, so a caller must check the return code before
// reading them.
SQLRETURN SQL_API SQLGetCursorName(SQLHSTMT StatementHandle, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*) {
    return NotSupported(StatementHandle);
}

SQLRETURN SQL_API SQLSetCursorName(SQLHSTMT StatementHandle, SQLCHAR*, SQLSMALLINT) {
    return NotSupported(StatementHandle);
}

// Refused in the same way as SQLBindParameter and SQLBindParam: whichever generation of the call a
// client uses, no parameter gets bound.
SQLRETURN SQL_API SQLSetParam(SQLHSTMT StatementHandle, SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT,
                              SQLULEN, SQLSMALLINT, SQLPOINTER, SQLLEN*) {
    return NotSupported(StatementHandle);
}

// This and SQLPutData supply parameter values while a statement is executing. That exchange starts
// from a bound parameter, and the binding calls here are refused.
SQLRETURN SQL_API SQLParamData(SQLHSTMT StatementHandle, SQLPOINTER*) {
    return NotSupported(StatementHandle);
}

SQLRETURN SQL_API SQLPutData(SQLHSTMT StatementHandle, SQLPOINTER, SQLLEN) {
    return NotSupported(StatementHandle);
}

// The refused catalog calls differ from SQLTables and its neighbours, which go through
// NotYetAvailable: that one empties the queue first and names the function in its text.
SQLRETURN SQL_API SQLColumnPrivileges(SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                      SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT) {
    return NotSupported(hstmt);
}

// The record goes on the environment. NotSupported reads any handle as an OdbcObject, so
// environments, connections and statements can share it.
SQLRETURN SQL_API SQLDataSources(SQLHENV EnvironmentHandle, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT,
                                 SQLSMALLINT*, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*) {
    return NotSupported(EnvironmentHandle);
}

// None of the output pointers is written.
SQLRETURN SQL_API SQLDescribeParam(SQLHSTMT hstmt, SQLUSMALLINT, SQLSMALLINT*, SQLULEN*,
                                   SQLSMALLINT*, SQLSMALLINT*) {
    return NotSupported(hstmt);
}

SQLRETURN SQL_API SQLForeignKeys(SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                 SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                 SQLSMALLINT, SQLCHAR*, SQLSMALLINT) {
    return NotSupported(hstmt);
}

// The record goes on the connection, since this call has no statement.
SQLRETURN SQL_API SQLNativeSql(SQLHDBC hdbc, SQLCHAR*, SQLINTEGER, SQLCHAR*, SQLINTEGER,
                               SQLINTEGER*) {
    return NotSupported(hdbc);
}

// The count is not set to 0; the caller's variable keeps its old value.
SQLRETURN SQL_API SQLNumParams(SQLHSTMT hstmt, SQLSMALLINT*) {
    return NotSupported(hstmt);
}

SQLRETURN SQL_API SQLParamOptions(SQLHSTMT hstmt, SQLULEN, SQLULEN*) {
    return NotSupported(hstmt);
}

SQLRETURN SQL_API SQLPrimaryKeys(SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                 SQLCHAR*, SQLSMALLINT) {
    return NotSupported(hstmt);
}

SQLRETURN SQL_API SQLProcedureColumns(SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                      SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT) {
    return NotSupported(hstmt);
}

SQLRETURN SQL_API SQLProcedures(SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                SQLCHAR*, SQLSMALLINT) {
    return NotSupported(hstmt);
}

// SQLSETPOSIROW differs in width between 32-bit and 64-bit builds, so the typedef must stay for
// the definition to match the ODBC header.
SQLRETURN SQL_API SQLSetPos(SQLHSTMT hstmt, SQLSETPOSIROW, SQLUSMALLINT, SQLUSMALLINT) {
    return NotSupported(hstmt);
}

SQLRETURN SQL_API SQLSetScrollOptions(SQLHSTMT hstmt, SQLUSMALLINT, SQLLEN, SQLUSMALLINT) {
    return NotSupported(hstmt);
}

SQLRETURN SQL_API SQLTablePrivileges(SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                     SQLCHAR*, SQLSMALLINT) {
    return NotSupported(hstmt);
}

// Like SQLDataSources, this is normally answered by the Driver Manager itself and posts on the
// environment when it does arrive.
SQLRETURN SQL_API SQLDrivers(SQLHENV henv, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*,
                             SQLCHAR*, SQLSMALLINT, SQLSMALLINT*) {
    return NotSupported(henv);
}

// A client with parameter markers gets its refusal here, at binding time.
SQLRETURN SQL_API SQLBindParameter(SQLHSTMT hstmt, SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT,
                                   SQLSMALLINT, SQLULEN, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*) {
    return NotSupported(hstmt);
}

SQLRETURN SQL_API SQLBindParam(SQLHSTMT StatementHandle, SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT,
                               SQLULEN, SQLSMALLINT, SQLPOINTER, SQLLEN*) {
    return NotSupported(StatementHandle);
}

SQLRETURN SQL_API SQLBulkOperations(SQLHSTMT StatementHandle, SQLSMALLINT) {
    return NotSupported(StatementHandle);
}

// Descriptor handles are not our objects, so there is no queue to post on.
SQLRETURN SQL_API SQLCopyDesc(SQLHDESC, SQLHDESC) {
    // NotSupported must not be used for the descriptor calls: it would treat the handle as an
    // OdbcObject and write into foreign memory.
    return SQL_ERROR;
}

// The output value and length stay unwritten, and no record explains the error.
SQLRETURN SQL_API SQLGetDescField(SQLHDESC, SQLSMALLINT, SQLSMALLINT, SQLPOINTER, SQLINTEGER,
                                  SQLINTEGER*) {
    return SQL_ERROR;
}

SQLRETURN SQL_API SQLGetDescRec(SQLHDESC, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*,
                                SQLSMALLINT*, SQLSMALLINT*, SQLLEN*, SQLSMALLINT*, SQLSMALLINT*,
                                SQLSMALLINT*) {
    return SQL_ERROR;
}

SQLRETURN SQL_API SQLSetDescField(SQLHDESC, SQLSMALLINT, SQLSMALLINT, SQLPOINTER, SQLINTEGER) {
    return SQL_ERROR;
}

// The data and indicator pointers are not kept.
SQLRETURN SQL_API SQLSetDescRec(SQLHDESC, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLLEN,
                                SQLSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN*, SQLLEN*) {
    return SQL_ERROR;
}

}  // extern "C"
