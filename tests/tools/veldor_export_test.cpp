// `veldor export`: records in index order as CSV and JSON lines, rendered
// as `veldor dump --json` renders them.
#include "tests/cursor/indexed_table.h"
#include "tests/storage/index_test_util.h"
#include "tests/storage/table_fixture_engine.h"
#include "tests/support/odbc_config.h"
#include "tests/support/run_command.h"

using namespace veldor::engine;
using namespace veldor::test;

namespace {

// Checks the export command against exact expected text. Three records are appended through the
// engine with their index entries, then the table is flushed and closed before the tool, a
// separate process, is run on it. The records get the IDs 1, 2 and 3 in the order of the add
// calls, so the IDs in the output show which order an export followed.
class VeldorExport : public EngineTest {
protected:
    // ID, Name string(12), Code integer, Price float, Notes memo; primary on
    // Code, "ByName" on Name, "ByPrice" descending on Price.
    void SetUp() override {
        TTableDefinition definition;
        definition.data.fields = {MakeField("ID", fldInteger, 0, fsbAutoInc),
                                  MakeField("Name", fldString, 12), MakeField("Code", fldInteger),
                                  MakeField("Price", fldFloat), MakeField("Notes", fldBlob, 0, fsbMemo)};
        LayOutFields(definition.data.fields);
        definition.data.blobBlockSize = 512;
        definition.indexes = {MakeIndex({"", {3}}), MakeIndex({"ByName", {2}, false}),
                              MakeIndex({"ByPrice", {4}, false, true})};
        TDataTable* table = nullptr;
        ASSERT_EQ(directory->CreateDataTable("FRUIT", definition, false, false, table), 0);
        // A null price pointer leaves the Price field unset, which the exports then show as null.
        const auto add = [&](const std::string& name, std::int32_t code, const double* price) {
            const TDataFile& file = table->DataFile();
            AppendIndexed(*table, [&](std::uint8_t* record) {
                PutString(record, file.GetFieldDefinitionByPos(2), name);
                PutInteger(record, file.GetFieldDefinitionByPos(3), code);
                if (price != nullptr) PutFloat(record, file.GetFieldDefinitionByPos(4), *price);
            });
        };
        const double pear = 1.5;
        const double apple = -2;
        add("pear", 3, &pear);
        add("apple", 1, &apple);
        // The name fills all 12 characters of its field and holds a comma and quotes, so both
        // formats have to quote or escape it.
        add("fig, \"dried\"", 2, nullptr);
        // Written out here because the tool reads the files and not this process's buffers.
        table->FlushBuffers(false, true, true);
        ASSERT_EQ(directory->CloseDataTable(table, false), 0);
    }

    CommandResult Veldor(const std::string& arguments) {
        const std::string tool = BuildBinDir() + "/veldor";
        return RunCommand("'" + tool + "' " + arguments, "", 30);
    }

    std::string Table() const { return "'" + (dir / "FRUIT").string() + "'"; }
};

TEST_F(VeldorExport, CsvInTheOrderOfTheNamedIndex) {
    // The index is named in lower case and still found as ByName.
    const CommandResult run = Veldor("export " + Table() + " --index byname --format csv");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // CSV has no word for null: the missing Price and Notes are empty. The name is wrapped in
    // quotes for its comma, and each quote inside is doubled.
    EXPECT_EQ(run.output,
              "ID,Name,Code,Price,Notes\r\n"
              "2,apple,1,-2,\r\n"
              "3,\"fig, \"\"dried\"\"\",2,,\r\n"
              "1,pear,3,1.5,\r\n");
}

TEST_F(VeldorExport, JsonLinesInPrimaryAndDescendingOrder) {
    // With neither option given the export takes the primary index, on Code, and writes JSON
    // lines.
    const CommandResult primary = Veldor("export " + Table());
    ASSERT_EQ(primary.exitCode, 0) << primary.output;
    EXPECT_EQ(primary.output,
              "{\"ID\":2,\"Name\":\"apple\",\"Code\":1,\"Price\":-2,\"Notes\":null}\n"
              "{\"ID\":3,\"Name\":\"fig, \\\"dried\\\"\",\"Code\":2,\"Price\":null,\"Notes\":null}\n"
              "{\"ID\":1,\"Name\":\"pear\",\"Code\":3,\"Price\":1.5,\"Notes\":null}\n");
    // Descending: the largest price first, null last.
    const CommandResult prices = Veldor("export " + Table() + " --index ByPrice --format jsonl");
    ASSERT_EQ(prices.exitCode, 0) << prices.output;
    EXPECT_EQ(prices.output,
              "{\"ID\":1,\"Name\":\"pear\",\"Code\":3,\"Price\":1.5,\"Notes\":null}\n"
              "{\"ID\":2,\"Name\":\"apple\",\"Code\":1,\"Price\":-2,\"Notes\":null}\n"
              "{\"ID\":3,\"Name\":\"fig, \\\"dried\\\"\",\"Code\":2,\"Price\":null,\"Notes\":null}\n");
}

TEST_F(VeldorExport, UnknownIndexOrFormatFails) {
    // An index name can be judged only against the table, and a wrong one ends with exit code 1
    // and an engine error number; a format the tool does not know ends with 2.
    const CommandResult index = Veldor("export " + Table() + " --index Nothing");
    EXPECT_EQ(index.exitCode, 1);
    EXPECT_NE(index.output.find("10022"), std::string::npos) << index.output;
    EXPECT_EQ(Veldor("export " + Table() + " --format xml").exitCode, 2);
}

}  // namespace
