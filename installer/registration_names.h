// The fixed names of the driver's registration. The driver name is the same
// word everywhere: the driver list entry, the driver's own section, and the
// driver named by every data source of this driver.
#pragma once

#include "config/driver_name.h"

namespace veldor::installer {

using config::kDriverName;
inline constexpr char kInstallerIni[] = "ODBCINST.INI";
inline constexpr char kDriverListSection[] = "ODBC Drivers";
inline constexpr char kInstalledValue[] = "Installed";
inline constexpr char kDriverKey[] = "Driver";
inline constexpr char kSetupKey[] = "Setup";
inline constexpr char kUsageCountKey[] = "UsageCount";
// Appended to the directory Setup runs in.
inline constexpr char kDriverFileName[] = "/libVeldorODBC.so";
inline constexpr char kNotRegisteredMessage[] =
    "Component not found: the Veldor driver is not registered";

}  // namespace veldor::installer
