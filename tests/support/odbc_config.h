// Private ODBC configuration for a test: odbcinst.ini and odbc.ini in a
// temporary directory, with ODBCSYSINI, ODBCINSTINI and ODBCINI pointing at
// them for this process and the clients it starts. The system files in /etc
// are never read or written. Create it before the first ODBC call of the
// process: the Driver Manager reads the variables when it first needs them.
#pragma once

#include "tests/support/temp_dir.h"

#include <map>
#include <string>

namespace veldor::test {

// Where the build put the driver library and programs.
std::string DriverLibraryPath();
std::string BuildBinDir();

class PrivateOdbcConfig {
public:
    using Settings = std::map<std::string, std::string>;

    // Registers our driver under the name "Veldor".
    PrivateOdbcConfig();
    ~PrivateOdbcConfig();
    PrivateOdbcConfig(const PrivateOdbcConfig&) = delete;
    PrivateOdbcConfig& operator=(const PrivateOdbcConfig&) = delete;

    // Adds a user data source using the "Veldor" driver (rewrites the user odbc.ini).
    void AddDataSource(const std::string& name, const Settings& settings = {});

    const TempDir& Dir() const { return dir_; }
    std::string OdbcInstIniPath() const;
    std::string OdbcIniPath() const;

private:
    void WriteOdbcIni() const;

    TempDir dir_;
    std::map<std::string, Settings> dataSources_;
    std::map<std::string, std::string> savedEnvironment_;
};

}  // namespace veldor::test
