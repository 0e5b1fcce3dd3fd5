#include "installer/odbc_installer.h"

#include "installer/driver_data_sources.h"
#include "installer/registration_names.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <odbcinst.h>

namespace veldor::installer {

namespace {

// Room for the key list of one odbcinst.ini section, or one value.
constexpr std::size_t kTextBufferSize = 65536;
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

// The keys of `section`, or with a null section the section names.
std::vector<std::string> ListNames(const char* section) {
    // One byte stays zero, so the list always ends inside the buffer.
    std::vector<char> list(kTextBufferSize, '\0');
    const int length = SQLGetPrivateProfileString(section, nullptr, "", list.data(),
                                                  static_cast<int>(list.size()) - 1, kInstallerIni);
    // The names come as a list of NUL-terminated texts.
    std::vector<std::string> names;
    for (int at = 0; at < length && list[at] != '\0';
         at += static_cast<int>(std::strlen(&list[at])) + 1)
        names.emplace_back(&list[at]);
    return names;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::any_of(names.begin(), names.end(),
                       [&name](const std::string& each) { return SameKey(each, name); });
}

bool KeyExists(const std::string& section, const std::string& key) {
    return Contains(ListNames(section.c_str()), key);
}

// The registration that is about to go: its usage count is 1 or less (a
// count that is missing or not a number counts as the last).
bool IsLastUsage(TOdbcInstaller& installer, const std::string& name) {
    const auto count = installer.ReadString(name, kUsageCountKey);
    if (!count) return true;
    try {
        return std::stoul(*count) <= 1;
    } catch (const std::exception&) {
        return true;
    }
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
    // The data sources go first, so that a store that refuses leaves the
    // registration in place for another try.
    if (removeDataSources && IsLastUsage(*this, name) &&
        !RemoveDriverDataSources(name, ReadString(name, kDriverKey).value_or("")))
        return false;
    DWORD count = 0;
    if (!SQLRemoveDriver(name.c_str(), removeDataSources ? 1 : 0, &count)) return false;
    usageCount = static_cast<std::uint32_t>(count);
    if (usageCount == 0) RemoveFromDriverList(name);
    return true;
}

void TUnixOdbcInstaller::RemoveFromDriverList(const std::string& name) {
    if (!Contains(ListNames(nullptr), kDriverListSection)) return;
    if (KeyExists(kDriverListSection, name))
        SQLWritePrivateProfileString(kDriverListSection, name.c_str(), nullptr, kInstallerIni);
    if (ListNames(kDriverListSection).empty())
        SQLWritePrivateProfileString(kDriverListSection, nullptr, nullptr, kInstallerIni);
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
