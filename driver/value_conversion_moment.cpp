// Column values into the DATE, TIME and TIMESTAMP structures (the ODBC 2
// and ODBC 3 codes alike). Text converts when it is one of the canonical
// forms; a timestamp cut to a date or a time answers 01S07 when something
// was dropped; a time becomes a timestamp on today's date, as ODBC asks.
#include "driver/value_conversion_internal.h"
#include "platform/local_time.h"

#include <charconv>
#include <cstring>

namespace veldor::odbc {

namespace {

using Kind = TColumnValue::Kind;

// Takes exactly `digits` characters, so numbers must be zero-padded: "7:" is no two-digit hour. On
// failure `text` is untouched, but `value` may already hold a partial number.
bool ReadNumber(std::string_view& text, std::size_t digits, int& value) {
    if (text.size() < digits) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + digits, value);
    if (error != std::errc() || end != text.data() + digits) return false;
    text.remove_prefix(digits);
    return true;
}

bool Expect(std::string_view& text, char separator) {
    if (text.empty() || text.front() != separator) return false;
    text.remove_prefix(1);
    return true;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool ValidDate(const TDateTimeParts& parts) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes kDays.
    if (parts.year < 1 || parts.month < 1 || parts.month > 12 || parts.day < 1) return false;
    // February has 29 days in 2000 but 28 in 1900.
    const int last = kDays[parts.month - 1] + (parts.month == 2 && IsLeapYear(parts.year) ? 1 : 0);
    return parts.day <= last;
}

// Consumes the date and leaves what follows for the caller. A failure can leave `text` partly
// consumed, so a caller that wants to try another form has to pass a copy.
bool ParseDate(std::string_view& text, TDateTimeParts& parts) {
    return ReadNumber(text, 4, parts.year) && Expect(text, '-') &&
           ReadNumber(text, 2, parts.month) && Expect(text, '-') &&
           ReadNumber(text, 2, parts.day) && ValidDate(parts);
}

bool ParseTime(std::string_view& text, TDateTimeParts& parts) {
    if (!(ReadNumber(text, 2, parts.hour) && Expect(text, ':') &&
          ReadNumber(text, 2, parts.minute) && Expect(text, ':') &&
          ReadNumber(text, 2, parts.second)))
        return false;
    if (Expect(text, '.')) {
        // Up to nine fraction digits; milliseconds are kept.
        std::size_t digits = 0;
        // The scale falls from 100 to 10, 1 and then 0: ".5" adds 500, and ".1239" adds 100, 20
        // and 3, its fourth digit nothing. The sum relies on millisecond being 0 at the start.
        int scale = 100;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
            if (digits >= 9) return false;
            parts.millisecond += (text[digits] - '0') * scale;
            scale /= 10;
            ++digits;
        }
        if (digits == 0) return false;
        text.remove_prefix(digits);
    }
    // 24:00:00 and a leap second of 60 are refused.
    return parts.hour < 24 && parts.minute < 60 && parts.second < 60;
}

// Text in one of the canonical forms becomes a date, time or timestamp.
bool MomentOfText(std::string_view text, TColumnValue& moment) {
    text = TrimBlanks(text);
    TDateTimeParts parts;
    std::string_view rest = text;
    if (ParseDate(rest, parts)) {
        if (rest.empty()) {
            moment = TColumnValue::OfMoment(Kind::Date, parts);
            return true;
        }
        // Once a date was read the text can only be a timestamp, with one space and nothing after
        // the time; there is no second try as a time.
        if (!Expect(rest, ' ') || !ParseTime(rest, parts) || !rest.empty()) return false;
        moment = TColumnValue::OfMoment(Kind::Timestamp, parts);
        return true;
    }
    // The failed date attempt may have left traces: "12:30:00" puts 12 into the year before the
    // four-digit read fails.
    parts = {};
    rest = text;
    if (!ParseTime(rest, parts) || !rest.empty()) return false;
    moment = TColumnValue::OfMoment(Kind::Time, parts);
    return true;
}

template <class Structure>
SQLRETURN WriteStructure(const Structure& structure, const TTarget& target) {
    // memcpy makes no demand on the alignment of the client's buffer. Without a buffer, the length
    // is still reported.
    if (target.buffer != nullptr) std::memcpy(target.buffer, &structure, sizeof structure);
    StoreLength(target.indicator, sizeof structure);
    return SQL_SUCCESS;
}

SQLRETURN Truncated(OdbcObject& handle, SQLRETURN rc) {
    if (rc != SQL_SUCCESS) return rc;
    handle.Post(DiagCode::FractionalTruncation);
    return SQL_SUCCESS_WITH_INFO;
}

SQLRETURN WriteDate(OdbcObject& handle, const TColumnValue& value, const TTarget& target) {
    if (value.kind != Kind::Date && value.kind != Kind::Timestamp)
        return Refuse(handle, DiagCode::RestrictedDataType);
    const TDateTimeParts& p = value.moment;
    const SQL_DATE_STRUCT date{static_cast<SQLSMALLINT>(p.year), static_cast<SQLUSMALLINT>(p.month),
                               static_cast<SQLUSMALLINT>(p.day)};
    const SQLRETURN rc = WriteStructure(date, target);
    // A timestamp at exactly midnight loses nothing and stays a plain success.
    const bool timeDropped = p.hour != 0 || p.minute != 0 || p.second != 0 || p.millisecond != 0;
    return value.kind == Kind::Timestamp && timeDropped ? Truncated(handle, rc) : rc;
}

SQLRETURN WriteTime(OdbcObject& handle, const TColumnValue& value, const TTarget& target) {
    if (value.kind != Kind::Time && value.kind != Kind::Timestamp)
        return Refuse(handle, DiagCode::RestrictedDataType);
    const TDateTimeParts& p = value.moment;
    const SQL_TIME_STRUCT time{static_cast<SQLUSMALLINT>(p.hour),
                               static_cast<SQLUSMALLINT>(p.minute),
                               static_cast<SQLUSMALLINT>(p.second)};
    const SQLRETURN rc = WriteStructure(time, target);
    // Only milliseconds count as lost; the date of a timestamp is left out without a diagnostic.
    return p.millisecond != 0 ? Truncated(handle, rc) : rc;
}

// The fraction of SQL_TIMESTAMP_STRUCT counts nanoseconds, so 50 milliseconds become 50000000.
constexpr SQLUINTEGER kNanosecondsPerMillisecond = 1000000;

// ConvertMoment has already limited the kinds, so nothing here can be refused and no handle is
// needed. A date with zero time parts becomes midnight.
SQLRETURN WriteTimestamp(const TColumnValue& value, const TTarget& target) {
    TDateTimeParts p = value.moment;
    if (value.kind == Kind::Time) {
        // The date comes from the local clock at conversion time, so the same time value gives
        // different timestamps on different days.
        const platform::TLocalTime today = platform::GetLocalTime();
        p.year = today.year, p.month = today.month, p.day = today.day;
    }
    const SQL_TIMESTAMP_STRUCT stamp{
        static_cast<SQLSMALLINT>(p.year),   static_cast<SQLUSMALLINT>(p.month),
        static_cast<SQLUSMALLINT>(p.day),   static_cast<SQLUSMALLINT>(p.hour),
        static_cast<SQLUSMALLINT>(p.minute), static_cast<SQLUSMALLINT>(p.second),
        static_cast<SQLUINTEGER>(p.millisecond) * kNanosecondsPerMillisecond};
    return WriteStructure(stamp, target);
}

}  // namespace

SQLRETURN ConvertMoment(OdbcObject& handle, const TColumnValue& value, const TTarget& target) {
    const SQLSMALLINT cType = target.cType;
    const bool dateTarget = cType == SQL_C_DATE || cType == SQL_C_TYPE_DATE;
    const bool timeTarget = cType == SQL_C_TIME || cType == SQL_C_TYPE_TIME;
    const bool stampTarget = cType == SQL_C_TIMESTAMP || cType == SQL_C_TYPE_TIMESTAMP;
    // The last stop for C types that are neither numbers, text, binary nor moments, since
    // ConvertFixedValue passes them on.
    if (!dateTarget && !timeTarget && !stampTarget) return Refuse(handle, DiagCode::InvalidBufferType);
    // Works on a copy, so that parsed text can take the place of the value and share the checks
    // and writers below.
    TColumnValue moment = value;
    if (value.kind == Kind::Text && !MomentOfText(value.text, moment))
        return Refuse(handle, DiagCode::InvalidCharacterValue);
    if (moment.kind != Kind::Date && moment.kind != Kind::Time && moment.kind != Kind::Timestamp)
        return Refuse(handle, DiagCode::RestrictedDataType);
    if (dateTarget) return WriteDate(handle, moment, target);
    if (timeTarget) return WriteTime(handle, moment, target);
    return WriteTimestamp(moment, target);
}

}  // namespace veldor::odbc
