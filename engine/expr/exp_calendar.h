// Day numbers of the expression values: 1 January of year 1 is day 1 in the
// proleptic Gregorian calendar; times are milliseconds since midnight and a
// timestamp is day number * 86,400,000 + milliseconds.
#pragma once

#include <cstdint>

namespace veldor::engine {

constexpr std::int64_t kMillisecondsPerDay = 86400000;

struct TCalendarDate {
    int year = 0;
    int month = 0;
    int day = 0;
};

bool IsValidCalendarDate(int year, int month, int day);
std::int32_t EncodeDayNumber(int year, int month, int day);
TCalendarDate DecodeDayNumber(std::int32_t dayNumber);
// 1 for Sunday to 7 for Saturday.
int DayOfWeek(std::int32_t dayNumber);

// The clock's current date (day number), time of day (milliseconds) and timestamp.
std::int32_t CurrentDayNumber();
std::int32_t CurrentTimeOfDay();
double CurrentTimestamp();

}  // namespace veldor::engine
