// Converting one column value of a result row into the C type a client asks
// for, as SQLGetData and bound columns do.
//
// Values arrive already in the client's terms: text in UTF-8, BCD as its
// exact decimal text, dates as their parts. Text, binary and wide-text
// targets can be read in pieces: each call continues where the last one
// stopped, and once the whole value was returned the next call answers
// SQL_NO_DATA. Fixed-size targets are written once per row.
//
// Rules: NULL writes SQL_NULL_DATA into the indicator (22002 without one);
// a text that does not fit is cut, never inside a UTF-8 sequence or a
// surrogate pair, terminated, and answered 01004 with the length still
// left; numbers out of the target's range are 22003; text that is not a
// number or date is 22018; a pair that cannot convert is 07006.
#pragma once

#include "driver/odbc_object.h"

#include <sqlext.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace veldor::odbc {

struct TDateTimeParts {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

struct TColumnValue {
    enum class Kind { Null, Integer, Float, Decimal, Boolean, Date, Time, Timestamp, Text, Bytes };
    Kind kind = Kind::Null;
    std::int64_t integer = 0;  // Integer
    double real = 0;           // Float
    bool boolean = false;      // Boolean
    TDateTimeParts moment;     // Date, Time, Timestamp
    // Decimal: exact text ("-12.50"); Text: UTF-8; Bytes: the raw bytes.
    std::string text;

    static TColumnValue Null() { return {}; }
    static TColumnValue OfInteger(std::int64_t value);
    static TColumnValue OfFloat(double value);
    static TColumnValue OfDecimal(std::string exactText);
    static TColumnValue OfBoolean(bool value);
    static TColumnValue OfMoment(Kind kind, const TDateTimeParts& parts);
    static TColumnValue OfText(std::string utf8);
    static TColumnValue OfBytes(std::string bytes);
};

// Where one value goes: the C type, the client's buffer and its length, and
// the length/indicator cell (may be null).
struct TTarget {
    SQLSMALLINT cType = SQL_C_CHAR;
    SQLPOINTER buffer = nullptr;
    SQLLEN bufferLength = 0;
    SQLLEN* indicator = nullptr;
};

// How far one column of the current row has been read by SQLGetData.
struct TPieceState {
    std::size_t offset = 0;  // bytes of the output form already returned
    bool finished = false;   // the whole value was returned
};

// Converts `value` into `target`, continuing at `piece`. Diagnostics go to
// `handle`.
SQLRETURN ConvertColumnValue(OdbcObject& handle, const TColumnValue& value, const TTarget& target,
                             TPieceState& piece);

// The canonical text of a value as SQL_C_CHAR shows it (yyyy-mm-dd,
// hh:mm:ss[.fff], '.' decimals, two hex digits per byte).
std::string CanonicalText(const TColumnValue& value);

}  // namespace veldor::odbc
