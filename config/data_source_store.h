// The ODBC data-source store ("ODBC.INI": unixODBC's odbc.ini files) as the
// configuration code uses it, through the ODBC installer library only. The
// store used is the one the installer library's configuration mode selects.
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

// Reads one setting of data source `section`, whatever its length;
// `fallback` when the key is missing.
std::string ReadSetting(const std::string& section, const std::string& key,
                        const std::string& fallback);

// True when the store has a section for data source `name` (letter case
// ignored, as the installer library finds sections).
bool DataSourceExists(const std::string& name);

// How WriteDataSource treats an existing section of the same name.
enum class TWriteMode {
    Register,  // register the name afresh: an existing entry is replaced
    Update,    // change only the settings given; every other key stays as it was
};

// Writes the given settings of `entry` in the order DataPath, IP, Port,
// Timeout, after registering the name with this driver when `mode` is
// Register. Every name and value is checked before anything is written;
// a refusal, or a write the store refuses, raises EDataSourceRefused.
void WriteDataSource(const TDataSourceEntry& entry, TWriteMode mode);

// Removes data source `name`. Raises EDataSourceRefused when the name is not
// a valid one, the data source does not exist, or the store refuses.
void RemoveDataSource(const std::string& name);

// Which store a listing reads: the machine-wide file or the user's.
enum class TDataSourceScope { System, User };

// Names of the data sources in one store whose driver is exactly this
// driver's name, in the store's order.
std::vector<std::string> ListDriverDataSources(TDataSourceScope scope);

}  // namespace veldor::config
