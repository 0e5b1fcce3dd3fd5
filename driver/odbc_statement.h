// The statement handle: its result descriptors, bound columns and attributes.
// The result dataset and remote wait state join it with statement execution.
#pragma once

#include "driver/binding.h"
#include "driver/desc.h"
#include "driver/odbc_object.h"

#include <optional>

namespace veldor::odbc {

class Connection;

class ODBCStatement : public OdbcObject {
public:
    explicit ODBCStatement(Connection* owner);
    ~ODBCStatement() override;

    SQLRETURN FreeStmt(SQLUSMALLINT option);
    SQLRETURN SetAttr(SQLINTEGER attribute, SQLPOINTER value);
    SQLRETURN GetAttr(SQLINTEGER attribute, SQLPOINTER valuePtr, SQLINTEGER* stringLength);

    // The interval of this statement's waits in force: its own query
    // timeout once the client set one, the connection's until then.
    SQLINTEGER QueryTimeoutMs() const;

    Connection* connection;
    std::vector<Desc> descs;
    std::vector<Binding> bindings;
    SQLINTEGER fetchPosition = -1;
    SQLINTEGER longDataColumn = -1;
    SQLINTEGER remoteState = 0;
    std::optional<SQLINTEGER> queryTimeoutMs;
};

}  // namespace veldor::odbc
