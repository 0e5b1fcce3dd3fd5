// `veldor sql`: one SELECT on a directory's tables, printed as JSON lines,
// CSV or aligned columns, with the engine's message on an error.
#include "tests/cursor/indexed_table.h"
#include "tests/storage/index_test_util.h"
#include "tests/storage/table_fixture_engine.h"
#include "tests/support/odbc_config.h"
#include "tests/support/run_command.h"

using namespace veldor::engine;
using namespace veldor::test;

namespace {

// Runs `veldor sql` on a FRUIT table and checks the printed rows or the error message. SetUp
// writes four rows with the engine, flushes and closes the table, and the tool then reads it from
// its own process. The output form depends on where it goes: JSON lines into a pipe, CSV when
// asked for, aligned columns on a terminal. Failing statements must end with status 1.
class VeldorSql : public EngineTest {
protected:
    // Name string(12), Code integer, Price float; primary on Code.
    void SetUp() override {
        TTableDefinition definition;
        definition.data.fields = {MakeField("Name", fldString, 12), MakeField("Code", fldInteger),
                                  MakeField("Price", fldFloat)};
        LayOutFields(definition.data.fields);
        definition.indexes = {MakeIndex({"", {2}})};
        TDataTable* table = nullptr;
        ASSERT_EQ(directory->CreateDataTable("FRUIT", definition, false, false, table), 0);
        // A null price pointer skips PutFloat, which leaves the field NULL.
        const auto add = [&](const std::string& name, std::int32_t code, const double* price) {
            const TDataFile& file = table->DataFile();
            AppendIndexed(*table, [&](std::uint8_t* record) {
                PutString(record, file.GetFieldDefinitionByPos(1), name);
                PutInteger(record, file.GetFieldDefinitionByPos(2), code);
                if (price != nullptr) PutFloat(record, file.GetFieldDefinitionByPos(3), *price);
            });
        };
        const double pear = 1.5;
        const double apple = -2;
        // Added out of Code order (3, 1, 2, 4), so sorted results cannot come from the order of
        // insertion.
        add("pear", 3, &pear);
        add("apple", 1, &apple);
        // The comma and quotes make the CSV and JSON output escape this name.
        add("fig, \"dried\"", 2, nullptr);
        add("pear", 4, &apple);
        table->FlushBuffers(false, true, true);
        ASSERT_EQ(directory->CloseDataTable(table, false), 0);
    }

    CommandResult Veldor(const std::string& arguments) {
        const std::string tool = BuildBinDir() + "/veldor";
        return RunCommand("'" + tool + "' " + arguments, "", 30);
    }

    std::string Dir() const { return "'" + dir.Path().string() + "'"; }
};

TEST_F(VeldorSql, JsonLinesWhenNotATerminalAndCsvOnRequest) {
    const CommandResult json =
        Veldor("sql " + Dir() + " \"SELECT Name, SUM(Price) FROM fruit GROUP BY Name\"");
    ASSERT_EQ(json.exitCode, 0) << json.output;
    // The two pears add up to 1.5 - 2 = -0.5. A sum over fig's single NULL price is null, not 0.
    EXPECT_EQ(json.output,
              "{\"Name\":\"apple\",\"Sum Of Price\":-2}\n"
              "{\"Name\":\"fig, \\\"dried\\\"\",\"Sum Of Price\":null}\n"
              "{\"Name\":\"pear\",\"Sum Of Price\":-0.5}\n");
    const CommandResult csv =
        Veldor("sql --csv " + Dir() + " \"SELECT Code, Name FROM fruit WHERE Code > 1 ORDER BY Code DESC\"");
    ASSERT_EQ(csv.exitCode, 0) << csv.output;
    // Code > 1 drops apple. CSV doubles the quotes inside a quoted field.
    EXPECT_EQ(csv.output, "Code,Name\r\n4,pear\r\n3,pear\r\n2,\"fig, \"\"dried\"\"\"\r\n");
}

TEST_F(VeldorSql, AlignedColumnsOnATerminal) {
    const std::string tool = BuildBinDir() + "/veldor";
    // `script` gives the tool a pseudo-terminal; -e passes on its exit status and -q drops
    // script's own messages. The single quotes inside the double-quoted command keep `<` from
    // being a redirection.
    const CommandResult run = RunCommand(
        "script -qec \"'" + tool + "' sql " + Dir() +
            " 'SELECT Code, Name FROM fruit WHERE Code < 3'\" /dev/null",
        "", 30);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The terminal layer turns each newline into CR LF.
    EXPECT_EQ(run.output,
              "Code | Name\r\n"
              "-----+-------------\r\n"
              "1    | apple\r\n"
              "2    | fig, \"dried\"\r\n"
              "(2 rows)\r\n");
}

TEST_F(VeldorSql, EngineMessageAndExitOneOnAnError) {
    const struct {
        const char* sql;
        const char* message;
    } cases[] = {
        {"SELECT Nope FROM fruit",
         "SQL error - Invalid column name 'Nope' or table correlation name '' specified in "
         "source columns"},
        {"SELECT * FROM fruit; DELETE FROM fruit",
         "SQL error - End of SELECT statement expected, instead found 'DELETE'"},
        {"DELETE FROM fruit", "SQL error - DELETE statements are not supported yet"},
    };
    // The statement sits in double quotes for the shell, so a case must not contain any itself.
    for (const auto& c : cases) {
        const CommandResult run = Veldor("sql " + Dir() + " \"" + c.sql + "\"");
        EXPECT_EQ(run.exitCode, 1) << c.sql;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
    const CommandResult missing = Veldor("sql /nonexistent/dir \"SELECT * FROM t\"");
    EXPECT_EQ(missing.exitCode, 1) << missing.output;
}

}  // namespace
