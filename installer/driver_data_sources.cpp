#include "installer/driver_data_sources.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <vector>

#include <odbcinst.h>

namespace veldor::installer {

namespace {

constexpr char kDataSourceIni[] = "ODBC.INI";
constexpr char kDriverKey[] = "Driver";
// The installer library reads no line longer than this, so a read that left
// at least this much of the buffer unused was not cut.
constexpr std::size_t kIniLineLimit = 1000;
constexpr std::size_t kFirstReadSize = 4 * kIniLineLimit;
constexpr std::size_t kMaxReadSize = std::size_t{1} << 24;

// A value, or with a null section a list of NUL-terminated section names,
// read into a buffer that grows until nothing was cut.
std::vector<char> ReadProfile(const char* section, const char* key) {
    for (std::size_t size = kFirstReadSize;; size *= 2) {
        std::vector<char> buffer(size, '\0');
        const int length = SQLGetPrivateProfileString(section, key, "", buffer.data(),
                                                      static_cast<int>(size - 1), kDataSourceIni);
        const std::size_t used = length > 0 ? static_cast<std::size_t>(length) : 0;
        if (used + kIniLineLimit < size - 1 || size >= kMaxReadSize) return buffer;
    }
}

std::vector<std::string> SectionNames() {
    const std::vector<char> list = ReadProfile(nullptr, nullptr);
    std::vector<std::string> names;
    for (std::size_t at = 0; at < list.size() && list[at] != '\0'; at += std::strlen(&list[at]) + 1)
        names.emplace_back(&list[at]);
    return names;
}

bool SameName(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// Removes the driver's data sources from the store `mode` selects.
bool RemoveFromStore(UWORD mode, const std::string& name, const std::string& driverPath) {
    SQLSetConfigMode(mode);
    for (const std::string& section : SectionNames()) {
        const std::string driver(ReadProfile(section.c_str(), kDriverKey).data());
        const bool ours = SameName(driver, name) || (!driverPath.empty() && driver == driverPath);
        if (!ours) continue;
        if (!SQLRemoveDSNFromIni(section.c_str())) {
            const std::string message = "Data source \"" + section + "\" could not be removed";
            std::vector<char> text(message.begin(), message.end());
            text.push_back('\0');
            SQLPostInstallerError(ODBC_ERROR_REMOVE_DSN_FAILED, text.data());
            return false;
        }
    }
    return true;
}

// Puts the installer library's configuration mode back when done.
class TConfigModeScope {
public:
    TConfigModeScope() { SQLGetConfigMode(&saved_); }
    ~TConfigModeScope() { SQLSetConfigMode(saved_); }
    TConfigModeScope(const TConfigModeScope&) = delete;
    TConfigModeScope& operator=(const TConfigModeScope&) = delete;

private:
    UWORD saved_ = ODBC_BOTH_DSN;
};

}  // namespace

bool RemoveDriverDataSources(const std::string& name, const std::string& driverPath) {
    const TConfigModeScope restore;
    return RemoveFromStore(ODBC_USER_DSN, name, driverPath) &&
           RemoveFromStore(ODBC_SYSTEM_DSN, name, driverPath);
}

}  // namespace veldor::installer
