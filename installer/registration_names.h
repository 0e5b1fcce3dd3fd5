// The fixed names of the driver's registration. The driver name is the same
// word everywhere: the driver list entry, the driver's own section, and the
// driver named by every data source of this driver.
#pragma once

#include "config/driver_name.h"

namespace veldor::installer {

using config::kDriverName;
inline constexpr char kInstallerIni[] = "ODBCINST.INI";
// Written by earlier installers; Setup only ever takes its entry away.
inline constexpr char kDriverListSection[] = "ODBC Drivers";
inline constexpr char kDriverKey[] = "Driver";
inline constexpr char kSetupKey[] = "Setup";
inline constexpr char kUsageCountKey[] = "UsageCount";
// Appended to the directory Setup runs in.
inline constexpr char kDriverFileName[] = "/libVeldorODBC.so";
inline constexpr char kNotRegisteredMessage[] =
    "Component not found: the Veldor driver is not registered";
inline constexpr char kNoWorkingDirectoryMessage[] = "The current directory cannot be read";
inline constexpr char kControlCharacterPathMessage[] =
    "The path of the current directory holds a control character (such as a line break); "
    "move the driver to a directory without one and run Setup there";
inline constexpr char kRunFromDriverDirectory[] =
    "run Setup from the directory that holds libVeldorODBC.so";

}  // namespace veldor::installer
