// `veldor verify`, `veldor repair` and `veldor upgrade`: the engine's log on
// standard output, exit status 1 for findings or errors, and directories
// standing for every table in them.
#include "tests/storage/index_test_util.h"
#include "tests/storage/table_fixture_engine.h"
#include "tests/support/odbc_config.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <fstream>

using namespace veldor::engine;
using namespace veldor::test;

namespace {

// Puts two empty tables through `veldor verify`, `repair` and `upgrade`, and reads the engine's
// log from the output. The single test is one sequence on shared files: a clean check of the
// directory, damage written straight into ONE.DAT, a check that finds it, a repair, and a second
// check that must pass. Exit status separates success (0), findings or errors (1) and a call
// without a table (2).
class VeldorRepair : public EngineTest {
protected:
    void SetUp() override {
        for (const char* name : {"ONE", "TWO"}) {
            TTableDefinition definition;
            definition.data.fields = {MakeField("ID", fldInteger, 0, fsbAutoInc),
                                      MakeField("Name", fldString, 12)};
            LayOutFields(definition.data.fields);
            definition.indexes = {MakeIndex({"", {1}, true})};
            TDataTable* table = nullptr;
            ASSERT_EQ(directory->CreateDataTable(name, definition, false, false, table), 0);
            ASSERT_EQ(directory->CloseDataTable(table, false), 0);
        }
    }

    CommandResult Veldor(const std::string& arguments) {
        return RunCommand("'" + BuildBinDir() + "/veldor' " + arguments, "", 30);
    }

    // Without a name it gives the directory itself, which the tool takes as both tables.
    std::string Path(const std::string& name = {}) const {
        return "'" + (name.empty() ? dir.Path() : dir.Path() / name).string() + "'";
    }
};

TEST_F(VeldorRepair, VerifyAndRepairReportThroughTheEngineLog) {
    CommandResult run = Veldor("verify " + Path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Verification of table ONE.DAT started at "), std::string::npos);
    EXPECT_NE(run.output.find("Verification of table TWO.DAT completed at "), std::string::npos);
    EXPECT_EQ(run.output.find("\r"), std::string::npos);  // no progress bar into a pipe

    // The header counts a record the file does not hold.
    {
        // Opening with in and out edits the file in place; out alone would empty it. The block
        // closes the stream, so the bytes are written before verify runs.
        std::fstream file(dir.Path() / "ONE.DAT", std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(13);
        // Little-endian 2: the next record number after one record, in a table that has none.
        const char next[4] = {2, 0, 0, 0};
        file.write(next, 4);
    }
    run = Veldor("verify " + Path("ONE"));
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("error not fixed"), std::string::npos) << run.output;
    // The errors get fixed, so the status is 0; undamaged TWO goes along in the same call.
    run = Veldor("repair " + Path("ONE") + " " + Path("TWO"));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Repair of table ONE.DAT started at "), std::string::npos);
    EXPECT_NE(run.output.find("error fixed"), std::string::npos) << run.output;
    // Shows that the repair reached the file and not just the log.
    EXPECT_EQ(Veldor("verify " + Path("ONE")).exitCode, 0);

    run = Veldor("upgrade " + Path("ONE"));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("ONE.DAT is already at the highest table version of 2.00, upgrade aborted"),
              std::string::npos) << run.output;

    run = Veldor("verify " + Path("MISSING"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("veldor verify: "), std::string::npos) << run.output;
    EXPECT_EQ(Veldor("repair").exitCode, 2);
}

}  // namespace
