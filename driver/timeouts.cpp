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
    // Widened first: the longest interval is close to the 32-bit limit.
    const SQLULEN perSecond = kMsPerSecond;
    return (static_cast<SQLULEN>(ms) + perSecond - 1) / perSecond;
}

}  // namespace veldor::odbc
