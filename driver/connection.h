// The connection handle: data-source settings, connect state, the
// statements it owns and its database component. Each connection works in a
// session of its own, named like its database ("VELDOR_" and the database
// component's address), so two connections in two threads share no table
// objects and coordinate through the table files as two processes would.
// Remote (application server) data sources are refused for now.
#pragma once

#include "driver/odbc_object.h"

#include <memory>
#include <string_view>

#include <sqlext.h>
#include <sqltypes.h>

namespace veldor::engine {
class TVELDORDatabase;
class TVELDORSession;
}  // namespace veldor::engine

namespace veldor::odbc {

class Environment;
class ODBCStatement;
class TConnectString;
struct TConnectSettings;

class Connection : public OdbcObject {
public:
    explicit Connection(Environment* owner);
    ~Connection() override;

    ODBCStatement* NewStatement();
    void FreeStatement(ODBCStatement* statement);

    SQLRETURN SetAttr(SQLINTEGER attribute, SQLPOINTER value);
    SQLRETURN GetAttr(SQLINTEGER attribute, SQLPOINTER valuePtr, SQLINTEGER* stringLength);
    SQLRETURN Connect(std::string_view dsn, std::string_view user, std::string_view password);
    SQLRETURN DriverConnect(SQLHWND window, std::string_view in, SQLCHAR* out,
                            SQLSMALLINT outLength, SQLSMALLINT* outLengthPtr,
                            SQLUSMALLINT completion);
    SQLRETURN Disconnect();
    // Commits (SQL_COMMIT) or rolls back the open transaction, if any.
    SQLRETURN EndTran(SQLSMALLINT completionType);
    // Called before a statement changes data: with autocommit off, the
    // first change starts a transaction on the connection's database.
    void BeforeChange();

    engine::TVELDORSession& Session() const { return *session; }
    engine::TVELDORDatabase& Database() const { return *database; }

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
    // A login timeout the client set before connecting outlasts the connect.
    bool loginTimeoutSet = false;

private:
    SQLRETURN Open(const TConnectSettings& settings);
    SQLRETURN PromptForDataSource(SQLHWND window, SQLUSMALLINT completion, std::string& dsn);
    void AssignPasswordHandler(const std::string& password);
    void CommitOnAutocommit();

    // Declared before the database: the database goes first.
    std::unique_ptr<engine::TVELDORSession> session;
    std::unique_ptr<engine::TVELDORDatabase> database;
};

}  // namespace veldor::odbc
