// Shared by the two halves of the value conversions.
#pragma once

#include "driver/client_buffer.h"
#include "driver/value_conversion.h"

#include <string_view>

namespace veldor::odbc {

// The text without leading and trailing spaces.
std::string_view TrimBlanks(std::string_view text);

// Posts `code` and answers SQL_ERROR.
SQLRETURN Refuse(OdbcObject& handle, DiagCode code);

// Raw bytes into a binary target: cut without a terminator, 01004 when cut.
TTextCopy CopyBytesOut(OdbcObject& handle, std::string_view bytes, const TTarget& target);

// Numbers, booleans, dates and times: written once per row.
SQLRETURN ConvertFixedValue(OdbcObject& handle, const TColumnValue& value, const TTarget& target,
                            TPieceState& piece);

// Dates, times and timestamps (value_conversion_moment.cpp).
SQLRETURN ConvertMoment(OdbcObject& handle, const TColumnValue& value, const TTarget& target);

}  // namespace veldor::odbc
