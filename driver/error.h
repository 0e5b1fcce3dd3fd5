// One diagnostic record and the copy-out rules shared by SQLError,
// SQLGetDiagRec and SQLGetDiagField. Records are owned by the queue of the
// handle they were posted on (see odbc_object.h).
#pragma once

#include <sql.h>

#include <string>

namespace veldor::odbc {

struct Error {
    char sqlState[6] = "00000";
    std::string message;
    SQLINTEGER nativeError = -1;

    Error(SQLINTEGER native, const char* state, std::string text);
};

// Copies `text` into a caller buffer of `bufferLength` bytes: the whole text
// with its terminator when it fits, else the first bufferLength-1 characters
// and a terminator. Returns true when the text was cut.
bool CopyOutText(const std::string& text, SQLCHAR* buffer, SQLLEN bufferLength);

// A text length as the 16-bit length cells of the diagnostic calls carry it.
SQLSMALLINT ShortLength(std::size_t length);

// The record-copy steps of SQLError and SQLGetDiagRec.
SQLRETURN CopyOutRecord(const Error& record, SQLCHAR* sqlState, SQLINTEGER* nativeError,
                        SQLCHAR* messageText, SQLSMALLINT bufferLength, SQLSMALLINT* textLength);

// What SQLError and SQLGetDiagRec write when there is no record to report.
void WriteNoRecord(SQLCHAR* sqlState, SQLCHAR* messageText, SQLSMALLINT bufferLength,
                   SQLSMALLINT* textLength);

}  // namespace veldor::odbc
