// The committed code page tables are what the generator writes from this
// machine's iconv: a changed generator or table is caught here.
#include "tests/support/odbc_config.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

#include <string>

#include <gtest/gtest.h>

using namespace veldor::test;

namespace {

TEST(CodePageGen, RewritesTheCommittedTablesExactly) {
    TempDir dir;
    const std::string generator = BuildBinDir() + "/codepage-gen";
    const std::string output = (dir / "tables.cpp").string();
    const CommandResult run = RunCommand("'" + generator + "' '" + output + "'", "", 30);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(ReadFile(output),
              ReadFile(std::string(VELDOR_SOURCE_DIR) + "/engine/text/code_page_tables_data.cpp"));
    // A missing argument is refused with the usage.
    const CommandResult usage = RunCommand("'" + generator + "'", "", 30);
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_NE(usage.output.find("usage: codepage-gen"), std::string::npos);
}

}  // namespace
