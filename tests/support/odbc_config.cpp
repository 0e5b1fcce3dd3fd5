/*
 * Builds a throwaway ODBC setup from files in a temporary directory and environment variables that
 * lead to them. The constructor saves the old variables, writes the files and then switches the
 * variables over; the destructor puts the old values back. Data sources are kept in a map, and the
 * user file is written anew from it on each addition.
 */
#include "tests/support/odbc_config.h"

#include <cstdlib>
#include <sstream>

namespace veldor::test {

namespace {

const char* const kConfigVariables[] = {"ODBCSYSINI", "ODBCINSTINI", "ODBCINI"};

}  // namespace

std::string DriverLibraryPath() {
    return VELDOR_DRIVER_PATH;
}

std::string BuildBinDir() {
    return VELDOR_BIN_DIR;
}

PrivateOdbcConfig::PrivateOdbcConfig() {
    for (const char* name : kConfigVariables) {
        // A variable that is not set gets no entry, which lets the destructor tell "unset" from
        // "set to an empty value".
        const char* value = std::getenv(name);
        if (value != nullptr) savedEnvironment_[name] = value;
    }
    std::ostringstream inst;
    inst << "[ODBC Drivers]\nVeldor = Installed\n\n"
         << "[Veldor]\nDriver = " << DriverLibraryPath() << "\nSetup = " << DriverLibraryPath()
         << "\nUsageCount = 1\n";
    // The files are written before the environment changes: if a write throws, the destructor will
    // not run, and the variables are still as they were.
    dir_.WriteFile("odbcinst.ini", inst.str());
    WriteOdbcIni();
    setenv("ODBCSYSINI", dir_.Path().c_str(), 1);
    // A bare file name, which unixODBC looks up in the ODBCSYSINI directory.
    setenv("ODBCINSTINI", "odbcinst.ini", 1);
    setenv("ODBCINI", OdbcIniPath().c_str(), 1);
}

PrivateOdbcConfig::~PrivateOdbcConfig() {
    // This runs before the members are destroyed, so the variables stop pointing at the directory
    // before it is removed.
    for (const char* name : kConfigVariables) {
        auto saved = savedEnvironment_.find(name);
        if (saved != savedEnvironment_.end())
            setenv(name, saved->second.c_str(), 1);
        else
            unsetenv(name);
    }
}

void PrivateOdbcConfig::AddDataSource(const std::string& name, const Settings& settings) {
    // Adding a name again replaces all its earlier settings; they are not merged.
    dataSources_[name] = settings;
    WriteOdbcIni();
}

std::string PrivateOdbcConfig::OdbcInstIniPath() const {
    return (dir_ / "odbcinst.ini").string();
}

std::string PrivateOdbcConfig::OdbcIniPath() const {
    return (dir_ / "user.odbc.ini").string();
}

void PrivateOdbcConfig::WriteOdbcIni() const {
    std::ostringstream ini;
    ini << "[ODBC Data Sources]\n";
    for (const auto& [name, settings] : dataSources_) ini << name << " = Veldor\n";
    for (const auto& [name, settings] : dataSources_) {
        ini << "\n[" << name << "]\nDriver = Veldor\n";
        for (const auto& [key, value] : settings) ini << key << " = " << value << "\n";
    }
    dir_.WriteFile("user.odbc.ini", ini.str());
    // The system odbc.ini lives beside odbcinst.ini; it stays empty so that
    // data sources come from the user file alone.
    dir_.WriteFile("odbc.ini", "");
}

}  // namespace veldor::test
