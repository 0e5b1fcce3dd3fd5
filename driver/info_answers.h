// The answers of SQLGetInfo: a fixed table, four of whose texts come from
// the connection. An information type the driver does not know has no
// answer; SQLGetInfo then reports length 0 and success.
#pragma once

#include <sqlext.h>

#include <cstdint>
#include <optional>
#include <string>

namespace veldor::odbc {

class Connection;

struct TInfoAnswer {
    enum class Form { Text, Small, Large };
    Form form = Form::Text;
    std::string text;
    std::uint32_t number = 0;  // 16 or 32 bits by form
};

std::optional<TInfoAnswer> LookupInfo(const Connection& connection, SQLUSMALLINT infoType);

// Writes `answer` as SQLGetInfo does: texts through the client-buffer rules,
// numbers as 16 or 32 bits with their length.
SQLRETURN WriteInfoAnswer(Connection& connection, const TInfoAnswer& answer, SQLPOINTER value,
                          SQLSMALLINT bufferLength, SQLSMALLINT* stringLength);

}  // namespace veldor::odbc
