// One column bound with SQLBindCol: the caller's buffer and indicator cell.
#pragma once

#include <sqltypes.h>

namespace veldor::odbc {

class ODBCStatement;

struct Binding {
    ODBCStatement* statement = nullptr;
    SQLSMALLINT columnNumber = 0;
    SQLSMALLINT targetType = 0;
    SQLPOINTER targetValue = nullptr;
    SQLLEN* indicator = nullptr;
    SQLLEN bufferLength = 0;
};

}  // namespace veldor::odbc
