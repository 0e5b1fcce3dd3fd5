// The driver library as a client process sees it: it brings no windowing
// library with it (the dialogs live in a module loaded only to show one), and
// loading and unloading it again and again leaks nothing.
#include "tests/support/odbc_config.h"
#include "tests/support/run_command.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

using namespace veldor::test;

namespace {

constexpr char kLoadCycles[] = "100";

TEST(DriverLibrary, LinksNoWindowingLibrary) {
    const CommandResult ldd = RunCommand("ldd '" + DriverLibraryPath() + "'");
    ASSERT_EQ(ldd.exitCode, 0) << ldd.output;
    std::istringstream lines(ldd.output);
    for (std::string line; std::getline(lines, line);) {
        for (const char* windowing : {"fltk", "libX", "libxcb", "fontconfig", "freetype"})
            EXPECT_EQ(line.find(windowing), std::string::npos) << line;
    }
}

TEST(DriverLibrary, LoadingAndUnloadingAHundredTimesLeaksNothing) {
    const std::string cycles =
        std::string("'" VELDOR_DRIVER_LOAD_HELPER "' '") + DriverLibraryPath() + "' " + kLoadCycles;
#ifdef VELDOR_SANITIZED
    // The helper is instrumented: its leak checker runs at exit.
    const CommandResult run = RunCommand("ASAN_OPTIONS=detect_leaks=1 " + cycles, "", 120);
#else
    const CommandResult run = RunCommand(
        "valgrind -q --leak-check=full --errors-for-leak-kinds=definite,indirect,possible "
        "--error-exitcode=3 " +
            cycles,
        // Under valgrind a hundred loads take a minute on a quiet machine
        // and more than two when the other core is busy.
        "", 280);
#endif
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

}  // namespace
