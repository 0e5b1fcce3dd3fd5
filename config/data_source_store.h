// The ODBC data-source store ("ODBC.INI": unixODBC's odbc.ini files) as the
// configuration code uses it, through the ODBC installer library only.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace veldor::config {

// The settings of one data source, in the order they are written.
inline constexpr char kDataPathKey[] = "DataPath";
inline constexpr char kIPKey[] = "IP";
inline constexpr char kPortKey[] = "Port";
inline constexpr char kTimeoutKey[] = "Timeout";
// What readers get for a data source without a data path.
inline constexpr char kUnknownDataPath[] = "Unknown";

// A data source entry to write. A setting left empty (nullopt) is not written.
struct TDataSourceEntry {
    std::string name;
    std::optional<std::string> dataPath;
    std::optional<std::string> ip;
    std::optional<std::string> port;
    std::optional<std::string> timeout;
};

// Reads one setting of data source `section` through the working buffer;
// `fallback` when the key is missing.
std::string ReadSetting(const std::string& section, const std::string& key,
                        const std::string& fallback);

// The keys the section of data source `name` has now.
std::vector<std::string> ReadSettingKeys(const std::string& name);

// Registers `entry.name` with this driver (which replaces an existing entry
// of that name) and then writes DataPath, IP, Port and Timeout in that order.
// False, with nothing written, when the store refuses the name (an empty
// name, for example) or a value does not fit the working buffer; the results
// of the four setting writes are not checked.
bool WriteDataSource(const TDataSourceEntry& entry);

// Removes data source `name`; true when the store removed it.
bool RemoveDataSource(const std::string& name);

// Which store a listing reads: the machine-wide file or the user's.
enum class TDataSourceScope { System, User };

// Names of the data sources in one store whose driver is exactly this
// driver's name, in the store's order.
std::vector<std::string> ListDriverDataSources(TDataSourceScope scope);

}  // namespace veldor::config
