// The local calendar date and time of day from the system clock, as fields
// or as a date-time number (days since 1899-12-30 with the time of day as
// the fraction).
#pragma once

namespace veldor::platform {

struct TLocalTime {
    int year;
    int month;  // 1..12
    int day;
    int hour;
    int minute;
    int second;
    int millisecond;
};

TLocalTime GetLocalTime();

double LocalDateTimeNow();

}  // namespace veldor::platform
