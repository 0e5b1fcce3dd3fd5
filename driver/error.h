// One diagnostic record and the copy-out rules shared by SQLError,
// SQLGetDiagRec and SQLGetDiagField. Records are owned by the queue of the
// handle they were posted on (see odbc_object.h).
#pragma once

#include <sql.h>

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace veldor::odbc {

struct Error {
    char sqlState[6] = "00000";
    std::string message;
    SQLINTEGER nativeError = -1;

    Error(SQLINTEGER native, const char* state, std::string text);
};

// Copies `text` into a caller buffer of `bufferLength` bytes: the whole text
// with its terminator when it fits, else the first bufferLength-1 characters
// and a terminator, cut back to the start of a UTF-8 character. Returns
// true when the text was cut.
bool CopyOutText(const std::string& text, SQLCHAR* buffer, SQLLEN bufferLength);

// A text length as the 16-bit length cells of the diagnostic calls carry it.
SQLSMALLINT ShortLength(std::size_t length);

// The record-copy steps of SQLError and SQLGetDiagRec.
SQLRETURN CopyOutRecord(const Error& record, SQLCHAR* sqlState, SQLINTEGER* nativeError,
                        SQLCHAR* messageText, SQLSMALLINT bufferLength, SQLSMALLINT* textLength);

// What SQLError and SQLGetDiagRec write when there is no record to report.
void WriteNoRecord(SQLCHAR* sqlState, SQLCHAR* messageText, SQLSMALLINT bufferLength,
                   SQLSMALLINT* textLength);

// The SQLSTATE of an engine error code: SQL errors 42000, a missing table
// 42S02, key violations and required fields 23000, passwords 28000, memory
// HY001, anything else HY000.
const char* EngineSqlState(std::uint16_t code);

// The records an exception caught at an entry point becomes: one per entry
// of an engine error (native error = the engine code, message = the
// engine's text, SQLSTATE by code), HY001 for an allocation failure, HY000
// with the message of any other exception.
std::vector<Error> ErrorsFromException(std::exception_ptr caught);

}  // namespace veldor::odbc
