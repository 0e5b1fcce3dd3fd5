// Exported entry points: connecting and connection attributes.
#include "driver/entry_guard.h"
#include "driver/odbc_objects.h"

using namespace veldor::odbc;

namespace {

// Connecting needs the database component; until it exists the attempt is
// refused with a diagnostic after the checks every connect makes.
SQLRETURN RefuseConnect(SQLHDBC handle, const char* function) {
    auto* connection = static_cast<Connection*>(handle);
    return GuardedOn(connection, [&]() -> SQLRETURN {
        connection->ClearErrors();
        if (!connection->connected) return NotYetAvailable(handle, function, false);
        connection->Post(DiagCode::ConnectionInUse);
        return SQL_ERROR;
    });
}

SQLRETURN GetConnectAttr(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value,
                         SQLINTEGER* stringLength) {
    auto* connection = static_cast<Connection*>(handle);
    return GuardedOn(connection,
                     [&] { return connection->GetAttr(attribute, value, stringLength); });
}

SQLRETURN SetConnectAttr(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value) {
    auto* connection = static_cast<Connection*>(handle);
    return GuardedOn(connection, [&] { return connection->SetAttr(attribute, value); });
}

}  // namespace

extern "C" {

SQLRETURN SQL_API SQLConnect(SQLHDBC ConnectionHandle, SQLCHAR* /*ServerName*/,
                             SQLSMALLINT /*NameLength1*/, SQLCHAR* /*UserName*/,
                             SQLSMALLINT /*NameLength2*/, SQLCHAR* /*Authentication*/,
                             SQLSMALLINT /*NameLength3*/) {
    return RefuseConnect(ConnectionHandle, "SQLConnect");
}

SQLRETURN SQL_API SQLDriverConnect(SQLHDBC hdbc, SQLHWND /*hwnd*/, SQLCHAR* /*szConnStrIn*/,
                                   SQLSMALLINT /*cbConnStrIn*/, SQLCHAR* /*szConnStrOut*/,
                                   SQLSMALLINT /*cbConnStrOutMax*/, SQLSMALLINT* /*pcbConnStrOut*/,
                                   SQLUSMALLINT /*fDriverCompletion*/) {
    return RefuseConnect(hdbc, "SQLDriverConnect");
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC ConnectionHandle) {
    auto* connection = static_cast<Connection*>(ConnectionHandle);
    return GuardedOn(connection, [&] { return connection->Disconnect(); });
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
    return SetConnectAttr(ConnectionHandle, Option, reinterpret_cast<SQLPOINTER>(Value));
}

SQLRETURN SQL_API SQLGetConnectOption(SQLHDBC ConnectionHandle, SQLUSMALLINT Option,
                                      SQLPOINTER Value) {
    return GetConnectAttr(ConnectionHandle, Option, Value, nullptr);
}

SQLRETURN SQL_API SQLBrowseConnect(SQLHDBC hdbc, SQLCHAR* /*szConnStrIn*/,
                                   SQLSMALLINT /*cbConnStrIn*/, SQLCHAR* /*szConnStrOut*/,
                                   SQLSMALLINT /*cbConnStrOutMax*/,
                                   SQLSMALLINT* /*pcbConnStrOut*/) {
    return NotSupported(hdbc);
}

}  // extern "C"
