/*
 * Works out the settings of a connection from its connection string and its data source, and
 * checks the local data directory. A value in the connection string takes precedence over the
 * stored one. Bad ports and unusable directories raise EConnectRefused with state 08001, whereas
 * odd timeouts are brought into range.
 */
#include "driver/connect_settings.h"

#include "config/data_source_store.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/file_names.h"
#include "platform/files/file_system.h"

#include <cctype>
#include <limits>

namespace veldor::odbc {

namespace {

constexpr char kUnableToConnect[] = "08001";
constexpr std::int32_t kMaxPort = 65535;
constexpr std::int64_t kMsPerSecond = 1000;

// The connection string's value of `key`, else the data source's setting.
std::string Setting(const std::string& dsn, const TConnectString& pairs, const char* key) {
    // A key that is present with an empty value counts as given, so it hides the data source's
    // setting.
    if (const std::string* value = pairs.Find(key)) return *value;
    return dsn.empty() ? std::string() : config::ReadSetting(dsn, key, "");
}

bool AllDigits(const std::string& text) {
    if (text.empty()) return false;
    for (const char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Blank text means the default port. "00080" is read as 80; "0", "65536", "+80" and "80a" are
// refused.
std::int32_t PortFrom(const std::string& text) {
    const std::string trimmed = engine::TrimName(text);
    if (trimmed.empty()) return kDefaultPort;
    // At most five digits keeps the number at 99999 or below, so std::stoi cannot overflow.
    if (AllDigits(trimmed) && trimmed.size() <= 5) {
        const std::int32_t port = std::stoi(trimmed);
        if (port >= 1 && port <= kMaxPort) return port;
    }
    throw EConnectRefused(kUnableToConnect,
                          "Port '" + text + "' is not a port number from 1 to 65535");
}

}  // namespace

// Reads leading digits as seconds and ignores what follows: "12s" is 12000 ms before the minimum
// is applied. Text without leading digits counts as 0 and so gives the minimum.
SQLINTEGER TimeoutTextMs(const std::string& text) {
    // The largest whole number of seconds that fits, in milliseconds: 2147483000 for a 32-bit
    // SQLINTEGER.
    constexpr std::int64_t kMaxMs =
        std::numeric_limits<SQLINTEGER>::max() / kMsPerSecond * kMsPerSecond;
    std::size_t pos = 0;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    std::int64_t seconds = 0;
    for (; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos) {
        seconds = seconds * 10 + (text[pos] - '0');
        // Testing after each digit stops a long run of digits before the 64-bit sum can overflow.
        if (seconds * kMsPerSecond > kMaxMs) return static_cast<SQLINTEGER>(kMaxMs);
    }
    const std::int64_t ms = seconds * kMsPerSecond;
    return static_cast<SQLINTEGER>(ms < kMinimumTimeoutMs ? kMinimumTimeoutMs : ms);
}

TConnectSettings ResolveConnectSettings(const std::string& dsn, const TConnectString& pairs) {
    TConnectSettings settings;
    settings.dsn = dsn;
    // User name and password are taken from the connection string alone, with no fallback to the
    // data source.
    if (const std::string* uid = pairs.Find("UID")) settings.userId = *uid;
    if (const std::string* pwd = pairs.Find("PWD")) settings.password = *pwd;
    settings.dataPath = Setting(dsn, pairs, config::kDataPathKey);
    settings.ipAddress = engine::TrimName(Setting(dsn, pairs, config::kIPKey));
    settings.port = PortFrom(Setting(dsn, pairs, config::kPortKey));
    const std::string timeout = Setting(dsn, pairs, config::kTimeoutKey);
    // A blank timeout keeps the default in TConnectSettings; TimeoutTextMs would turn it into the
    // minimum.
    if (!engine::TrimName(timeout).empty()) settings.timeoutMs = TimeoutTextMs(timeout);
    return settings;
}

void CheckLocalDataPath(const TConnectSettings& settings) {
    const std::string path = engine::TrimName(settings.dataPath);
    if (path.empty()) {
        const std::string source =
            settings.dsn.empty() ? "The connection string" : "Data source '" + settings.dsn + "'";
        throw EConnectRefused(kUnableToConnect, source + " names no data directory (DataPath)");
    }
    // The in-memory name is no directory on disk, so it has to be accepted before the existence
    // check.
    if (engine::SameFileName(path, engine::kMemoryDirectoryName)) return;
    if (!platform::DirectoryExists(path))
        throw EConnectRefused(kUnableToConnect, "Data directory '" + path + "' does not exist");
}

}  // namespace veldor::odbc
