// The wall-clock time of the local time zone, broken into its parts.
#pragma once

namespace veldor::platform {

struct TLocalTime {
    int year = 1;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

TLocalTime GetLocalTime();

}  // namespace veldor::platform
