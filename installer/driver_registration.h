// Registering the driver with the Driver Manager and removing it again: the
// work behind Setup's OK button.
#pragma once

#include "installer/odbc_installer.h"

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

// Registers the driver file in `directory`. False, with nothing written, when
// the driver list cannot be written. The driver's section gets "Driver" and
// "Setup" = the driver path and keeps an existing "UsageCount" (1 when there
// is none); an unreadable count or a failed write raises ERegistryException
// after the values before it were written.
bool RegisterDriver(TOdbcInstaller& installer, const std::string& directory);

// Removes the registration, one usage at a time until the count is zero, and
// the data sources of the driver with it. False at the first failed removal.
bool UnregisterDriver(TOdbcInstaller& installer);

}  // namespace veldor::installer
