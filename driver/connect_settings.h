// What a connect works from: the data source's settings in the data-source
// store, overridden by the connection string's DataPath, IP, Port and
// Timeout, checked before anything is opened.
#pragma once

#include "driver/connect_string.h"

#include <cstdint>
#include <stdexcept>
#include <string>

#include <sqltypes.h>

namespace veldor::odbc {

inline constexpr std::int32_t kDefaultPort = 9000;
inline constexpr SQLINTEGER kDefaultTimeoutMs = 30000;
inline constexpr SQLINTEGER kMinimumTimeoutMs = 5000;

// A connect the settings do not allow: SQLSTATE and message for the client.
class EConnectRefused : public std::runtime_error {
public:
    EConnectRefused(const char* sqlState, const std::string& message)
        : std::runtime_error(message), sqlState_(sqlState) {}
    const char* SqlState() const { return sqlState_; }

private:
    const char* sqlState_;
};

struct TConnectSettings {
    std::string dsn;
    std::string userId;
    std::string password;
    std::string dataPath;  // empty: none given
    std::string ipAddress;
    std::int32_t port = kDefaultPort;
    SQLINTEGER timeoutMs = kDefaultTimeoutMs;
};

// The settings of data source `dsn` (none read when empty), with the
// overrides of `pairs`. Raises EConnectRefused (08001) for a port outside
// 1..65535.
TConnectSettings ResolveConnectSettings(const std::string& dsn, const TConnectString& pairs);

// A timeout text read as whole seconds (leading digits, 0 when none) in
// milliseconds, clamped to the longest interval and raised to the minimum.
SQLINTEGER TimeoutTextMs(const std::string& text);

// Refuses (08001) what a local connect cannot open: no data path, or a
// directory that does not exist ("MEMORY" is the in-memory directory).
void CheckLocalDataPath(const TConnectSettings& settings);

}  // namespace veldor::odbc
