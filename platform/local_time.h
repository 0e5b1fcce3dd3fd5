// The local calendar date and time of day from the system clock.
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

}  // namespace veldor::platform
