/*
 * Splits one reading of the system clock into local calendar fields, so the parts agree with each
 * other even at midnight.
 */
#include "platform/local_time.h"

#include <sys/time.h>
#include <time.h>

namespace veldor::platform {

TLocalTime GetLocalTime() {
    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // tm counts years from 1900 and months from 0; 999999 microseconds give 999.
    return TLocalTime{local.tm_year + 1900,
                      local.tm_mon + 1,
                      local.tm_mday,
                      local.tm_hour,
                      local.tm_min,
                      local.tm_sec,
                      static_cast<int>(now.tv_usec / 1000)};
}

}  // namespace veldor::platform
