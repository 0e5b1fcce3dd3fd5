/*
 * Writes and removes the driver's section through a TOdbcInstaller. RegisterDriver does not check
 * the path itself, so a caller asks DriverDirectoryProblem first. A refused first write or removal
 * comes back as false, while a bad count or a later failed write raises an exception.
 */
#include "installer/driver_registration.h"

#include "installer/registration_names.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <system_error>

namespace veldor::installer {

namespace {

constexpr std::uint32_t kFirstUsageCount = 1;
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;

bool HasControlCharacter(const std::string& text) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
    // control characters.
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < kFirstPrintable || byte == kDelete;
    });
}

// The usage count as unixODBC keeps it: a decimal number that fits 32 bits.
std::uint32_t ParseUsageCount(const std::string& text) {
    // Parsing into 64 bits lets 4294967296 be read and then refused by the range check. The stop
    // test refuses trailing text such as "3x".
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end ||
        value > std::numeric_limits<std::uint32_t>::max())
        throw ERegistryException("Invalid data type for '" + std::string(kUsageCountKey) + "'");
    return static_cast<std::uint32_t>(value);
}

void WriteValue(TOdbcInstaller& installer, const std::string& key, const std::string& value) {
    if (!installer.WriteString(kDriverName, key, value))
        throw ERegistryException("Failed to set data for '" + key + "'");
}

}  // namespace

// No separator is added here; it has to come from `directory` or the file name constant.
std::string DriverPath(const std::string& directory) {
    return directory + kDriverFileName;
}

std::optional<std::string> DriverDirectoryProblem(const std::string& directory) {
    if (directory.empty()) return std::string(kNoWorkingDirectoryMessage);
    if (HasControlCharacter(directory)) return std::string(kControlCharacterPathMessage);
    // With an error code, a failed lookup gives false instead of an exception.
    std::error_code error;
    if (!std::filesystem::is_regular_file(DriverPath(directory), error))
        return "There is no driver file " + DriverPath(directory) + "; " + kRunFromDriverDirectory;
    return std::nullopt;
}

bool RegisterDriver(TOdbcInstaller& installer, const std::string& directory) {
    const std::string path = DriverPath(directory);
    // The first write tells whether odbcinst.ini can be written at all.
    if (!installer.WriteString(kDriverName, kDriverKey, path)) return false;
    WriteValue(installer, kSetupKey, path);
    const auto existing = installer.ReadString(kDriverName, kUsageCountKey);
    // An existing count is written back unchanged, never incremented.
    const std::uint32_t count = existing ? ParseUsageCount(*existing) : kFirstUsageCount;
    WriteValue(installer, kUsageCountKey, std::to_string(count));
    installer.RemoveFromDriverList(kDriverName);
    return true;
}

bool UnregisterDriver(TOdbcInstaller& installer) {
    std::uint32_t usageCount = 0;
    bool removed = false;
    // A count of 3 takes three calls, returning 2, 1 and 0. The call comes before the test, so a
    // driver that is not registered is still reported as false. A failure midway leaves the
    // earlier decrements in place.
    do {
        removed = installer.RemoveDriver(kDriverName, true, usageCount);
    } while (removed && usageCount > 0);
    return removed;
}

}  // namespace veldor::installer
