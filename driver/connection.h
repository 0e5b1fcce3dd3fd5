// The connection handle: data-source settings, connect state and the
// statements it owns. The database component and remote socket join it with
// the connection layer; until then connecting is refused with a diagnostic.
#pragma once

#include "driver/odbc_object.h"

#include <sqlext.h>
#include <sqltypes.h>

namespace veldor::odbc {

class Environment;
class ODBCStatement;

class Connection : public OdbcObject {
public:
    explicit Connection(Environment* owner);
    ~Connection() override;

    ODBCStatement* NewStatement();
    void FreeStatement(ODBCStatement* statement);

    SQLRETURN SetAttr(SQLINTEGER attribute, SQLPOINTER value);
    SQLRETURN GetAttr(SQLINTEGER attribute, SQLPOINTER valuePtr, SQLINTEGER* stringLength);
    SQLRETURN Disconnect();

    Environment* environment;
    SQLHWND windowHandle = nullptr;
    std::vector<std::unique_ptr<ODBCStatement>> statements;
    bool connected = false;
    SQLINTEGER timeoutMs = 5000;
    std::string dataPath;
    std::string userId;
    std::string driverName;
    std::string dsn;
    std::string ipAddress;
    SQLINTEGER port = 9000;
    bool socketConnected = false;
    // Connection attributes the client sets and reads back.
    SQLUINTEGER autocommit = SQL_AUTOCOMMIT_ON;
    SQLUINTEGER accessMode = SQL_MODE_READ_WRITE;
};

}  // namespace veldor::odbc
