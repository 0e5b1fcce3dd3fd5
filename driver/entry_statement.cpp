// Exported entry points: preparing and executing SQL.
#include "driver/client_buffer.h"
#include "driver/entry_guard.h"
#include "driver/odbc_statement.h"

using namespace veldor::odbc;

namespace {

// Runs `run` (Prepare or ExecDirect) on the statement text, or answers
// HY090 for a length that is neither SQL_NTS nor a count.
SQLRETURN OnStatementText(SQLHSTMT handle, SQLCHAR* text, SQLINTEGER length,
                          SQLRETURN (ODBCStatement::*run)(std::string_view)) {
    return OnStatement(handle, [&](ODBCStatement& statement) {
        statement.ClearErrors();
        const auto input = InputText(statement, text, length);
        return input ? (statement.*run)(*input) : SQL_ERROR;
    });
}

}  // namespace

extern "C" {

SQLRETURN SQL_API SQLPrepare(SQLHSTMT StatementHandle, SQLCHAR* StatementText,
                             SQLINTEGER TextLength) {
    return OnStatementText(StatementHandle, StatementText, TextLength, &ODBCStatement::Prepare);
}

SQLRETURN SQL_API SQLExecute(SQLHSTMT StatementHandle) {
    return OnStatement(StatementHandle, [](ODBCStatement& statement) { return statement.Execute(); });
}

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT StatementHandle, SQLCHAR* StatementText,
                                SQLINTEGER TextLength) {
    return OnStatementText(StatementHandle, StatementText, TextLength, &ODBCStatement::ExecDirect);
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
