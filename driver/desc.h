// One result-column descriptor of a statement's current result.
#pragma once

#include <sqltypes.h>

#include <string>

namespace veldor::odbc {

class ODBCStatement;

struct Desc {
    ODBCStatement* statement = nullptr;
    std::string name;
    SQLSMALLINT sqlType = 0;
    SQLULEN columnSize = 0;
    SQLSMALLINT decimalDigits = 0;
    SQLSMALLINT nullable = 0;
    SQLSMALLINT displaySize = 0;
};

}  // namespace veldor::odbc
