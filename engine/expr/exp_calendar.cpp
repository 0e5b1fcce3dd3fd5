/*
 * Converts between calendar dates and day numbers and reads the local clock in the same units.
 * Encoding and decoding both work in years that start on 1 March, which puts the leap day last,
 * and both shift by kUnixEpochDay, so one undoes the other. Encoding does not check its input, so
 * an unverified date has to pass IsValidCalendarDate first.
 */
#include "engine/expr/exp_calendar.h"

#include "platform/local_time.h"

namespace veldor::engine {

namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Howard Hinnant's days-from-civil: days relative to 1970-01-01.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February belong to the previous March-based year: 0001-01-01 becomes day 306 of
    // year 0, and so day number 306 - 719468 + 719163 = 1.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Day number of 1970-01-01 when 0001-01-01 is day 1.
constexpr std::int64_t kUnixEpochDay = 719163;

}  // namespace

bool IsValidCalendarDate(int year, int month, int day) {
    // The month test must come before DaysInMonth, which indexes its table with month - 1.
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month);
}

std::int32_t EncodeDayNumber(int year, int month, int day) {
    return static_cast<std::int32_t>(
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
        kUnixEpochDay);
}

TCalendarDate DecodeDayNumber(std::int32_t dayNumber) {
    std::int64_t z = static_cast<std::int64_t>(dayNumber) - kUnixEpochDay + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    TCalendarDate date;
    date.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    date.year = static_cast<int>(yoe + era * 400 + (date.month <= 2 ? 1 : 0));
    return date;
}

// A C++ remainder takes the sign of the dividend, so adding 7 keeps days before day 1 in range: -1
// gives index 6, a Saturday.
int DayOfWeek(std::int32_t dayNumber) {
    // Day 1 (0001-01-01) was a Monday.
    std::int64_t index = (static_cast<std::int64_t>(dayNumber) % 7 + 7) % 7;  // 1 -> Monday
    return static_cast<int>(index + 1);  // 0 -> Sunday (1) ... 6 -> Saturday (7)
}

std::int32_t CurrentDayNumber() {
    const platform::TLocalTime now = platform::GetLocalTime();
    return EncodeDayNumber(now.year, now.month, now.day);
}

std::int32_t CurrentTimeOfDay() {
    const platform::TLocalTime now = platform::GetLocalTime();
    return ((now.hour * 60 + now.minute) * 60 + now.second) * 1000 + now.millisecond;
}

double CurrentTimestamp() {
    // One clock reading supplies both parts, so midnight passing between two readings cannot pair
    // the old date with the new time.
    const platform::TLocalTime now = platform::GetLocalTime();
    const std::int64_t day = EncodeDayNumber(now.year, now.month, now.day);
    const std::int64_t ms = ((now.hour * 60 + now.minute) * 60 + now.second) * 1000 + now.millisecond;
    return static_cast<double>(day * kMillisecondsPerDay + ms);
}

}  // namespace veldor::engine
