// The Setup program without a display: --install registers the driver file
// of the directory it runs in, --uninstall removes it, and failures go to
// stderr with a non-zero exit and leave the configuration files untouched.
#include "tests/support/odbc_config.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

using namespace veldor::test;
namespace fs = std::filesystem;

namespace {

// Builds the start of a shell command. The single quotes keep a directory with line breaks or tabs
// in one piece, && keeps Setup from running elsewhere if cd fails, and the closing space lets the
// caller append an option.
std::string SetupIn(const fs::path& directory) {
    return "cd '" + directory.string() + "' && env -u DISPLAY '" + BuildBinDir() + "/Setup' ";
}

// The driver names pyodbc gets from the Driver Manager (SQLDrivers).
std::string PyodbcDrivers() {
    // The output is a printed Python list with a line break, so no drivers at all reads "[]".
    return RunCommand("/usr/bin/python3 -c 'import pyodbc; print(pyodbc.drivers())'").output;
}

TEST(SetupProgram, InstallsAndRemovesHeadlessFromTheCurrentDirectory) {
    PrivateOdbcConfig config;
    config.Dir().WriteFile("odbcinst.ini", "");
    TempDir driverDir;
    driverDir.WriteFile("libVeldorODBC.so", "");
    const std::string setup = SetupIn(driverDir.Path());

    const auto install = RunCommand(setup + "--install");
    EXPECT_EQ(install.exitCode, 0) << install.output;
    const std::string path = (driverDir.Path() / "libVeldorODBC.so").string();
    // The first install starts the count at 1, so the single --uninstall below is enough to empty
    // the file.
    EXPECT_EQ(ReadFile(config.OdbcInstIniPath()),
              "[Veldor]\nDriver=" + path + "\nSetup=" + path + "\nUsageCount=1\n\n");
    // Two independent readers must find the entry: the odbcinst tool and the Driver Manager
    // through pyodbc.
    const auto listed = RunCommand("odbcinst -q -d");
    EXPECT_EQ(listed.output, "[Veldor]\n");
    EXPECT_EQ(PyodbcDrivers(), "['Veldor']\n");

    const auto remove = RunCommand(setup + "--uninstall");
    EXPECT_EQ(remove.exitCode, 0) << remove.output;
    EXPECT_EQ(ReadFile(config.OdbcInstIniPath()), "");
    EXPECT_EQ(PyodbcDrivers(), "[]\n");

    const auto again = RunCommand(setup + "--uninstall");
    // A failed action exits with 1 and a missing display with 2, so a script can tell the two
    // apart.
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.output.find("Setup: Component not found"), std::string::npos) << again.output;

    // Without an option Setup wants its window, which needs a display.
    const auto window = RunCommand(setup);
    EXPECT_EQ(window.exitCode, 2);
    EXPECT_NE(window.output.find("no display"), std::string::npos) << window.output;
}

TEST(SetupProgram, RefusesADirectoryItCannotRegisterAndWritesNothing) {
    PrivateOdbcConfig config;
    config.AddDataSource("Sales", {{"DataPath", "/data"}});
    // Both files are read after the data source is added, so the comparison below covers real
    // content.
    const std::string installerBefore = ReadFile(config.OdbcInstIniPath());
    const std::string dataSourcesBefore = ReadFile(config.OdbcIniPath());
    TempDir parent;
    // Written as they stand, the first two names would break the Driver line into further lines,
    // the first one even opening a section [evil]. These cases do have a driver file, so the name
    // is what gets them refused.
    const struct {
        const char* name;
        std::string directory;
        bool withDriver;
        std::string message;
    } cases[] = {
        {"line breaks", "x\n[evil]\nDriver=evil.so", true, "holds a control character"},
        {"carriage return", "x\rDriver=evil.so", true, "holds a control character"},
        {"tab", "x\ty", true, "holds a control character"},
        {"no driver file", "empty", false, "There is no driver file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path directory = parent.Path() / c.directory;
        fs::create_directory(directory);
        // One byte is enough, as the file only has to exist. The unnamed stream closes at the end
        // of the statement, before Setup starts.
        if (c.withDriver) std::ofstream(directory / "libVeldorODBC.so").put('\0');
        const auto install = RunCommand(SetupIn(directory) + "--install");
        EXPECT_EQ(install.exitCode, 1) << install.output;
        EXPECT_NE(install.output.find(c.message), std::string::npos) << install.output;
        EXPECT_EQ(ReadFile(config.OdbcInstIniPath()), installerBefore);
        EXPECT_EQ(ReadFile(config.OdbcIniPath()), dataSourcesBefore);
    }
}

}  // namespace
