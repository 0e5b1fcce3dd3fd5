#include "driver/connection.h"

#include "driver/odbc_statement.h"

#include <vector>
#include <sqlext.h>

namespace veldor::odbc {

namespace {

// Attributes with a fixed answer: the connection is always in autocommit mode.
struct FixedConnectAttr {
    SQLINTEGER attribute;
    SQLUINTEGER answer;
};

constexpr FixedConnectAttr kFixedConnectAttrs[] = {
    {SQL_ATTR_ACCESS_MODE, 1},
    {SQL_ATTR_AUTOCOMMIT, 1},
    {SQL_ATTR_TXN_ISOLATION, 1},
    {SQL_ATTR_ODBC_CURSORS, 2},
};

}  // namespace

Connection::Connection(Environment* owner) : environment(owner) {}

Connection::~Connection() = default;

ODBCStatement* Connection::NewStatement() {
    ClearErrors();
    statements.push_back(std::make_unique<ODBCStatement>(this));
    return statements.back().get();
}

void Connection::FreeStatement(ODBCStatement* statement) {
    std::erase_if(statements, [statement](const auto& owned) { return owned.get() == statement; });
}

SQLRETURN Connection::SetAttr(SQLINTEGER attribute, SQLPOINTER value) {
    ClearErrors();
    if (attribute == SQL_ATTR_LOGIN_TIMEOUT)
        timeoutMs = static_cast<SQLINTEGER>(reinterpret_cast<SQLLEN>(value));
    return SQL_SUCCESS;
}

SQLRETURN Connection::GetAttr(SQLINTEGER attribute, SQLPOINTER valuePtr, SQLINTEGER* stringLength) {
    ClearErrors();
    for (const auto& fixed : kFixedConnectAttrs) {
        if (fixed.attribute != attribute) continue;
        if (valuePtr != nullptr) *static_cast<SQLUINTEGER*>(valuePtr) = fixed.answer;
        if (stringLength != nullptr) *stringLength = sizeof(SQLUINTEGER);
        return SQL_SUCCESS;
    }
    // A made-up answer would be taken as real (the Driver Manager even reads
    // descriptor handles this way), so unknown attributes fail and write nothing.
    Post(DiagCode::NotImplemented);
    return SQL_ERROR;
}

SQLRETURN Connection::Disconnect() {
    if (!connected) {
        Post(DiagCode::ConnectionDoesNotExist);
        return SQL_ERROR;
    }
    socketConnected = false;
    connected = false;
    return SQL_SUCCESS;
}

}  // namespace veldor::odbc
