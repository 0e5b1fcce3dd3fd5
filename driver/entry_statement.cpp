// Exported entry points: preparing and executing SQL.
#include "driver/client_buffer.h"
#include "driver/entry_guard.h"
#include "driver/odbc_statement.h"

using namespace veldor::odbc;

extern "C" {

SQLRETURN SQL_API SQLPrepare(SQLHSTMT StatementHandle, SQLCHAR* StatementText,
                             SQLINTEGER TextLength) {
    return OnStatement(StatementHandle, [&](ODBCStatement& statement) {
        statement.ClearErrors();
        const auto text = InputText(statement, StatementText, TextLength);
        return text ? statement.Prepare(*text) : SQL_ERROR;
    });
}

SQLRETURN SQL_API SQLExecute(SQLHSTMT StatementHandle) {
    return OnStatement(StatementHandle, [](ODBCStatement& statement) { return statement.Execute(); });
}

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT StatementHandle, SQLCHAR* StatementText,
                                SQLINTEGER TextLength) {
    return OnStatement(StatementHandle, [&](ODBCStatement& statement) {
        statement.ClearErrors();
        const auto text = InputText(statement, StatementText, TextLength);
        return text ? statement.ExecDirect(*text) : SQL_ERROR;
    });
}

SQLRETURN SQL_API SQLRowCount(SQLHSTMT StatementHandle, SQLLEN* RowCount) {
    return OnStatement(StatementHandle,
                       [&](ODBCStatement& statement) { return statement.RowCount(RowCount); });
}

SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT StatementHandle) {
    return OnStatement(StatementHandle,
                       [](ODBCStatement& statement) { return statement.CloseCursor(true); });
}

}  // extern "C"
