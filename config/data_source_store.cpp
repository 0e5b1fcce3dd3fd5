#include "config/data_source_store.h"

#include "config/config_error.h"
#include "config/driver_name.h"
#include "config/dsn_attributes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include <odbcinst.h>

namespace veldor::config {

namespace {

constexpr char kDataSourceIni[] = "ODBC.INI";
constexpr char kDriverKey[] = "Driver";
// The installer library reads no line longer than this, so a read that left
// at least this much of the buffer unused was not cut.
constexpr std::size_t kIniLineLimit = 1000;
constexpr std::size_t kFirstReadSize = 4 * kIniLineLimit;
// A store this large is not an odbc.ini; stop growing the buffer there.
constexpr std::size_t kMaxReadSize = std::size_t{1} << 24;

// One read of the store into a buffer that grows until nothing was cut: a
// value, or (with a null section or key) a list of NUL-terminated names.
std::vector<char> ReadProfile(const char* section, const char* key, const char* fallback) {
    for (std::size_t size = kFirstReadSize;; size *= 2) {
        std::vector<char> buffer(size, '\0');
        // One byte stays zero, so a list always ends inside the buffer.
        const int length = SQLGetPrivateProfileString(section, key, fallback, buffer.data(),
                                                      static_cast<int>(size - 1), kDataSourceIni);
        const std::size_t used = length > 0 ? static_cast<std::size_t>(length) : 0;
        if (used + kIniLineLimit < size - 1 || size >= kMaxReadSize) return buffer;
    }
}

// Splits a list of NUL-terminated names that ends with an empty one.
std::vector<std::string> SplitNameList(const std::vector<char>& buffer) {
    std::vector<std::string> names;
    for (std::size_t at = 0; at < buffer.size() && buffer[at] != '\0';
         at += std::strlen(&buffer[at]) + 1)
        names.emplace_back(&buffer[at]);
    return names;
}

std::vector<std::string> ReadSectionNames() {
    return SplitNameList(ReadProfile(nullptr, nullptr, ""));
}

// The settings of an entry with their keys, in the order they are written.
using TSettingRef = std::pair<const char*, const std::optional<std::string>*>;
std::array<TSettingRef, 4> Settings(const TDataSourceEntry& entry) {
    return {TSettingRef{kDataPathKey, &entry.dataPath}, TSettingRef{kIPKey, &entry.ip},
            TSettingRef{kPortKey, &entry.port}, TSettingRef{kTimeoutKey, &entry.timeout}};
}

// Everything WriteDataSource is about to write, checked before the first write.
void CheckEntry(const TDataSourceEntry& entry, TWriteMode mode) {
    CheckDataSourceName(entry.name);
    // The installer library's own rule for new names (length, reserved
    // characters); a name already in the store stays usable.
    if (mode == TWriteMode::Register && !SQLValidDSN(entry.name.c_str()))
        throw EDataSourceRefused(ODBC_ERROR_INVALID_DSN,
                                 "\"" + entry.name + "\" is not a valid data source name");
    for (const auto& [key, value] : Settings(entry)) {
        if (*value) CheckSettingValue(key, **value);
    }
}

void WriteSetting(const std::string& name, const char* key, const std::string& value) {
    if (!SQLWritePrivateProfileString(name.c_str(), key, value.c_str(), kDataSourceIni))
        throw EDataSourceRefused(ODBC_ERROR_WRITING_SYSINFO_FAILED,
                                 std::string("The setting ") + key + " of data source \"" + name +
                                     "\" could not be written");
}

// Switches the installer library to one store and back again.
class TConfigModeScope {
public:
    explicit TConfigModeScope(UWORD mode) {
        SQLGetConfigMode(&saved_);
        SQLSetConfigMode(mode);
    }
    ~TConfigModeScope() { SQLSetConfigMode(saved_); }
    TConfigModeScope(const TConfigModeScope&) = delete;
    TConfigModeScope& operator=(const TConfigModeScope&) = delete;

private:
    UWORD saved_ = ODBC_BOTH_DSN;
};

}  // namespace

std::string ReadSetting(const std::string& section, const std::string& key,
                        const std::string& fallback) {
    return std::string(ReadProfile(section.c_str(), key.c_str(), fallback.c_str()).data());
}

bool DataSourceExists(const std::string& name) {
    const std::vector<std::string> sections = ReadSectionNames();
    return std::any_of(sections.begin(), sections.end(),
                       [&name](const std::string& section) { return SameKeyword(section, name); });
}

void WriteDataSource(const TDataSourceEntry& entry, TWriteMode mode) {
    CheckEntry(entry, mode);
    if (mode == TWriteMode::Register && !SQLWriteDSNToIni(entry.name.c_str(), kDriverName))
        throw EDataSourceRefused(ODBC_ERROR_CREATE_DSN_FAILED,
                                 "Data source \"" + entry.name + "\" could not be registered");
    for (const auto& [key, value] : Settings(entry)) {
        if (*value) WriteSetting(entry.name, key, **value);
    }
}

void RemoveDataSource(const std::string& name) {
    CheckDataSourceName(name);
    // The installer library answers success for a name it does not have.
    if (!DataSourceExists(name))
        throw EDataSourceRefused(ODBC_ERROR_INVALID_DSN,
                                 "Data source \"" + name + "\" does not exist");
    if (!SQLRemoveDSNFromIni(name.c_str()))
        throw EDataSourceRefused(ODBC_ERROR_REMOVE_DSN_FAILED,
                                 "Data source \"" + name + "\" could not be removed");
}

std::vector<std::string> ListDriverDataSources(TDataSourceScope scope) {
    TConfigModeScope mode(scope == TDataSourceScope::System ? ODBC_SYSTEM_DSN : ODBC_USER_DSN);
    std::vector<std::string> names;
    for (const std::string& section : ReadSectionNames()) {
        if (ReadSetting(section, kDriverKey, "") == kDriverName) names.push_back(section);
    }
    return names;
}

}  // namespace veldor::config
