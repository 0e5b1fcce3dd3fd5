// Day numbers, calendar dates and their texts ("yyyy-mm-dd", "hh:nn:ss").
#include "platform/data/field.h"

#include <cstdio>

namespace veldor::platform {

namespace {

// Days of 1 January of year 1 before 1 January 1970, plus one: day 1.
constexpr std::int64_t kDayOneOffset = 719163;
// The hour, minute and second factors are 64-bit, so the products in TextToMilliseconds are
// computed in 64 bits before they are narrowed.
constexpr std::int64_t kMsPerSecond = 1000, kMsPerMinute = 60000, kMsPerHour = 3600000;

// Counts years from 1 March, so a leap day falls at the end of its year and one formula covers the
// month lengths. For 1 January of year 1, y becomes 0 and doy 306, giving 306 - 719468 = -719162,
// which kDayOneOffset turns into day 1.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    // Integer division truncates toward zero, so negative years are lowered by 399 first to round
    // down: y = -1 gives era -1 and yoe 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool IsLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table directly.
int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

}  // namespace

std::int32_t DayNumberFromDate(int year, int month, int day) {
    return static_cast<std::int32_t>(DaysFromCivil(year, static_cast<unsigned>(month),
                                                   static_cast<unsigned>(day)) + kDayOneOffset);
}

void DateFromDayNumber(std::int32_t dayNumber, int& year, int& month, int& day) {
    std::int64_t z = static_cast<std::int64_t>(dayNumber) - kDayOneOffset + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. On the last day of an era, doe 146096 gives
    // (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

std::string DayNumberToText(std::int32_t dayNumber) {
    int year = 0, month = 0, day = 0;
    DateFromDayNumber(dayNumber, year, month, day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

// Parts of a second are cut off, not rounded: 3723999 gives "01:02:03".
std::string MillisecondsToText(std::int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(ms / kMsPerHour),
                  static_cast<int>(ms / kMsPerMinute % 60), static_cast<int>(ms / kMsPerSecond % 60));
    return text;
}

bool TextToDayNumber(const std::string& text, std::int32_t& dayNumber) {
    int year = 0, month = 0, day = 0, used = 0;
    // %n stores the number of characters consumed and is not counted in the result, so the length
    // test refuses trailing text such as "2024-01-05x".
    if (std::sscanf(text.c_str(), "%d-%d-%d%n", &year, &month, &day, &used) != 3 ||
        static_cast<std::size_t>(used) != text.size())
        return false;
    // The month test must come before DaysInMonth, which relies on it. On failure dayNumber keeps
    // its old value.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    dayNumber = DayNumberFromDate(year, month, day);
    return true;
}

bool TextToMilliseconds(const std::string& text, std::int32_t& milliseconds) {
    int hour = 0, minute = 0, second = 0, used = 0;
    const int read = std::sscanf(text.c_str(), "%d:%d:%d%n", &hour, &minute, &second, &used);
    if (read != 3) {
        second = 0;
        // Accepts a time without seconds: "12:30" gives 45000000. For "12:30:" this scan consumes
        // 5 of 6 characters, so the length test below refuses it.
        if (std::sscanf(text.c_str(), "%d:%d%n", &hour, &minute, &used) != 2) return false;
    }
    if (static_cast<std::size_t>(used) != text.size()) return false;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return false;
    milliseconds = static_cast<std::int32_t>(hour * kMsPerHour + minute * kMsPerMinute + second * kMsPerSecond);
    return true;
}

}  // namespace veldor::platform
