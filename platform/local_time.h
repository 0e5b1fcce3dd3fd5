// The local date and time as a date-time number: days since 1899-12-30 with
// the time of day as the fraction.
#pragma once

namespace veldor::platform {

double LocalDateTimeNow();

}  // namespace veldor::platform
