// SQLColAttribute's answers for one result column: texts through the
// client-buffer rules, numbers into the numeric cell. Identifiers the driver
// does not answer are HY091.
#pragma once

#include "driver/desc.h"
#include "driver/odbc_object.h"

#include <sqlext.h>

namespace veldor::odbc {

// `columnCount` answers SQL_DESC_COUNT.
SQLRETURN WriteColumnAttribute(OdbcObject& handle, const Desc& desc, SQLSMALLINT columnCount,
                               SQLUSMALLINT identifier, SQLPOINTER character,
                               SQLSMALLINT bufferLength, SQLSMALLINT* stringLength,
                               SQLLEN* numeric);

}  // namespace veldor::odbc
