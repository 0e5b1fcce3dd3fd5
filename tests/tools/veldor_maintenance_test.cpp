// `veldor optimize`, `reindex` and `copy`: the table rebuilt or copied with
// its records, IDs and BLOBs, one line (or JSON object) of outcome, and a
// clear message with exit status 1 when the engine refuses.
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

// Rebuilds or copies a small table with the real `veldor` program and compares CSV exports taken
// through its indexes. SetUp creates PARTS with the engine in this process, then fills it with the
// tool's own import and delete commands. The tests run one command at a time and read the result
// back through Export, so records, IDs and memos are judged by what a later process finds on disk.
constexpr const char* kHeader = "ID,Name,Qty,Notes\r\n";

class VeldorMaintenance : public EngineTest {
protected:
    // ID, Name string(12) with "ByName", Qty integer with the unique
    // "ByQty", Notes memo; four records, the second deleted.
    void SetUp() override {
        TTableDefinition definition;
        definition.data.fields = {MakeField("ID", fldInteger, 0, fsbAutoInc),
                                  MakeField("Name", fldString, 12), MakeField("Qty", fldInteger),
                                  MakeField("Notes", fldBlob, 0, fsbMemo)};
        LayOutFields(definition.data.fields);
        definition.data.blobBlockSize = 512;
        // The braces hold field positions counted from 1: ID, Name and Qty. The unnamed index is
        // the one Export calls Primary.
        definition.indexes = {MakeIndex({"", {1}, true}), MakeIndex({"ByName", {2}, false}),
                              MakeIndex({"ByQty", {3}, true})};
        TDataTable* table = nullptr;
        ASSERT_EQ(directory->CreateDataTable("PARTS", definition, false, false, table), 0);
        // Closed first because the tool works from another process, and optimize is refused while
        // the table is open here.
        ASSERT_EQ(directory->CloseDataTable(table, false), 0);
        // The temporary stream is destroyed at the end of this statement, so the file is complete
        // before import reads it. It has no ID column: Washer, Nut, Bolt and Axle get 1 to 4.
        std::ofstream(dir / "parts.csv", std::ios::binary)
            << "Name,Qty,Notes\nWasher,5,old\nNut,12,\nBolt,7,\nAxle,30,long memo\n";
        ASSERT_EQ(Veldor("import " + Table("PARTS") + " '" + (dir / "parts.csv").string() +
                         "' --format csv").exitCode,
                  0);
        // Leaves IDs 1, 3 and 4, a gap that would close if a rebuild numbered the records again.
        ASSERT_EQ(Veldor("delete " + Table("PARTS") + " --filter \"Name = 'Nut'\"").exitCode, 0);
    }

    CommandResult Veldor(const std::string& arguments) {
        const std::string tool = BuildBinDir() + "/veldor";
        return RunCommand("'" + tool + "' " + arguments, "", 30);
    }

    std::string Table(const char* name) const { return "'" + (dir / name).string() + "'"; }

    std::string Export(const char* name, const char* index = "Primary") {
        const CommandResult run =
            Veldor("export " + Table(name) + " --index " + index + " --format csv");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return run.output;
    }
};

TEST_F(VeldorMaintenance, OptimizeRewritesInIndexOrder) {
    const CommandResult run = Veldor("optimize " + Table("PARTS") + " --index ByName");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, (dir / "PARTS").string() + ": optimized, 3 records\n");
    EXPECT_EQ(Export("PARTS", "ByName"), std::string(kHeader) +
                                             "4,Axle,30,long memo\r\n"
                                             "3,Bolt,7,\r\n"
                                             "1,Washer,5,old\r\n");
    // Physical order now follows ByName, with no deleted slots.
    const CommandResult dump = Veldor("dump --json " + Table("PARTS"));
    // Axle was imported last, so it can only come first if the records were rewritten.
    EXPECT_LT(dump.output.find("Axle"), dump.output.find("Washer")) << dump.output;
    EXPECT_FALSE(std::filesystem::exists(dir / "PARTS.DBK"));

    const CommandResult missing = Veldor("optimize " + Table("PARTS") + " --index Nowhere");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.output.find("veldor optimize: "), std::string::npos) << missing.output;
}

TEST_F(VeldorMaintenance, ReindexAndCopyKeepEveryRecord) {
    const std::string before = Export("PARTS");
    CommandResult run = Veldor("reindex --json " + Table("PARTS"));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("\"done\":\"reindexed\""), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"records\":3"), std::string::npos) << run.output;
    EXPECT_EQ(Export("PARTS"), before);
    // Quantities 5, 7 and 30 fall in ID order too, so this checks that the index is complete.
    EXPECT_EQ(Export("PARTS", "ByQty"), std::string(kHeader) +
                                            "1,Washer,5,old\r\n"
                                            "3,Bolt,7,\r\n"
                                            "4,Axle,30,long memo\r\n");

    run = Veldor("copy " + Table("PARTS") + " " + Table("SPARE"));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Export("SPARE"), before);
    // ByName order differs from ID order, so the copy needs a working secondary index of its own.
    EXPECT_EQ(Export("SPARE", "ByName"), Export("PARTS", "ByName"));

    // A copy that fails must not leave a target file behind.
    run = Veldor("copy " + Table("NOTHERE") + " " + Table("SPARE2"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "SPARE2.DAT"));
}

TEST_F(VeldorMaintenance, TableInUseIsRefused) {
    TDataTable* table = Open("PARTS");
    ASSERT_NE(table, nullptr);
    const CommandResult run = Veldor("optimize " + Table("PARTS"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("veldor optimize: "), std::string::npos) << run.output;
    ASSERT_EQ(directory->CloseDataTable(table, false), 0);
    // kHeader is 19 characters long with its line end; the refused table must still export.
    EXPECT_EQ(Export("PARTS").substr(0, 19), kHeader);
}

}  // namespace
