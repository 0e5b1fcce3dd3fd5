// Registering the driver with the Driver Manager and removing it again: the
// work behind Setup's OK button.
#pragma once

#include "installer/odbc_installer.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace veldor::installer {

// A registration value that cannot be read or written; the message names the
// value ("Invalid data type for 'UsageCount'").
class ERegistryException : public std::runtime_error {
public:
    explicit ERegistryException(const std::string& message) : std::runtime_error(message) {}
};

// The driver file Setup registers: `directory` followed by the file name.
std::string DriverPath(const std::string& directory);

// Why the driver file in `directory` cannot be registered, or nothing when
// it can: the file must exist, and the path must hold no control character
// (odbcinst.ini keeps one value per line).
std::optional<std::string> DriverDirectoryProblem(const std::string& directory);

// Registers the driver file in `directory`. False, with nothing written, when
// odbcinst.ini cannot be written. The driver's section gets "Driver" and
// "Setup" = the driver path and keeps an existing "UsageCount" (1 when there
// is none); an unreadable count or a later failed write raises
// ERegistryException after the values before it were written. No entry goes
// into an "ODBC Drivers" section, which unixODBC would list as a driver of
// that name, and one an earlier installer left is taken away.
bool RegisterDriver(TOdbcInstaller& installer, const std::string& directory);

// Removes the registration, one usage at a time until the count is zero, and
// the data sources of the driver with it. False at the first failed removal.
bool UnregisterDriver(TOdbcInstaller& installer);

}  // namespace veldor::installer
