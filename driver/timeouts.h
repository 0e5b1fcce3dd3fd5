// Timeouts are whole seconds at the ODBC boundary (SQL_ATTR_LOGIN_TIMEOUT,
// SQL_ATTR_CONNECTION_TIMEOUT, SQL_ATTR_QUERY_TIMEOUT) and milliseconds inside,
// where they become timer intervals.
#pragma once

#include <sqltypes.h>

namespace veldor::odbc {

struct TTimeout {
    SQLINTEGER ms;  // the interval in force
    bool changed;   // the seconds asked for could not be kept exactly
};

// The interval for a request of `seconds`. Every wait has a limit, so 0 ("no
// timeout") and anything longer than the longest interval get the longest
// interval, reported as changed.
TTimeout TimeoutFromSeconds(SQLULEN seconds);

// The interval `ms` in whole seconds, rounded up so that a positive interval
// never reads back as 0 ("no timeout").
SQLULEN TimeoutSeconds(SQLINTEGER ms);

}  // namespace veldor::odbc
