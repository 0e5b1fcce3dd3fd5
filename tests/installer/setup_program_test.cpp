// The Setup program without a display: --install registers the driver file
// of the directory it runs in, --uninstall removes it, and failures go to
// stderr with a non-zero exit.
#include "tests/support/odbc_config.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

#include <string>

#include <gtest/gtest.h>

using namespace veldor::test;

namespace {

TEST(SetupProgram, InstallsAndRemovesHeadlessFromTheCurrentDirectory) {
    PrivateOdbcConfig config;
    config.Dir().WriteFile("odbcinst.ini", "");
    TempDir driverDir;
    const std::string setup =
        "cd '" + driverDir.Path().string() + "' && env -u DISPLAY '" + BuildBinDir() + "/Setup' ";

    const auto install = RunCommand(setup + "--install");
    EXPECT_EQ(install.exitCode, 0) << install.output;
    const std::string path = (driverDir.Path() / "libVeldorODBC.so").string();
    EXPECT_NE(ReadFile(config.OdbcInstIniPath()).find("Driver=" + path), std::string::npos);
    const auto listed = RunCommand("odbcinst -q -d");
    EXPECT_NE(listed.output.find("[Veldor]"), std::string::npos) << listed.output;

    const auto remove = RunCommand(setup + "--uninstall");
    EXPECT_EQ(remove.exitCode, 0) << remove.output;
    EXPECT_EQ(ReadFile(config.OdbcInstIniPath()).find("Veldor"), std::string::npos);

    const auto again = RunCommand(setup + "--uninstall");
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.output.find("Setup: Component not found"), std::string::npos) << again.output;

    // Without an option Setup wants its window, which needs a display.
    const auto window = RunCommand(setup);
    EXPECT_EQ(window.exitCode, 2);
    EXPECT_NE(window.output.find("no display"), std::string::npos) << window.output;
}

}  // namespace
