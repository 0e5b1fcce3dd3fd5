/*
 * Hands the error records queued on a handle's object to the client. ErrorCall takes the newest
 * record off the back of the queue, so repeated calls empty it and end with SQL_NO_DATA.
 * GetDiagRec and GetDiagField read by number from the front and leave the queue as it is, so a
 * record can be read again. Mixing the two styles shortens the range of valid numbers.
 */
#include "driver/diagnostics.h"

#include "driver/entry_guard.h"
#include "driver/odbc_objects.h"

#include <cstring>

namespace veldor::odbc {

namespace {

// Only the three handle kinds we hand out carry a queue; descriptor handles
// and null handles are never taken for one of our objects.
OdbcObject* QueueOwner(SQLSMALLINT handleType, SQLHANDLE handle) {
    if (handle == nullptr) return nullptr;
    if (handleType != SQL_HANDLE_ENV && handleType != SQL_HANDLE_DBC &&
        handleType != SQL_HANDLE_STMT)
        return nullptr;
    // The cast holds only for a handle that was given out as an OdbcObject pointer.
    return static_cast<OdbcObject*>(handle);
}

// States such as "IM001" and "IM007" belong to ODBC itself; the rest, "08001" for one, are
// credited to the ISO standard.
std::string ClassOrigin(const Error& record) {
    return std::strncmp(record.sqlState, "IM", 2) == 0 ? "ODBC 3.0" : "ISO 9075";
}

SQLRETURN WriteTextField(const std::string& text, SQLPOINTER diagInfo, SQLSMALLINT bufferLength,
                         SQLSMALLINT* stringLength) {
    // Taken from the full text, not the part that fits, so the client can tell how large a buffer
    // it needs. A cut is told by the return code alone; posting a record would alter the queue
    // being read.
    if (stringLength != nullptr) *stringLength = ShortLength(text.size());
    const bool cut = CopyOutText(text, static_cast<SQLCHAR*>(diagInfo), bufferLength);
    return cut ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

}  // namespace

SQLRETURN ErrorCall(SQLHENV environment, SQLHDBC connection, SQLHSTMT statement, SQLCHAR* sqlState,
                    SQLINTEGER* nativeError, SQLCHAR* messageText, SQLSMALLINT bufferLength,
                    SQLSMALLINT* textLength) {
    return Guarded([&]() -> SQLRETURN {
        // The most specific handle given wins: statement, then connection, then environment. The
        // queues of the others are not looked at, even when the chosen one is empty.
        SQLHANDLE chosen = statement != nullptr    ? statement
                           : connection != nullptr ? connection
                                                   : environment;
        if (chosen == nullptr) return SQL_INVALID_HANDLE;
        auto& queue = static_cast<OdbcObject*>(chosen)->errors;
        if (queue.empty()) {
            WriteNoRecord(sqlState, messageText, bufferLength, textLength);
            return SQL_NO_DATA;
        }
        // Newest first, each record once.
        std::unique_ptr<Error> newest = std::move(queue.back());
        // The record was moved out first, so `newest` keeps it alive for the copy after the queue
        // has dropped it.
        queue.pop_back();
        return CopyOutRecord(*newest, sqlState, nativeError, messageText, bufferLength, textLength);
    });
}

SQLRETURN GetDiagRec(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT recNumber,
                     SQLCHAR* sqlState, SQLINTEGER* nativeError, SQLCHAR* messageText,
                     SQLSMALLINT bufferLength, SQLSMALLINT* textLength) {
    return Guarded([&]() -> SQLRETURN {
        OdbcObject* owner = QueueOwner(handleType, handle);
        if (owner == nullptr) return SQL_INVALID_HANDLE;
        // The test for below 1 comes first, since a negative number cast to size_t would become
        // huge. With two records, 1 and 2 are valid and read errors[0] and errors[1].
        if (recNumber < 1 || static_cast<std::size_t>(recNumber) > owner->errors.size()) {
            WriteNoRecord(sqlState, messageText, bufferLength, textLength);
            return SQL_NO_DATA;
        }
        return CopyOutRecord(*owner->errors[recNumber - 1], sqlState, nativeError, messageText,
                             bufferLength, textLength);
    });
}

SQLRETURN GetDiagField(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT recNumber,
                       SQLSMALLINT diagIdentifier, SQLPOINTER diagInfo, SQLSMALLINT bufferLength,
                       SQLSMALLINT* stringLength) {
    return Guarded([&]() -> SQLRETURN {
        OdbcObject* owner = QueueOwner(handleType, handle);
        if (owner == nullptr) return SQL_INVALID_HANDLE;
        if (recNumber < 1 || static_cast<std::size_t>(recNumber) > owner->errors.size())
            return SQL_NO_DATA;
        const Error& record = *owner->errors[recNumber - 1];
        switch (diagIdentifier) {
        case SQL_DIAG_SQLSTATE:
            return WriteTextField(record.sqlState, diagInfo, bufferLength, stringLength);
        case SQL_DIAG_NATIVE:
            // A number has no text length, so stringLength is left untouched.
            if (diagInfo != nullptr) *static_cast<SQLINTEGER*>(diagInfo) = record.nativeError;
            return SQL_SUCCESS;
        case SQL_DIAG_MESSAGE_TEXT:
            return WriteTextField(record.message, diagInfo, bufferLength, stringLength);
        case SQL_DIAG_CLASS_ORIGIN:
            return WriteTextField(ClassOrigin(record), diagInfo, bufferLength, stringLength);
        case SQL_DIAG_CONNECTION_NAME:
        case SQL_DIAG_SERVER_NAME:
            return WriteTextField("", diagInfo, bufferLength, stringLength);
        // Unknown identifiers fail with nothing written to the client's buffers.
        default:
            return SQL_ERROR;
        }
    });
}

}  // namespace veldor::odbc
