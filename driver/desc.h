// One result-column descriptor of a statement's current result: the column's
// name, where it comes from, and its ODBC type as the type map gives it.
#pragma once

#include "driver/type_map.h"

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
    SQLSMALLINT nullable = SQL_NULLABLE;
    SQLLEN displaySize = 0;
    // The whole type-map answer, for SQLColAttribute.
    TSqlTypeInfo type;
    // The table the column comes from and its name there; empty for
    // computed columns.
    std::string tableName;
    std::string baseColumnName;
};

// A descriptor for a column of `type` named `name`.
Desc MakeDesc(ODBCStatement* statement, std::string name, const TSqlTypeInfo& type,
              std::string tableName, std::string baseColumnName);

}  // namespace veldor::odbc
