// Day numbers and times of day: the proleptic Gregorian calendar counted
// from 1 January of year 1 (day 1).
#include "engine/text/date_time_text.h"

#include "platform/local_time.h"

#include <chrono>

namespace veldor::engine {
namespace {

// Day number of 1 January 1970, the epoch of the standard calendar types.
constexpr std::int32_t kUnixEpochDay = 719'163;
// Upper end of the years EncodeDate accepts; DecodeDate does not check against it.
constexpr int kMaxYear = 9999;

}  // namespace

// Refuses dates the calendar lacks, such as 30 February, and leaves dayNumber untouched when it
// does.
bool EncodeDate(const TDateParts& parts, std::int32_t& dayNumber) {
    using namespace std::chrono;
    year_month_day date{year{parts.year}, month{static_cast<unsigned>(parts.month)},
                        day{static_cast<unsigned>(parts.day)}};
    if (parts.year < 1 || parts.year > kMaxYear || !date.ok()) return false;
    dayNumber =
        static_cast<std::int32_t>(sys_days{date}.time_since_epoch().count()) + kUnixEpochDay;
    return true;
}

TDateParts DecodeDate(std::int32_t dayNumber) {
    using namespace std::chrono;
    // Subtracts in 64 bits so that a day number near the lower int32 limit does not overflow. Day
    // 1 becomes -719,162 days from the epoch, which is 1 January of year 1.
    year_month_day date{sys_days{days{std::int64_t{dayNumber} - kUnixEpochDay}}};
    return TDateParts{static_cast<int>(date.year()), static_cast<int>(unsigned(date.month())),
                      static_cast<int>(unsigned(date.day()))};
}

// Accepts 00:00:00.000 to 23:59:59.999, that is 0 to 86,399,999; a second of 60 is refused. On
// false, milliseconds keeps its value.
bool EncodeTime(const TTimeParts& parts, std::int32_t& milliseconds) {
    if (parts.hour < 0 || parts.hour > 23 || parts.minute < 0 || parts.minute > 59 ||
        parts.second < 0 || parts.second > 59 || parts.millisecond < 0 || parts.millisecond > 999) {
        return false;
    }
    milliseconds =
        ((parts.hour * 60 + parts.minute) * 60 + parts.second) * 1000 + parts.millisecond;
    return true;
}

// Expects a time within one day. 3,723,004 gives 1:02:03.004; the hour is not reduced, so
// 86,400,000 would give hour 24.
TTimeParts DecodeTime(std::int32_t milliseconds) {
    TTimeParts parts;
    parts.millisecond = milliseconds % 1000;
    parts.second = milliseconds / 1000 % 60;
    parts.minute = milliseconds / 60'000 % 60;
    parts.hour = milliseconds / 3'600'000;
    return parts;
}

int DayOfWeek(std::int32_t dayNumber) {
    // Day 1 was a Monday.
    int remainder = dayNumber % 7;
    // The remainder takes the sign of the day number, so days before day 1 need shifting: -1
    // becomes 6 and yields 7, a Saturday. The result runs from 1 for Sunday to 7 for Saturday.
    if (remainder < 0) remainder += 7;
    return remainder + 1;
}

std::int32_t CurrentDate() {
    platform::TLocalTime now = platform::GetLocalTime();
    std::int32_t day = 0;
    // day stays 0 if the clock's date cannot be encoded.
    EncodeDate(TDateParts{now.year, now.month, now.day}, day);
    return day;
}

std::int32_t CurrentTime() {
    platform::TLocalTime now = platform::GetLocalTime();
    std::int32_t ms = 0;
    EncodeTime(TTimeParts{now.hour, now.minute, now.second, now.millisecond}, ms);
    return ms;
}

}  // namespace veldor::engine
