// The environment handle: ODBC version and output-NTS attributes, and the
// connections it owns. Freeing it frees every connection still listed.
#pragma once

#include "driver/odbc_object.h"

namespace veldor::odbc {

class Connection;

class Environment : public OdbcObject {
public:
    Environment();
    ~Environment() override;

    Connection* NewConnection();
    void FreeConnection(Connection* connection);

    SQLRETURN SetAttr(SQLINTEGER attribute, SQLPOINTER value);
    SQLRETURN GetAttr(SQLINTEGER attribute, SQLPOINTER valuePtr);

    SQLSMALLINT odbcVersion = 0;
    SQLSMALLINT outputNts = 1;
    std::vector<std::unique_ptr<Connection>> connections;
};

}  // namespace veldor::odbc
