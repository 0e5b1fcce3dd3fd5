// Exported entry points: connecting, transactions and connection attributes.
#include "driver/client_buffer.h"
#include "driver/entry_guard.h"
#include "driver/odbc_objects.h"

using namespace veldor::odbc;

namespace {

// Serves both SQLGetConnectAttr and SQLGetConnectOption. The option call has no length argument
// and passes null for stringLength, so Connection::GetAttr has to cope with a null there.
SQLRETURN GetConnectAttr(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value,
                         SQLINTEGER* stringLength) {
    auto* connection = static_cast<Connection*>(handle);
    return GuardedOn(connection,
                     [&] { return connection->GetAttr(attribute, value, stringLength); });
}

// Serves both SQLSetConnectAttr and SQLSetConnectOption. The value stays pointer-sized on the way:
// for an integer attribute the pointer argument is itself the number.
SQLRETURN SetConnectAttr(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value) {
    auto* connection = static_cast<Connection*>(handle);
    return GuardedOn(connection, [&] { return connection->SetAttr(attribute, value); });
}

// The guard sits on the single connection, so an exception from its EndTran is recorded on that
// connection and comes back as SQL_ERROR. That lets the environment-wide loop carry on with the
// next connection.
SQLRETURN EndConnectionTran(Connection* connection, SQLSMALLINT completionType) {
    return GuardedOn(connection, [&] { return connection->EndTran(completionType); });
}

// Every connected connection of the environment; the worst result counts.
SQLRETURN EndEnvironmentTran(Environment* environment, SQLSMALLINT completionType) {
    // This outer guard catches what happens outside the per-connection guards and records it on
    // the environment.
    return GuardedOn(environment, [&]() -> SQLRETURN {
        environment->ClearErrors();
        // Success is the starting answer, so an environment with no connected connection succeeds
        // without doing anything.
        SQLRETURN result = SQL_SUCCESS;
        for (const auto& connection : environment->connections) {
            // A connection may be allocated but not connected; it has no transaction to end and
            // must not turn the result into an error.
            if (!connection->connected) continue;
            const SQLRETURN rc = EndConnectionTran(connection.get(), completionType);
            // A failure is remembered but does not stop the loop. With three connections where the
            // second fails, the third is still ended and the answer is SQL_ERROR.
            if (rc == SQL_ERROR) result = SQL_ERROR;
        }
        return result;
    });
}

}  // namespace

extern "C" {

SQLRETURN SQL_API SQLConnect(SQLHDBC ConnectionHandle, SQLCHAR* ServerName, SQLSMALLINT NameLength1,
                             SQLCHAR* UserName, SQLSMALLINT NameLength2, SQLCHAR* Authentication,
                             SQLSMALLINT NameLength3) {
    if (ConnectionHandle == nullptr) return SQL_INVALID_HANDLE;
    auto* connection = static_cast<Connection*>(ConnectionHandle);
    return GuardedOn(connection, [&]() -> SQLRETURN {
        // Clearing has to come before the InputText calls, because those post their own record on
        // the connection when a length is invalid.
        connection->ClearErrors();
        const auto dsn = InputText(*connection, ServerName, NameLength1);
        const auto user = InputText(*connection, UserName, NameLength2);
        const auto password = InputText(*connection, Authentication, NameLength3);
        // An empty optional means that text was rejected. The connection attempt starts only when
        // all three texts were accepted.
        if (!dsn || !user || !password) return SQL_ERROR;
        return connection->Connect(*dsn, *user, *password);
    });
}

SQLRETURN SQL_API SQLDriverConnect(SQLHDBC hdbc, SQLHWND hwnd, SQLCHAR* szConnStrIn,
                                   SQLSMALLINT cbConnStrIn, SQLCHAR* szConnStrOut,
                                   SQLSMALLINT cbConnStrOutMax, SQLSMALLINT* pcbConnStrOut,
                                   SQLUSMALLINT fDriverCompletion) {
    if (hdbc == nullptr) return SQL_INVALID_HANDLE;
    auto* connection = static_cast<Connection*>(hdbc);
    return GuardedOn(connection, [&]() -> SQLRETURN {
        connection->ClearErrors();
        const auto in = InputText(*connection, szConnStrIn, cbConnStrIn);
        if (!in) return SQL_ERROR;
        // The output buffer, its size and the length pointer go through untouched; filling them is
        // the job of Connection::DriverConnect, as is acting on the window handle and completion
        // mode.
        return connection->DriverConnect(hwnd, *in, szConnStrOut, cbConnStrOutMax, pcbConnStrOut,
                                         fDriverCompletion);
    });
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC ConnectionHandle) {
    auto* connection = static_cast<Connection*>(ConnectionHandle);
    return GuardedOn(connection, [&] { return connection->Disconnect(); });
}

// HandleType alone decides how the untyped handle is cast, so it must match the object. Another
// type, such as SQL_HANDLE_STMT, is refused without reading the handle.
SQLRETURN SQL_API SQLEndTran(SQLSMALLINT HandleType, SQLHANDLE Handle, SQLSMALLINT CompletionType) {
    if (Handle == nullptr) return SQL_INVALID_HANDLE;
    if (HandleType == SQL_HANDLE_DBC)
        return EndConnectionTran(static_cast<Connection*>(Handle), CompletionType);
    if (HandleType == SQL_HANDLE_ENV)
        return EndEnvironmentTran(static_cast<Environment*>(Handle), CompletionType);
    return SQL_INVALID_HANDLE;
}

SQLRETURN SQL_API SQLTransact(SQLHENV EnvironmentHandle, SQLHDBC ConnectionHandle,
                              SQLUSMALLINT CompletionType) {
    // SQL_COMMIT (0) and SQL_ROLLBACK (1) keep their values in the signed type that EndTran takes.
    const auto type = static_cast<SQLSMALLINT>(CompletionType);
    // The connection wins when both handles are given: only that one is ended, not the other
    // connections of the environment.
    if (ConnectionHandle != nullptr)
        return EndConnectionTran(static_cast<Connection*>(ConnectionHandle), type);
    if (EnvironmentHandle != nullptr)
        return EndEnvironmentTran(static_cast<Environment*>(EnvironmentHandle), type);
    return SQL_INVALID_HANDLE;
}

SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC ConnectionHandle, SQLINTEGER Attribute,
                                    SQLPOINTER Value, SQLINTEGER /*StringLength*/) {
    return SetConnectAttr(ConnectionHandle, Attribute, Value);
}

SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC ConnectionHandle, SQLINTEGER Attribute,
                                    SQLPOINTER Value, SQLINTEGER /*BufferLength*/,
                                    SQLINTEGER* StringLength) {
    return GetConnectAttr(ConnectionHandle, Attribute, Value, StringLength);
}

SQLRETURN SQL_API SQLSetConnectOption(SQLHDBC ConnectionHandle, SQLUSMALLINT Option,
                                      SQLULEN Value) {
    // The ODBC 2 call passes the value as an integer. The cast gives it the form SQLSetConnectAttr
    // uses, so SQL_AUTOCOMMIT_OFF (0) arrives as a null pointer.
    return SetConnectAttr(ConnectionHandle, Option, reinterpret_cast<SQLPOINTER>(Value));
}

SQLRETURN SQL_API SQLGetConnectOption(SQLHDBC ConnectionHandle, SQLUSMALLINT Option,
                                      SQLPOINTER Value) {
    return GetConnectAttr(ConnectionHandle, Option, Value, nullptr);
}

// Refuses with a record on the connection and leaves the output buffer and length unwritten.
SQLRETURN SQL_API SQLBrowseConnect(SQLHDBC hdbc, SQLCHAR* /*szConnStrIn*/,
                                   SQLSMALLINT /*cbConnStrIn*/, SQLCHAR* /*szConnStrOut*/,
                                   SQLSMALLINT /*cbConnStrOutMax*/,
                                   SQLSMALLINT* /*pcbConnStrOut*/) {
    return NotSupported(hdbc);
}

}  // extern "C"
