#include "installer/odbc_installer.h"

#include "installer/registration_names.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include <odbcinst.h>

namespace veldor::installer {

namespace {

// Room for the key list of one odbcinst.ini section, or one value.
constexpr std::size_t kTextBufferSize = 4096;
// SQLInstallerError's message buffer: 128 characters, 127 passed as the maximum.
constexpr WORD kErrorMessageSize = 128;
constexpr WORD kErrorIndex = 1;

// Keys of odbcinst.ini match without regard to letter case.
bool SameKey(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

bool KeyExists(const std::string& section, const std::string& key) {
    // One byte stays zero, so the list always ends inside the buffer.
    std::vector<char> keys(kTextBufferSize, '\0');
    const int length = SQLGetPrivateProfileString(section.c_str(), nullptr, "", keys.data(),
                                                  static_cast<int>(keys.size()) - 1, kInstallerIni);
    // The keys come as a list of NUL-terminated names.
    for (int at = 0; at < length && keys[at] != '\0';
         at += static_cast<int>(std::strlen(&keys[at])) + 1) {
        if (SameKey(&keys[at], key)) return true;
    }
    return false;
}

}  // namespace

bool TUnixOdbcInstaller::WriteString(const std::string& section, const std::string& key,
                                     const std::string& value) {
    return SQLWritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(),
                                        kInstallerIni) != 0;
}

std::optional<std::string> TUnixOdbcInstaller::ReadString(const std::string& section,
                                                          const std::string& key) {
    if (!KeyExists(section, key)) return std::nullopt;
    std::vector<char> value(kTextBufferSize, '\0');
    SQLGetPrivateProfileString(section.c_str(), key.c_str(), "", value.data(),
                               static_cast<int>(value.size()) - 1, kInstallerIni);
    return std::string(value.data());
}

bool TUnixOdbcInstaller::RemoveDriver(const std::string& name, bool removeDataSources,
                                      std::uint32_t& usageCount) {
    // unixODBC answers success for a driver it does not know; a removal of
    // nothing is reported as the installer's "component not found" instead.
    if (!KeyExists(name, kDriverKey)) {
        SQLPostInstallerError(ODBC_ERROR_COMPONENT_NOT_FOUND,
                              const_cast<char*>(kNotRegisteredMessage));
        return false;
    }
    DWORD count = 0;
    if (!SQLRemoveDriver(name.c_str(), removeDataSources ? 1 : 0, &count)) return false;
    usageCount = static_cast<std::uint32_t>(count);
    // The last removal also takes the driver out of the driver list, which
    // unixODBC leaves behind.
    if (usageCount == 0)
        SQLWritePrivateProfileString(kDriverListSection, name.c_str(), nullptr, kInstallerIni);
    return true;
}

std::string TUnixOdbcInstaller::InstallerError() {
    DWORD code = 0;
    char message[kErrorMessageSize] = {};
    WORD length = 0;
    const RETCODE rc =
        SQLInstallerError(kErrorIndex, &code, message, kErrorMessageSize - 1, &length);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) return std::string();
    return std::string(message);
}

}  // namespace veldor::installer
