#include "config/data_source_store.h"

#include "config/driver_name.h"
#include "config/dsn_attributes.h"

#include <array>
#include <cstring>

#include <odbcinst.h>

namespace veldor::config {

namespace {

constexpr char kDataSourceIni[] = "ODBC.INI";
constexpr char kDriverKey[] = "Driver";
// Room for a list of section or key names.
constexpr int kNameListSize = 65536;

// Splits a list of NUL-terminated names that ends with an empty one.
std::vector<std::string> SplitNameList(const std::vector<char>& buffer, int length) {
    std::vector<std::string> names;
    for (int at = 0; at < length && buffer[at] != '\0';
         at += static_cast<int>(std::strlen(&buffer[at])) + 1)
        names.emplace_back(&buffer[at]);
    return names;
}

std::vector<std::string> ReadNameList(const char* section) {
    std::vector<char> buffer(kNameListSize, '\0');
    const int length = SQLGetPrivateProfileString(section, nullptr, "", buffer.data(),
                                                  kNameListSize - 1, kDataSourceIni);
    return SplitNameList(buffer, length);
}

bool FitsWorkingBuffer(const TDataSourceEntry& entry) {
    for (const auto* value : {&entry.dataPath, &entry.ip, &entry.port, &entry.timeout}) {
        if (*value && (*value)->size() > kMaxSettingLength) return false;
    }
    return entry.name.size() <= kMaxSettingLength;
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
    std::array<char, kWorkingBufferSize> buffer{};
    SQLGetPrivateProfileString(section.c_str(), key.c_str(), fallback.c_str(), buffer.data(),
                               static_cast<int>(buffer.size()), kDataSourceIni);
    buffer.back() = '\0';
    return std::string(buffer.data());
}

std::vector<std::string> ReadSettingKeys(const std::string& name) {
    return ReadNameList(name.c_str());
}

bool WriteDataSource(const TDataSourceEntry& entry) {
    if (!FitsWorkingBuffer(entry)) return false;
    if (!SQLWriteDSNToIni(entry.name.c_str(), kDriverName)) return false;
    const std::pair<const char*, const std::optional<std::string>*> settings[] = {
        {kDataPathKey, &entry.dataPath},
        {kIPKey, &entry.ip},
        {kPortKey, &entry.port},
        {kTimeoutKey, &entry.timeout}};
    for (const auto& [key, value] : settings) {
        if (*value)
            SQLWritePrivateProfileString(entry.name.c_str(), key, (*value)->c_str(),
                                         kDataSourceIni);
    }
    return true;
}

bool RemoveDataSource(const std::string& name) {
    return SQLRemoveDSNFromIni(name.c_str()) != 0;
}

std::vector<std::string> ListDriverDataSources(TDataSourceScope scope) {
    TConfigModeScope mode(scope == TDataSourceScope::System ? ODBC_SYSTEM_DSN : ODBC_USER_DSN);
    std::vector<std::string> names;
    for (const std::string& section : ReadNameList(nullptr)) {
        if (ReadSetting(section, kDriverKey, "") == kDriverName) names.push_back(section);
    }
    return names;
}

}  // namespace veldor::config
