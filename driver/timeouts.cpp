#include "driver/timeouts.h"

#include <limits>

namespace veldor::odbc {

namespace {

constexpr SQLINTEGER kMsPerSecond = 1000;
constexpr SQLULEN kMaxSeconds = std::numeric_limits<SQLINTEGER>::max() / kMsPerSecond;

}  // namespace

TTimeout TimeoutFromSeconds(SQLULEN seconds) {
    if (seconds == 0 || seconds > kMaxSeconds)
        return {static_cast<SQLINTEGER>(kMaxSeconds) * kMsPerSecond, true};
    return {static_cast<SQLINTEGER>(seconds) * kMsPerSecond, false};
}

SQLULEN TimeoutSeconds(SQLINTEGER ms) {
    if (ms <= 0) return 0;
    return static_cast<SQLULEN>((ms + kMsPerSecond - 1) / kMsPerSecond);
}

}  // namespace veldor::odbc
