// `veldor create` and `veldor import`: a table's twin from its info, the
// round trip of every field type through dump and import, CSV, batches,
// bad lines, and several imports into one table at once.
#include "engine/cursor/data_cursor.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_state.h"
#include "engine/storage/field_types.h"
#include "engine/storage/field_values.h"
#include "tests/cursor/index_check.h"
#include "tests/storage/fake_table.h"
#include "tests/support/odbc_config.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

using namespace veldor::engine;
using namespace veldor::test;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Drives the create and import commands as separate processes, then looks at the resulting tables
// through the tool's dump or export and through an engine started in the test itself. Tables made
// through the engine are built on EveryType, which the fixture's helpers create, fill and open.
// Because the tool runs through a shell, a test can redirect its output into a file and feed that
// to the next command. The last test starts several imports side by side and counts what arrived.
constexpr int kRecordsPerImport = 1500;
#else
// The address sanitizer slows down what is built with it, so the four imports bring 6,000 records
// in all there and 40,000 here.
constexpr int kRecordsPerImport = 10000;
#endif
constexpr int kImports = 4;

std::string ReadAll(const std::filesystem::path& path) {
    return ReadFile(path);
}

// Binary mode keeps line ends and raw bytes as given. The temporary stream closes at the end of
// the statement, so a command run next finds the whole file. An existing file is replaced.
void WriteAll(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Every field type, with a primary index on ID and secondary ones on Name
// (unique) and Count.
TTableDefinition EveryType() {
    // The order of the fields matters: the indexes and FillEveryType refer to them by position,
    // counted from 1, so Count is 8. A field put in the middle shifts those numbers.
    TTableDefinition definition;
    definition.data.fields = {
        MakeField("ID", fldInteger, 0, fsbAutoInc),  MakeField("Name", fldString, 12),
        MakeField("Born", fldDate),                  MakeField("Notes", fldBlob, 0, fsbMemo),
        MakeField("Picture", fldBlob, 0, fsbBinary), MakeField("Flag", fldBoolean),
        MakeField("Small", fldSmallInt),             MakeField("Count", fldInteger),
        MakeField("Price", fldFloat),                MakeField("Amount", fldBCD, 0, 0, 2),
        MakeField("Raw", fldBytes, 3),               MakeField("At", fldTime),
        MakeField("Stamp", fldTimeStamp),            MakeField("Qty", fldWord),
        MakeField("Big", fldUnsignedInteger),        MakeField("Wide", fldExtended),
        MakeField("Var", fldVarBytes, 6)};
    LayOutFields(definition.data.fields);
    definition.data.blobBlockSize = 512;
    definition.data.description = "Every type";
    TIndexDefinition primary;
    primary.SetFieldCount(1);
    primary.SetField(0, 1);
    primary.SetUnique(true);
    TIndexDefinition byName = primary;
    byName.SetName("ByName");
    byName.SetField(0, 2);
    // Built afresh instead of copied from the primary, and so not made unique: records may share a
    // Count, as in the shared import, where it repeats every 97 records.
    TIndexDefinition byCount;
    byCount.SetName("ByCount");
    byCount.SetFieldCount(1);
    byCount.SetField(0, 8);
    byCount.SetCompression(icFull);
    definition.indexes = {primary, byName, byCount};
    return definition;
}

class VeldorImport : public ::testing::Test {
protected:
    VeldorImport() { InitializeVELDOR(); }
    // The engine is shut down in the destructor's body, before the members are destroyed, so the
    // temporary directory still exists at that point.
    ~VeldorImport() override { ExitVELDOR(); }

    CommandResult Veldor(const std::string& arguments, int timeout = 60) {
        const std::string tool = BuildBinDir() + "/veldor";
        return RunCommand("'" + tool + "' " + arguments, "", timeout);
    }

    std::string Path(const std::string& name) const { return "'" + (dir / name).string() + "'"; }

    TDataDirectory& Directory() {
        return *GetCurrentDataSession().OpenDataDirectory(dir.Path().string(), dir.Path().string());
    }

    void Create(const std::string& name, const TTableDefinition& definition) {
        TDataTable* table = nullptr;
        ASSERT_EQ(Directory().CreateDataTable(name, definition, false, false, table), 0);
        ASSERT_EQ(Directory().CloseDataTable(table, false), 0);
    }

    std::unique_ptr<TDataCursor> Cursor(const std::string& name) {
        auto cursor = std::make_unique<TDataCursor>(&Directory());
        cursor->SetTableName(name);
        cursor->OpenCursor();
        return cursor;
    }

    // PutField gets just an address, so the type of the value decides how many bytes lie there.
    // Callers spell out the width the field needs, such as std::int16_t for Small.
    template <typename T>
    static void Put(TDataCursor& cursor, std::vector<std::uint8_t>& record, std::uint16_t field, T value) {
        cursor.PutField(field, record.data(), false, &value);
    }

    // Three records through the engine: full, with nulls, and extremes.
    void FillEveryType(TDataCursor& cursor) {
        // Record 0 is the ordinary case, record 1 has just a name and a Count, leaving the rest
        // null, and record 2 goes to the limits.
        for (int n = 0; n < 3; ++n) {
            std::vector<std::uint8_t> r(cursor.GetRecordSize(), 0);
            cursor.InitRecord(r.data());
            const std::string name = n == 0 ? "Bolt \"M6\"" : n == 1 ? "Nut\xE9" : "Line\nbreak";
            cursor.PutField(2, r.data(), false, name.c_str());
            if (n != 1) {
                Put(cursor, r, 3, DayNumber(2024, 2, 29 - n));
                const std::string memo = n == 0 ? "memo text\twith tab" : std::string(1500, 'm');
                ASSERT_EQ(cursor.OpenBlob(4, r.data(), false, bomReadWrite), 0);
                ASSERT_EQ(cursor.PutBlob(4, r.data(), false, static_cast<std::int32_t>(memo.size()), memo.data(), 0), 0);
                // The length 11 is given because the data starts with a zero byte, where a plain C
                // string would end.
                const std::string binary("\x00\x01\xFF\x80 binary", 11);
                ASSERT_EQ(cursor.OpenBlob(5, r.data(), false, bomReadWrite), 0);
                ASSERT_EQ(cursor.PutBlob(5, r.data(), false, 11, binary.data(), 0), 0);
                Put(cursor, r, 6, std::uint16_t{1});
                Put(cursor, r, 7, static_cast<std::int16_t>(n == 2 ? -32768 : 12));
                Put(cursor, r, 9, n == 2 ? 1e300 : 0.1);
                Put(cursor, r, 10, *EncodeBcd(n == 2 ? -12345.67 : 1.25, 2));
                const std::uint8_t raw[3] = {0x00, 0xAB, 0xFF};
                cursor.PutField(11, r.data(), false, raw);
                // Milliseconds of the day: 86,399,999 is the last one before midnight, and
                // 3,723,004 is 1 hour, 2 minutes, 3 seconds and 4 milliseconds.
                Put(cursor, r, 12, std::int32_t{n == 2 ? 86'399'999 : 3'723'004});
                // Milliseconds again, with the day number times 86,400,000 as the date part; the
                // rest, 1234, is 1.234 seconds after midnight.
                Put(cursor, r, 13, static_cast<double>(DayNumber(1999, 12, 31)) * 86'400'000.0 + 1234);
                Put(cursor, r, 14, std::uint16_t{65535});
                Put(cursor, r, 15, std::uint32_t{4'000'000'000u});
                std::uint8_t wide[10] = {};
                PutExtended(wide, 2.5L);
                cursor.PutField(16, r.data(), false, wide);
                const std::uint8_t var[6] = {0x03, 0x00, 0xFF, 0x00, 0x7F, 0x80};
                cursor.PutField(17, r.data(), false, var);
            }
            Put(cursor, r, 8, std::int32_t{n * 10});
            cursor.AppendRecord(r.data(), false);
            cursor.FreeAllBlobs();
        }
    }

    TempDir dir;
};

TEST_F(VeldorImport, InfoCreatesATwinAndDumpImportsBackIntoIt) {
    Create("SOURCE", EveryType());
    FillEveryType(*Cursor("SOURCE"));
    // The cursor was a temporary and is gone by now. The engine is shut down before the tool reads
    // SOURCE, and started again for the later Cursor call and the fixture's own ExitVELDOR.
    ExitVELDOR();
    InitializeVELDOR();

    CommandResult result = Veldor("info --json " + Path("SOURCE") + " > " + Path("schema.json"));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    result = Veldor("create " + Path("TWIN") + " --schema " + Path("schema.json"));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    result = Veldor("info --json " + Path("TWIN") + " > " + Path("twin.json"));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // The twin's fields are the source's, as info prints them.
    const std::string source = ReadAll(dir / "schema.json");
    const std::string twin = ReadAll(dir / "twin.json");
    // Cuts the text from the fields up to the index file entry, since the whole outputs may differ
    // in such things as the table's name. It relies on that order of the keys.
    const auto fields = [](const std::string& info) {
        return info.substr(info.find("\"fields\""), info.find("\"indexFile\"") - info.find("\"fields\""));
    };
    EXPECT_EQ(fields(twin), fields(source));
    EXPECT_NE(twin.find("\"description\":\"Every type\""), std::string::npos) << twin;
    EXPECT_NE(twin.find("\"name\":\"ByCount\""), std::string::npos) << twin;

    ASSERT_EQ(Veldor("dump --json " + Path("SOURCE") + " > " + Path("source.jsonl")).exitCode, 0);
    result = Veldor("import " + Path("TWIN") + " " + Path("source.jsonl"));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output, "");  // nothing extra when not on a terminal
    ASSERT_EQ(Veldor("dump --json " + Path("TWIN") + " > " + Path("twin.jsonl")).exitCode, 0);
    EXPECT_EQ(ReadAll(dir / "twin.jsonl"), ReadAll(dir / "source.jsonl"));
    EXPECT_NE(ReadAll(dir / "twin.jsonl").find("AAH/gCBiaW5hcnk="), std::string::npos);

    // Equal dumps do not show whether the secondary indexes were filled, so the indexes are
    // checked through the engine.
    auto cursor = Cursor("TWIN");
    for (std::uint8_t slot : {0, 1, 2, 31}) ExpectIndexComplete(*cursor->GetTable(), slot);
    EXPECT_EQ(cursor->GetLastRecordID(), 3);
}

TEST_F(VeldorImport, CsvWithAHeaderLine) {
    Create("PARTS", EveryType());
    // The columns stand in another order than the fields, and the fields not named are left to the
    // table. The first row holds a comma, doubled quotes and a line break inside quotes. The
    // second has empty values and a Notes of two quotes, which comes back as null like an unquoted
    // empty one.
    WriteAll(dir / "parts.csv",
             "Name,Count,Notes,Amount,Born\n"
             "\"Bolt, \"\"M6\"\"\",5,\"two\nlines\",1.50,2024-02-29\n"
             "Nut,,\"\",-3,\n");
    const CommandResult result = Veldor("import " + Path("PARTS") + " " + Path("parts.csv") + " --format csv");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const CommandResult dump = Veldor("dump --json " + Path("PARTS"));
    ASSERT_EQ(dump.exitCode, 0);
    EXPECT_NE(dump.output.find("\"ID\":1,\"Name\":\"Bolt, \\\"M6\\\"\",\"Born\":\"2024-02-29\",\"Notes\":\"two\\u000alines\""),
              std::string::npos) << dump.output;
    EXPECT_NE(dump.output.find("\"Count\":5"), std::string::npos);
    EXPECT_NE(dump.output.find("\"Amount\":1.50"), std::string::npos) << dump.output;
    EXPECT_NE(dump.output.find("\"ID\":2,\"Name\":\"Nut\",\"Born\":null,\"Notes\":null"), std::string::npos)
        << dump.output;
    EXPECT_NE(dump.output.find("\"Amount\":-3.00"), std::string::npos);
}

// Text goes into and out of a table in its language's code page: Cyrillic
// in a Russian table is stored as Windows-1251 and lists back as UTF-8.
TEST_F(VeldorImport, TextUsesTheCodePageOfTheTablesLanguage) {
    TTableDefinition definition = EveryType();
    definition.data.languageId = 0x0419;
    Create("RUSSIAN", definition);
    WriteAll(dir / "names.csv", "Name\n\xD0\x9C\xD0\xB8\xD1\x80\n");  // "Мир"
    CommandResult result =
        Veldor("import " + Path("RUSSIAN") + " " + Path("names.csv") + " --format csv");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // Looks at the raw file because the export alone would also pass if the UTF-8 bytes had been
    // stored unchanged: the three letters take three bytes here, six in the input.
    EXPECT_NE(ReadAll(dir / "RUSSIAN.DAT").find("\xCC\xE8\xF0"), std::string::npos);
    result = Veldor("export " + Path("RUSSIAN") + " --format csv");
    EXPECT_NE(result.output.find("\xD0\x9C\xD0\xB8\xD1\x80"), std::string::npos) << result.output;
    // A character the code page cannot hold is refused, never stored as "?".
    WriteAll(dir / "names.csv", "Name\n\xC3\xA9\n");  // "é"
    result = Veldor("import " + Path("RUSSIAN") + " " + Path("names.csv") + " --format csv");
    EXPECT_NE(result.exitCode, 0);
}

TEST_F(VeldorImport, ABadLineStopsWithItsNumberAndCommittedBatchesStay) {
    Create("PARTS", EveryType());
    WriteAll(dir / "in.jsonl",
             "{\"Name\":\"a\",\"Count\":1}\n"
             "{\"Name\":\"b\",\"Count\":2}\n"
             "\n"
             "{\"Name\":\"c\",\"Count\":3}\n"
             "{\"Name\":\"a\",\"Count\":4}\n"
             "{\"Name\":\"e\",\"Count\":5}\n");
    CommandResult result = Veldor("import " + Path("PARTS") + " " + Path("in.jsonl") + " --batch 2");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find("line 5: VELDOR Engine Error # 9729 Duplicate key found in index 'ByName'"), std::string::npos)
        << result.output;
    // The first batch of two was committed; "c" went with the failed batch.
    CommandResult dump = Veldor("dump " + Path("PARTS"));
    EXPECT_EQ(std::count(dump.output.begin(), dump.output.end(), '\n'), 2) << dump.output;

    // Each line is imported alone into the same table, so the count of two must still hold after
    // all of them. The long name has 19 characters for a field of 12, and offset 8 is just past
    // the 8 characters of the cut-off object.
    for (const auto& [line, message] :
         std::vector<std::pair<std::string, std::string>>{
             {"{\"Name\":\"x\",\"Count\":\"many\"}", "line 1: invalid value for field 'Count': many"},
             {"{\"Nope\":1}", "line 1: unknown field 'Nope'"},
             {"{\"Name\":\"far too long a name\"}", "line 1: invalid value for field 'Name'"},
             {"[1,2]", "line 1: a record must be a JSON object"},
             {"{\"Name\":", "line 1: value expected at offset 8"}}) {
        WriteAll(dir / "bad.jsonl", line + "\n");
        result = Veldor("import " + Path("PARTS") + " " + Path("bad.jsonl"));
        EXPECT_EQ(result.exitCode, 1) << line;
        EXPECT_NE(result.output.find(message), std::string::npos) << line << "\n" << result.output;
    }
    dump = Veldor("dump " + Path("PARTS"));
    EXPECT_EQ(std::count(dump.output.begin(), dump.output.end(), '\n'), 2) << dump.output;
}

TEST_F(VeldorImport, CreateRefusesAnExistingTableAndABadSchema) {
    Create("PARTS", EveryType());
    WriteAll(dir / "schema.json", "{\"fields\":[{\"name\":\"A\",\"typeCode\":6}]}");
    CommandResult result = Veldor("create " + Path("PARTS") + " --schema " + Path("schema.json"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find("exists already"), std::string::npos) << result.output;
    WriteAll(dir / "schema.json", "{\"fields\":[{\"name\":\"A\",\"typeCode\":99}]}");
    result = Veldor("create " + Path("NEW") + " --schema " + Path("schema.json"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find("'typeCode' must be a whole number from 1 to 15"), std::string::npos)
        << result.output;
    // The bad schema is refused before a data file is made, so the next create can use the same
    // name.
    EXPECT_FALSE(std::filesystem::exists(dir / "NEW.DAT"));
    // Keys the definition does not use are ignored.
    WriteAll(dir / "schema.json",
             "{\"future\":{\"x\":[1]},\"fields\":[{\"name\":\"A\",\"typeCode\":6,\"colour\":\"red\"}]}");
    result = Veldor("create " + Path("NEW") + " --schema " + Path("schema.json"));
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST_F(VeldorImport, FourImportsIntoOneSharedTableAtOnce) {
    Create("SHARED", EveryType());
    std::string command;
    for (int p = 0; p < kImports; ++p) {
        std::string lines;
        // Names carry the import and the record number, such as p2-15, so the unique ByName index
        // has no cause to refuse any.
        for (int i = 0; i < kRecordsPerImport; ++i)
            lines += "{\"Name\":\"p" + std::to_string(p) + "-" + std::to_string(i) +
                     "\",\"Count\":" + std::to_string(i % 97) + "}\n";
        const std::string file = "in" + std::to_string(p) + ".jsonl";
        WriteAll(dir / file, lines);
        // Each import runs in a background subshell that prints its own exit code, since a plain
        // wait does not report them.
        command += "('" + BuildBinDir() + "/veldor' import " + Path("SHARED") + " " + Path(file) +
                   "; echo \"exit $?\") & ";
    }
    const CommandResult result = RunCommand(command + "wait", "", 600);
    // One line for each import means that the tools themselves printed nothing.
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), kImports) << result.output;
    EXPECT_EQ(result.output.find("exit 1"), std::string::npos) << result.output;

    auto cursor = Cursor("SHARED");
    TDataTable& table = *cursor->GetTable();
    // Index entries, physical records and the last ID all equal the total: no record was lost and
    // no number was used up without one.
    EXPECT_EQ(table.IndexFile().GetActualRecordCount(), kImports * kRecordsPerImport);
    EXPECT_EQ(table.DataFile().GetPhysicalRecordsUsed(), kImports * kRecordsPerImport);
    EXPECT_EQ(cursor->GetLastRecordID(), kImports * kRecordsPerImport);
    // Totals alone would not reveal two processes given the same ID, so the distinct ones are
    // counted, over physical records numbered from 1.
    std::set<std::int32_t> ids;
    for (std::int32_t n = 1; n <= table.DataFile().GetPhysicalRecordsUsed(); ++n) {
        TRecordHold record(table.DataFile(), n);
        ids.insert(record->GetRecordID());
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kImports * kRecordsPerImport));
    for (std::uint8_t slot : {0, 1, 2, 31}) ExpectIndexComplete(table, slot);
}

}  // namespace
