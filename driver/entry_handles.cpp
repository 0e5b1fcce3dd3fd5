// Exported entry points: handle allocation and release, environment and
// statement attributes.
#include "driver/entry_guard.h"
#include "driver/handles.h"
#include "driver/odbc_objects.h"

using namespace veldor::odbc;

extern "C" {

// The general form. The three older allocation calls below run through the same AllocHandle with
// the type fixed, so a change there reaches both generations of clients.
SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT HandleType, SQLHANDLE InputHandle,
                                 SQLHANDLE* OutputHandle) {
    return AllocHandle(HandleType, InputHandle, OutputHandle);
}

SQLRETURN SQL_API SQLAllocEnv(SQLHENV* EnvironmentHandle) {
    // An environment is the root of the handle tree and has no parent, hence the null input
    // handle.
    return AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, EnvironmentHandle);
}

SQLRETURN SQL_API SQLAllocConnect(SQLHENV EnvironmentHandle, SQLHDBC* ConnectionHandle) {
    // The parent is the environment, which owns its connections.
    return AllocHandle(SQL_HANDLE_DBC, EnvironmentHandle, ConnectionHandle);
}

SQLRETURN SQL_API SQLAllocStmt(SQLHDBC ConnectionHandle, SQLHSTMT* StatementHandle) {
    return AllocHandle(SQL_HANDLE_STMT, ConnectionHandle, StatementHandle);
}

SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT HandleType, SQLHANDLE Handle) {
    // The older SQLFreeEnv and SQLFreeConnect share this path, again with the type fixed.
    return FreeHandle(HandleType, Handle);
}

SQLRETURN SQL_API SQLFreeEnv(SQLHENV EnvironmentHandle) {
    return FreeHandle(SQL_HANDLE_ENV, EnvironmentHandle);
}

SQLRETURN SQL_API SQLFreeConnect(SQLHDBC ConnectionHandle) {
    return FreeHandle(SQL_HANDLE_DBC, ConnectionHandle);
}

// Option chooses between closing the cursor, dropping bindings and freeing the statement itself,
// so this goes to FreeStmt and not to FreeHandle.
SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT StatementHandle, SQLUSMALLINT Option) {
    return FreeStmt(StatementHandle, Option);
}

// StringLength is ignored because Environment::SetAttr handles integer attributes only, and their
// value sits in the pointer argument.
SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV EnvironmentHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                SQLINTEGER /*StringLength*/) {
    auto* environment = static_cast<Environment*>(EnvironmentHandle);
    return GuardedOn(environment, [&] { return environment->SetAttr(Attribute, Value); });
}

// StringLength is never written: the answers are 32-bit integers. A null Value is accepted and
// yields success with nothing stored.
SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV EnvironmentHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                SQLINTEGER /*BufferLength*/, SQLINTEGER* /*StringLength*/) {
    auto* environment = static_cast<Environment*>(EnvironmentHandle);
    return GuardedOn(environment, [&] { return environment->GetAttr(Attribute, Value); });
}

// Unlike the environment call, this one passes StringLength on, so ODBCStatement::GetAttr can
// report a length.
SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                 SQLINTEGER /*BufferLength*/, SQLINTEGER* StringLength) {
    auto* statement = static_cast<ODBCStatement*>(StatementHandle);
    return GuardedOn(statement, [&] { return statement->GetAttr(Attribute, Value, StringLength); });
}

SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                 SQLINTEGER /*StringLength*/) {
    auto* statement = static_cast<ODBCStatement*>(StatementHandle);
    return GuardedOn(statement, [&] { return statement->SetAttr(Attribute, Value); });
}

// Joins the path of SQLSetStmtAttr. The option number widens to SQLINTEGER, and the integer value
// is carried in the pointer: a value of 10 becomes a pointer holding 10.
SQLRETURN SQL_API SQLSetStmtOption(SQLHSTMT StatementHandle, SQLUSMALLINT Option, SQLULEN Value) {
    auto* statement = static_cast<ODBCStatement*>(StatementHandle);
    return GuardedOn(
        statement, [&] { return statement->SetAttr(Option, reinterpret_cast<SQLPOINTER>(Value)); });
}

}  // extern "C"
