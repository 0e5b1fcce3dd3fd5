// The data sources of a driver whose registration goes away. unixODBC's
// SQLRemoveDriver ignores its remove-data-sources flag, so Setup removes them
// itself from the user's and the machine's odbc.ini.
#pragma once

#include <string>

namespace veldor::installer {

// Removes every data source whose "Driver" is the driver name `name` (letter
// case ignored, as unixODBC finds drivers) or the driver file `driverPath`,
// from both stores. False at the first removal the store refuses, with an
// installer error posted that names the data source.
bool RemoveDriverDataSources(const std::string& name, const std::string& driverPath);

}  // namespace veldor::installer
