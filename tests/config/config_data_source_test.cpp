// ConfigDSN as unixODBC reaches it: Setup registers the driver (with its
// "Setup" path), then SQLConfigDataSource loads the driver library and calls
// ConfigDSN without a window; odbcinst then lists the data source.
#include "tests/support/odbc_config.h"
#include "tests/support/run_command.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <odbcinst.h>

using namespace veldor::test;

namespace {

TEST(ConfigDataSource, AddsAndRemovesThroughTheRegisteredSetupPath) {
    PrivateOdbcConfig config;
    config.Dir().WriteFile("odbcinst.ini", "");
    config.Dir().WriteFile("user.odbc.ini", "");
    const std::string driverDir = std::filesystem::path(DriverLibraryPath()).parent_path().string();
    const auto setup =
        RunCommand("cd '" + driverDir + "' && '" + BuildBinDir() + "/Setup' --install");
    ASSERT_EQ(setup.exitCode, 0) << setup.output;

    ASSERT_TRUE(SQLConfigDataSource(nullptr, ODBC_ADD_DSN, "Veldor", "DSN=x\0DataPath=/d\0"));
    EXPECT_EQ(ReadFile(config.OdbcIniPath()),
              "[x]\nDriver=Veldor\nDataPath=/d\nIP=\nPort=9000\nTimeout=30\n\n");
    const auto listed = RunCommand("odbcinst -q -s");
    EXPECT_EQ(listed.output, "[x]\n");

    EXPECT_TRUE(SQLConfigDataSource(nullptr, ODBC_REMOVE_DSN, "Veldor", "DSN=x\0"));
    EXPECT_EQ(ReadFile(config.OdbcIniPath()).find("[x]"), std::string::npos);
}

}  // namespace
