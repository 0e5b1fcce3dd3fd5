// Exported entry points: driver information and the type catalogue.
#include "driver/client_buffer.h"
#include "driver/connection.h"
#include "driver/entry_guard.h"
#include "driver/info_answers.h"

using namespace veldor::odbc;

extern "C" {

// Never empties the diagnostics. An unknown information type answers
// success with length 0.
SQLRETURN SQL_API SQLGetInfo(SQLHDBC ConnectionHandle, SQLUSMALLINT InfoType,
                             SQLPOINTER InfoValue, SQLSMALLINT BufferLength,
                             SQLSMALLINT* StringLength) {
    if (ConnectionHandle == nullptr) return SQL_INVALID_HANDLE;
    auto* connection = static_cast<Connection*>(ConnectionHandle);
    return GuardedOn(connection, [&]() -> SQLRETURN {
        StoreLength(StringLength, 0);
        const auto answer = LookupInfo(*connection, InfoType);
        if (!answer) return SQL_SUCCESS;
        return WriteInfoAnswer(*connection, *answer, InfoValue, BufferLength, StringLength);
    });
}

SQLRETURN SQL_API SQLGetTypeInfo(SQLHSTMT StatementHandle, SQLSMALLINT /*DataType*/) {
    return NotYetAvailable(StatementHandle, "SQLGetTypeInfo", true);
}

}  // extern "C"
