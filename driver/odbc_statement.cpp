#include "driver/odbc_statement.h"

#include "driver/connection.h"

#include <sqlext.h>

namespace veldor::odbc {

namespace {

constexpr SQLULEN kMaxLength = 250;

}  // namespace

ODBCStatement::ODBCStatement(Connection* owner) : connection(owner) {}

ODBCStatement::~ODBCStatement() = default;

SQLRETURN ODBCStatement::FreeStmt(SQLUSMALLINT option) {
    if (option == SQL_DROP) {
        connection->FreeStatement(this);  // destroys *this
        return SQL_SUCCESS;
    }
    if (option == SQL_UNBIND) bindings.clear();
    return SQL_SUCCESS;
}

SQLRETURN ODBCStatement::GetAttr(SQLINTEGER attribute, SQLPOINTER valuePtr,
                                 SQLINTEGER* stringLength) {
    ClearErrors();
    SQLULEN answer = 0;
    if (attribute == SQL_QUERY_TIMEOUT) {
        answer = static_cast<SQLULEN>(connection->timeoutMs);
    } else if (attribute == SQL_MAX_LENGTH) {
        answer = kMaxLength;
    } else {
        // Unknown attributes fail: the Driver Manager asks for the implicit
        // descriptors here and would take a made-up 0 as a handle.
        Post(DiagCode::NotImplemented);
        return SQL_ERROR;
    }
    if (valuePtr != nullptr) *static_cast<SQLULEN*>(valuePtr) = answer;
    if (stringLength != nullptr) *stringLength = sizeof(SQLULEN);
    return SQL_SUCCESS;
}

}  // namespace veldor::odbc
