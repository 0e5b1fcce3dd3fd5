// `veldor delete` and `veldor update`: the records a filter accepts changed
// once each, the count printed, and the first key violation or record held
// by another process stopping the command with the changes before it kept.
#include "tests/storage/index_test_util.h"
#include "tests/storage/table_fixture_engine.h"
#include "tests/support/child_process.h"
#include "tests/support/odbc_config.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

#include <fstream>

using namespace veldor::engine;
using namespace veldor::test;

namespace {

// Runs the built command line tool as a separate process and compares its exit code and output
// with what the table then holds. The fixture lays out PARTS through the engine, closes it and
// fills it with the tool's own import, so its tests start from the same four records and mostly
// read the result back through an export. The lock test stands apart: a peer process creates BOOKS
// and later holds one record of it while the tool tries to change it.
constexpr const char* kInUse = "# 10258 Record in table 'BOOKS.DAT' is in use by another user";
constexpr const char* kHeader = "ID,Name,Qty,Notes\r\n";

class VeldorChange : public EngineTest {
protected:
    // ID, Name string(12) with the unique "ByName", Qty integer with
    // "ByQty", Notes memo; four records through `veldor import`.
    void SetUp() override {
        TTableDefinition definition;
        definition.data.fields = {MakeField("ID", fldInteger, 0, fsbAutoInc),
                                  MakeField("Name", fldString, 12), MakeField("Qty", fldInteger),
                                  MakeField("Notes", fldBlob, 0, fsbMemo)};
        LayOutFields(definition.data.fields);
        definition.data.blobBlockSize = 512;
        definition.indexes = {MakeIndex({"", {1}, true}), MakeIndex({"ByName", {2}, true}),
                              MakeIndex({"ByQty", {3}, false})};
        TDataTable* table = nullptr;
        ASSERT_EQ(directory->CreateDataTable("PARTS", definition, false, false, table), 0);
        ASSERT_EQ(directory->CloseDataTable(table, false), 0);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the import reads it. The header leaves out ID: the table numbers the
        // records 1 to 4 in line order, and the tests below rely on those numbers.
        std::ofstream(dir / "parts.csv", std::ios::binary)
            << "Name,Qty,Notes\nBolt,5,old\nNut,12,\nWasher,7,\nScrew,30,long memo\n";
        const CommandResult import = Veldor("import " + Parts() + " '" + (dir / "parts.csv").string() +
                                            "' --format csv");
        ASSERT_EQ(import.exitCode, 0) << import.output;
    }

    CommandResult Veldor(const std::string& arguments) {
        const std::string tool = BuildBinDir() + "/veldor";
        return RunCommand("'" + tool + "' " + arguments, "", 30);
    }

    std::string Parts() const { return "'" + (dir / "PARTS").string() + "'"; }

    // A failed export is recorded but its output is still returned, as ASSERT_EQ cannot be used in
    // a function that returns a value.
    std::string Export() {
        const CommandResult run = Veldor("export " + Parts() + " --format csv");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return run.output;
    }
};

TEST_F(VeldorChange, UpdateAndDeleteCountWhatTheyChange) {
    // Nut, Washer and Screw pass the filter and are visited in ID order: by Qty, Washer with 7
    // would come before Nut with 12. The lower case 'name' still finds the field Name.
    CommandResult run =
        Veldor("update " + Parts() + " --filter 'Qty > 6' --set Notes=checked --set name=Nut2");
    // The second record takes "Nut2" and the third would too: a key violation.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output.substr(0, 2), "1\n") << run.output;
    EXPECT_NE(run.output.find("Duplicate key found in index 'ByName' of table 'PARTS.DAT'"),
              std::string::npos)
        << run.output;
    // Washer was refused as a whole: its Notes stay empty although that assignment was given
    // before the name that clashed.
    EXPECT_EQ(Export(), std::string(kHeader) +
                            "1,Bolt,5,old\r\n"
                            "2,Nut2,12,checked\r\n"
                            "3,Washer,7,\r\n"
                            "4,Screw,30,long memo\r\n");

    // An empty value after the equals sign clears the field. Qty is still 12, 7 and 30 in three
    // records, while Bolt with 5 is passed over.
    run = Veldor("update " + Parts() + " --filter 'Qty > 6' --set Notes= --set Qty=8");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "3\n");
    run = Veldor("delete " + Parts() + " --filter \"Name = 'Bolt' OR Name = 'Screw'\"");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "2\n");
    EXPECT_EQ(Export(), std::string(kHeader) +
                            "2,Nut2,8,\r\n"
                            "3,Washer,8,\r\n");
    run = Veldor("delete " + Parts() + " --filter 'Qty > 100'");
    EXPECT_EQ(run.output, "0\n");
    EXPECT_EQ(Veldor("count " + Parts()).output, "2\n");
}

// A change that moves the record in the filtered field's index, or out of
// the filter, still reaches every matching record exactly once.
TEST_F(VeldorChange, ChangingTheFilteredFieldChangesEachRecordOnce) {
    // All four quantities, 5, 12, 7 and 30, pass, and so does the new value 40. A walk that
    // followed ByQty while writing could meet a moved record again and count more than 4.
    CommandResult run = Veldor("update " + Parts() + " --filter 'Qty >= 5' --set Qty=40 --set Notes=xy");
    EXPECT_EQ(run.output, "4\n");
    // Here the new value takes records 1 and 2 out of the filter as they are written, and neither
    // may be missed because of it.
    run = Veldor("update " + Parts() + " --filter 'Qty = 40 AND ID <= 2' --set Qty=3");
    EXPECT_EQ(run.output, "2\n");
    run = Veldor("delete " + Parts() + " --filter 'Qty < 10'");
    EXPECT_EQ(run.output, "2\n");
    EXPECT_EQ(Export(), std::string(kHeader) +
                            "3,Washer,40,xy\r\n"
                            "4,Screw,40,xy\r\n");
}

TEST_F(VeldorChange, BadOptionsChangeNothing) {
    const std::string before = Export();
    // Exit code 2 goes with an argument or option that is absent, 1 with one that is given but
    // cannot be used. In the case with 'Nope' the first assignment is valid, so the export at the
    // end also shows that it was not applied on its own.
    const struct {
        std::string arguments;
        int exitCode;
        std::string message;
    } cases[] = {
        {"delete " + Parts(), 2, "veldor delete: --filter EXPR is required"},
        {"update " + Parts() + " --set Qty=1", 2, "veldor update: --filter EXPR is required"},
        {"update " + Parts() + " --filter 'Qty > 0'", 2, "veldor update: --set FIELD=VALUE is required"},
        {"update " + Parts() + " --filter 'Qty > 0' --set Qty=1 --set Nope=2", 1,
         "veldor update: unknown field 'Nope'"},
        {"update " + Parts() + " --filter 'Qty > 0' --set Qty=many", 1, "veldor update: field 'Qty': "},
        {"update " + Parts() + " --filter 'Qty > 0' --set Qty", 1, "--set needs FIELD=VALUE"},
        {"update " + Parts() + " --filter 'Qty > 0' --set ID=9", 1, "field 'ID' is numbered by the table"},
        {"delete " + Parts() + " --filter 'Name'", 1, "Filter error for table 'PARTS.DAT'"},
        {"delete", 2, "Usage: veldor delete TABLE --filter EXPR"},
    };
    for (const auto& c : cases) {
        const CommandResult run = Veldor(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
    }
    EXPECT_EQ(Export(), before);
}

TEST(VeldorChangeLocks, ARecordAnotherProcessHoldsStopsTheChange) {
    TempDir dir;
    ChildProcess peer{{VELDOR_TABLE_PEER}};
    ASSERT_EQ(peer.Ask("create " + dir.Path().string() + " BOOKS"), "ok");
    const std::string tool = "'" + BuildBinDir() + "/veldor' ";
    const std::string books = " '" + (dir / "BOOKS").string() + "'";
    const auto run = [&](const std::string& arguments) { return RunCommand(tool + arguments, "", 30); };
    std::ofstream(dir / "books.csv", std::ios::binary) << "Count\n1\n2\n3\n";
    ASSERT_EQ(run("import" + books + " '" + (dir / "books.csv").string() + "' --format csv").exitCode, 0);
    ASSERT_EQ(peer.Ask("open " + dir.Path().string() + " BOOKS 0 0"), "ok");
    ASSERT_EQ(peer.Ask("lockrecord 2"), "ok");

    // Record 1 becomes 9, then the held record 2 stops the command, so the count is 1 and record 3
    // keeps its value.
    CommandResult change = run("update" + books + " --filter '\"Count\" >= 1' --set Count=9");
    EXPECT_EQ(change.exitCode, 1);
    EXPECT_EQ(change.output.substr(0, 2), "1\n") << change.output;
    EXPECT_NE(change.output.find(kInUse), std::string::npos) << change.output;
    // Record 1 now holds 9 and fails the filter, which makes the held record 2 the first match and
    // the count 0.
    change = run("delete" + books + " --filter '\"Count\" <= 3'");
    EXPECT_EQ(change.exitCode, 1);
    EXPECT_EQ(change.output.substr(0, 2), "0\n") << change.output;
    EXPECT_NE(change.output.find(kInUse), std::string::npos) << change.output;
    EXPECT_EQ(run("dump --json" + books).output,
              "{\"#\":1,\"Count\":9}\n{\"#\":2,\"Count\":2}\n{\"#\":3,\"Count\":3}\n");

    ASSERT_EQ(peer.Ask("unlockrecord 2"), "ok");
    // With the lock gone the values 9, 2 and 3 all pass, though the peer has not been told to
    // close the table.
    change = run("delete" + books + " --filter '\"Count\" >= 2'");
    EXPECT_EQ(change.output, "3\n");
    EXPECT_EQ(run("count" + books).output, "0\n");
}

}  // namespace
