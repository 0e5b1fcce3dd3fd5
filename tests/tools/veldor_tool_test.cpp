// `veldor info`, `veldor dump`, `veldor count`, `veldor blobs` and `veldor pages` on tables
// the test creates, and on files that are not tables or are damaged.
#include "engine/storage/blob_buffer.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/data_file.h"
#include "engine/storage/field_types.h"
#include "engine/storage/field_values.h"
#include "engine/storage/index_file.h"
#include "engine/storage/index_maintenance.h"
#include "engine/storage/key_encoding.h"
#include "engine/storage/little_endian.h"
#include "engine/storage/scramble.h"
#include "engine/storage/support_functions.h"
#include "tests/storage/fake_table.h"
#include "tests/storage/index_test_util.h"
#include "tests/storage/table_fixture.h"
#include "tests/support/odbc_config.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

using namespace veldor::engine;
using namespace veldor::test;

namespace {

// Builds small tables with the engine's storage classes or from raw bytes, runs the `veldor`
// program on them and checks what it prints. Three fixtures share that pattern: VeldorTool writes
// an encrypted PARTS table, VeldorBlobTool a DOCS table with its BLOB file, and VeldorIndexTool
// adds an index file to PARTS. Each flushes its buffers and writes the headers before a command
// runs, as the tool sees only the files. Tests for damage mostly start from valid bytes, patch
// chosen offsets and expect an engine error or a damage note.
class VeldorTool : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<TFieldDefinition> fields = {
            MakeField("ID", fldInteger, 0, fsbAutoInc), MakeField("Name", fldString, 12),
            MakeField("Price", fldBCD, 0, 0, 2), MakeField("Born", fldDate),
            MakeField("Active", fldBoolean)};
        fields[2].SetDefault("1.25");
        fields[2].SetMinimum("0");
        // Lays out the slots before the file is created; AddRecord repeats their offsets as
        // literals. The ID has no slot of its own: 9 leading bytes plus 14 + 9 + 5 + 3 give the
        // record size of 40 that info must report.
        LayOutFields(fields);
        TDataFile file(&table);
        file.SetFileName((dir / "PARTS.DAT").string());
        TDataFileCreateParams params;
        params.fields = fields;
        params.description = "Spare parts";
        params.password = "hunter2";
        params.encrypted = true;
        file.CreateDataFile(params);
        AddRecord(file, "Bolt \"M6\"", 1.25, true);
        AddRecord(file, "Nut\xE9", -0.5, false);
        // Records and definitions go out before the header, whose record count the tool checks
        // against the file.
        file.FlushRecordBuffers();
        file.WriteFields();
        file.WriteHeader(true);
        file.CloseFile();
    }

    // Fills the next record's buffer by hand. A slot is a flag byte, 1 for a value, followed by
    // the value itself. withDate decides two fields: false leaves Born NULL and stores Active as
    // false. The name is copied without a terminator and must fit in 12 characters.
    static void AddRecord(TDataFile& file, const char* name, double price, bool withDate) {
        TRecord* record = nullptr;
        file.GetRecord(nullptr, file.GetHeader().GetNextRecord(), false, false, 1, record);
        record->Initialize(true);
        std::uint8_t* r = record->GetRecordBufferPtr();
        r[9] = 1;
        std::memcpy(r + 10, name, std::strlen(name));
        // Slots: Name at 9 (14 bytes), Price at 23, Born at 32, Active at 37.
        r[23] = 1;
        // With 2 decimals, 1.25 is stored as 1.25 x 1000 + 2 = 1252, and -0.5 as -502.
        le::PutI64(r + 24, 0, *EncodeBcd(price, 2));
        if (withDate) {
            r[32] = 1;
            le::PutI32(r + 33, 0, DayNumber(2024, 2, 29));
        }
        r[37] = 1;
        le::PutU16(r + 38, 0, withDate ? 1 : 0);
        record->SetModified(true);
        file.PutRecord(record);
    }

    CommandResult Veldor(const std::string& arguments) {
        // A named path: `"'" + BuildBinDir()` made GCC 12 at -O3 warn of an
        // overlapping copy (-Wrestrict).
        const std::string tool = BuildBinDir() + "/veldor";
        return RunCommand("'" + tool + "' " + arguments, "", 30);
    }

    TSupportFunctionsScope support;
    TempDir dir;
    FakeTable table;
};

TEST_F(VeldorTool, InfoShowsHeaderAndFieldsButNotThePassword) {
    const CommandResult text =
        Veldor("info '" + (dir / "parts").string() + "'");  // any case, no extension
    ASSERT_EQ(text.exitCode, 0) << text.output;
    for (const char* expected :
         {"recordSize: 40", "fieldCount: 5", "physicalRecords: 2", "encrypted: true",
          "description: Spare parts", "passwordSet: true", "Name", "AutoInc", "BCD"})
        EXPECT_NE(text.output.find(expected), std::string::npos) << expected << "\n" << text.output;
    // The table has a password, but passwordSet is the only sign of it the output may give.
    EXPECT_EQ(text.output.find("hunter2"), std::string::npos);

    // The shell returns Python's status for a pipeline, so a failing tool shows up here as JSON
    // that does not parse.
    const CommandResult json = Veldor(
        "info --json '" + (dir / "PARTS.DAT").string() +
        "' | /usr/bin/python3 -c 'import json,sys; d=json.load(sys.stdin); "
        "print(d[\"recordSize\"], d[\"fields\"][2][\"name\"], d[\"fields\"][2][\"decimals\"])'");
    EXPECT_EQ(json.exitCode, 0) << json.output;
    EXPECT_EQ(json.output, "40 Price 2\n");
}

TEST_F(VeldorTool, DumpAndCountTakeAFilter) {
    const std::string parts = " '" + (dir / "PARTS").string() + "'";
    const CommandResult dump = Veldor("dump --filter 'Price < 0'" + parts);
    ASSERT_EQ(dump.exitCode, 0) << dump.output;
    // The record number comes first, then the fields, separated by tabs. The stored byte E9 is
    // printed as the two UTF-8 bytes C3 A9.
    EXPECT_EQ(dump.output, "2\t2\tNut\xC3\xA9\t-0.50\tNULL\tfalse\n");
    const CommandResult all = Veldor("count" + parts);
    EXPECT_EQ(all.exitCode, 0) << all.output;
    EXPECT_EQ(all.output, "2\n");
    const CommandResult some = Veldor("count --json --filter 'Active = TRUE AND ID >= 1'" + parts);
    EXPECT_EQ(some.exitCode, 0) << some.output;
    EXPECT_EQ(some.output, "{\"count\":1}\n");
    // Only record 2 has no date, and its price is negative, so the conditions together match
    // nothing.
    const CommandResult none = Veldor("count --filter 'Born IS NULL AND Price > 0'" + parts);
    EXPECT_EQ(none.output, "0\n");
    const CommandResult bad = Veldor("count --filter 'Name'" + parts);
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.output.find("Filter error for table 'PARTS.DAT' - filter expression must be a "
                              "boolean expression"),
              std::string::npos)
        << bad.output;
}

TEST_F(VeldorTool, DumpDecodesEveryRecord) {
    const CommandResult text = Veldor("dump '" + (dir / "PARTS").string() + "'");
    ASSERT_EQ(text.exitCode, 0) << text.output;
    EXPECT_EQ(text.output,
              "1\t1\tBolt \"M6\"\t1.25\t2024-02-29\ttrue\n"
              "2\t2\tNut\xC3\xA9\t-0.50\tNULL\tfalse\n");
    const CommandResult json = Veldor(
        "dump --json '" + (dir / "PARTS").string() +
        "' | /usr/bin/python3 -c 'import json,sys; [print(json.loads(l)) for l in sys.stdin]'");
    ASSERT_EQ(json.exitCode, 0) << json.output;
    EXPECT_EQ(
        json.output,
        "{'#': 1, 'ID': 1, 'Name': 'Bolt \"M6\"', 'Price': 1.25, 'Born': '2024-02-29', 'Active': "
        "True}\n"
        "{'#': 2, 'ID': 2, 'Name': 'Nut\xC3\xA9', 'Price': -0.5, 'Born': None, 'Active': False}\n");
}

// Bytes 27-34: the date-time of 2026-12-15 12:30:00 (46371.520833... days
// since 1899-12-30) less 693594 days, as a double.
TEST_F(VeldorTool, InfoShowsTheLastUpdatedTime) {
    std::string bytes = ReadFile(dir / "PARTS.DAT");
    // The stored value is 46371.5208333 - 693594 = -647222.4791667. The offset has to be added
    // back before the time is taken: .5208333 of a day is 12:30, while the stored fraction
    // .4791667 would give another time.
    bytes.replace(27, 8, "\x55\x55\x55\xF5\x6C\xC0\x23\xC1", 8);
    dir.WriteFile("PARTS.DAT", bytes);
    const CommandResult text = Veldor("info '" + (dir / "PARTS.DAT").string() + "'");
    ASSERT_EQ(text.exitCode, 0) << text.output;
    EXPECT_NE(text.output.find("\nlastUpdated: 2026-12-15 12:30:00\n"), std::string::npos)
        << text.output;
}

// BCD values are sign x (|v| x 10^(d+1) + d). The decimals go from 0 to 20,
// past the 18 that a 64-bit power of ten can scale; damaged values (less
// than d, or a last digit that is not 0) print as invalid.
TEST_F(VeldorTool, DumpPrintsBcdDigitsForAnyNumberOfDecimals) {
    TableFixture t;
    const std::uint8_t decimals[] = {0, 4, 18, 19, 20};
    // A slot is one flag byte and 8 value bytes, so D0 starts at 9, D20 at 45, and the record ends
    // at 54.
    for (std::size_t i = 0; i < std::size(decimals); ++i)
        t.fields.push_back({"D" + std::to_string(decimals[i]), fldBCD, 0, 0, decimals[i], 8,
                            static_cast<std::uint16_t>(9 + 9 * i)});
    t.recordSize = 9 + 9 * 5;
    auto record = [&](int number, std::vector<std::int64_t> values) {
        FixtureBytes r = FixtureRecord(false, number, number);
        r.resize(t.recordSize, 0);
        for (std::size_t i = 0; i < values.size(); ++i) {
            r[9 + 9 * i] = 1;
            // The cast keeps the two's complement bits, so negative values reach the file
            // unchanged.
            PutLe(r, 10 + 9 * i, static_cast<std::uint64_t>(values[i]), 8);
        }
        t.records.push_back(r);
    };
    // With 4 decimals, 104 is (104 - 4) / 10^5 = 0.0010. With 19, the long value is 10^18 / 10^20
    // = 0.01, and with 20, -90 is -(90 - 20) / 10^21. The next record holds just the decimals,
    // which is zero at each scale.
    record(1, {420, 104, 1248, 1'000'000'000'000'000'019, -90});
    record(2, {0, 4, 18, 19, 20});
    // Each value breaks a rule: 425 and 25 - 19 = 6 do not end in 0, while 3 and 0 are less than
    // their 4 and 18 decimals. INT64_MIN also has a magnitude that does not fit in a signed 64-bit
    // integer, so it cannot simply be negated.
    record(3, {425, 3, 0, 25, INT64_MIN});
    // Large magnitudes and small fractions: 9 x 10^18 is 0.9 when divided by 10^19 and 0.009 when
    // divided by 10^21, and (29 - 19) / 10^20 is the smallest step at 19 decimals.
    record(4, {-10, -124, 9'000'000'000'000'000'018LL, 29, 9'000'000'000'000'000'020LL});
    WriteFixture(dir / "BCD.DAT", t.Bytes());
    const CommandResult text = Veldor("dump '" + (dir / "BCD.DAT").string() + "'");
    ASSERT_EQ(text.exitCode, 0) << text.output;
    EXPECT_EQ(text.output,
              "1\t42\t0.0010\t0.000000000000000123\t0.0100000000000000000\t"
              "-0.00000000000000000007\n"
              "2\t0\t0.0000\t0.000000000000000000\t0.0000000000000000000\t"
              "0.00000000000000000000\n"
              "3\tinvalid(425)\tinvalid(3)\tinvalid(0)\tinvalid(25)\t"
              "invalid(-9223372036854775808)\n"
              "4\t-1\t-0.0012\t0.900000000000000000\t0.0000000000000000001\t"
              "0.00900000000000000000\n");
    const CommandResult json =
        Veldor("dump --json '" + (dir / "BCD.DAT").string() +
               "' | /usr/bin/python3 -c 'import json,sys; [print(json.loads(l)[\"D4\"]) for l in "
               "sys.stdin]'");
    EXPECT_EQ(json.exitCode, 0) << json.output;
    EXPECT_EQ(json.output, "0.001\n0.0\ninvalid(3)\n-0.0012\n");
}

// Hand-made tables whose header does not fit their definitions or their
// length: the tool refuses them before reading a record.
TEST_F(VeldorTool, RefusesTablesWhoseLayoutOrCountDisagree) {
    const TableFixture small = SmallTable(2);
    struct Case {
        const char* what;
        std::size_t at;
        std::uint64_t value;
        int width;
    };
    // Each case overwrites one little-endian number of the given width: in a field definition for
    // the first five, in the table header for the last two.
    const Case cases[] = {
        {"string storage size 0", small.DefinitionAt(1) + 88, 0, 1},
        {"string storage size 250", small.DefinitionAt(1) + 88, 250, 1},
        {"integer storage size 255", small.DefinitionAt(2) + 88, 255, 1},
        {"integer not stored", small.DefinitionAt(2) + 247, 1, 1},
        {"integer offset 500", small.DefinitionAt(2) + 90, 500, 2},
        {"33000 records", 13, 33000, 4},
        {"record size 5", 21, 5, 2},
    };
    WriteFixture(dir / "SMALL.DAT", small.Bytes());
    // The unpatched table must dump correctly, so that a refusal below can only come from the
    // patch.
    const CommandResult sound = Veldor("dump '" + (dir / "SMALL.DAT").string() + "'");
    EXPECT_EQ(sound.output, "1\t1\tR1\t100\n2\t2\tR2\t200\n");
    for (const Case& c : cases) {
        // A fresh copy for each case keeps the damage from adding up.
        FixtureBytes bytes = small.Bytes();
        PutLe(bytes, c.at, c.value, c.width);
        WriteFixture(dir / "SMALL.DAT", bytes);
        for (const char* command : {"info", "dump"}) {
            const CommandResult run =
                Veldor(std::string(command) + " '" + (dir / "SMALL.DAT").string() + "'");
            EXPECT_EQ(run.exitCode, 1) << c.what << " " << command << ": " << run.output;
            EXPECT_NE(run.output.find("Header information corrupt in table 'SMALL.DAT'"),
                      std::string::npos)
                << c.what << " " << command << ": " << run.output;
        }
    }
}

// The tool only reads: it opens a table that its user may not write. From
// root it runs as nobody on a root-owned table; otherwise on a table
// without write permission.
TEST_F(VeldorTool, ReadsATableItMayNotWrite) {
    namespace fs = std::filesystem;
    // Another user needs to enter this directory to reach the table; the owner keeps full rights.
    fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    std::string prefix;
    // Root is not held back by permission bits, so taking write permission away would prove
    // nothing. The tool runs under user 65534 instead.
    if (geteuid() == 0)
        prefix = "/usr/bin/setpriv --reuid 65534 --regid 65534 --clear-groups ";
    else
        fs::permissions(dir / "PARTS.DAT", fs::perms::owner_read | fs::perms::group_read);
    const std::string before = ReadFile(dir / "PARTS.DAT");
    const CommandResult run = RunCommand(prefix + "'" + BuildBinDir() + "/veldor' dump '" +
                                             (dir / "PARTS.DAT").string() + "'",
                                         "", 30);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.substr(0, 2), "1\t") << run.output;
    EXPECT_EQ(ReadFile(dir / "PARTS.DAT"), before);
}

TEST_F(VeldorTool, RefusesFilesThatAreNotTablesWithAMessage) {
    const std::string bytes = ReadFile(dir / "PARTS.DAT");
    struct Case {
        const char* name;
        std::string content;
        const char* message;
    };
    std::string random(5000, '\0');
    // Looks random but is computed from the index, so a failure can be reproduced.
    for (std::size_t i = 0; i < random.size(); ++i)
        random[i] = static_cast<char>((i * 2654435761u) >> 13);
    // The field definitions start at byte 127 and take 768 bytes each, so 300 bytes end inside the
    // first one. The empty file fails at the read itself and has a different message.
    const Case cases[] = {
        {"truncated", bytes.substr(0, 300), "VELDOR Engine Error # "},
        {"random", random, "VELDOR Engine Error # "},
        {"empty", "", "Error reading from table"},
    };
    for (const auto& c : cases) {
        dir.WriteFile("BAD.DAT", c.content);
        for (const char* command : {"info", "dump"}) {
            const CommandResult run =
                Veldor(std::string(command) + " '" + (dir / "BAD.DAT").string() + "'");
            EXPECT_EQ(run.exitCode, 1) << c.name << " " << command << ": " << run.output;
            EXPECT_NE(run.output.find(c.message), std::string::npos)
                << c.name << ": " << run.output;
        }
    }
    // A default that is not a value of the field's type fails the header check.
    std::string badDefault = bytes;
    // Price is the third definition, hence two are skipped: 127 + 1536 + 196 = 1859.
    const std::size_t priceDefault = 127 + 2 * 768 + 196;
    // A length byte of 3 and the text "1 +", which is no number. The literal is split because
    // "\x031" would be read as one hex escape, and the length 4 is passed explicitly.
    badDefault.replace(priceDefault, 4,
                       std::string("\x03"
                                   "1 +",
                                   4));
    dir.WriteFile("BAD.DAT", badDefault);
    const CommandResult damaged = Veldor("info '" + (dir / "BAD.DAT").string() + "'");
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_NE(damaged.output.find("Header information corrupt in table 'BAD.DAT'"),
              std::string::npos)
        << damaged.output;

    const CommandResult missing = Veldor("info '" + (dir / "NOPE").string() + "'");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.output.find("Invalid path or file name"), std::string::npos)
        << missing.output;
    // A wrong call ends with 2, unlike a table that cannot be read, which ends with 1.
    EXPECT_EQ(Veldor("frobnicate").exitCode, 2);
    EXPECT_EQ(Veldor("info").exitCode, 2);
    const CommandResult help = Veldor("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("dump [--json] [--filter EXPR] [--index NAME] TABLE"), std::string::npos);
    EXPECT_NE(help.output.find("count [--json] [--filter EXPR] TABLE"), std::string::npos);
}

// A table with a memo and a binary BLOB field; record 2's memo chain is
// made to loop back on itself.
class VeldorBlobTool : public ::testing::Test {
protected:
    // Writes the BLOB file alongside the table, in an order the tests depend on: they expect exact
    // block offsets, so adding or moving a value here shifts the numbers below.
    void SetUp() override {
        std::vector<TFieldDefinition> fields = {MakeField("Name", fldString, 8),
                                                MakeField("Notes", fldBlob, 0, fsbMemo),
                                                MakeField("Data", fldBlob, 0, fsbBinary)};
        LayOutFields(fields);
        TDataFile file(&table);
        file.SetFileName((dir / "DOCS.DAT").string());
        TDataFileCreateParams params;
        params.fields = fields;
        file.CreateDataFile(params);
        TBlobFile blobs(&table);
        blobs.SetFileName((dir / "DOCS.BLB").string());
        blobs.CreateFile();
        // The explicit length is needed because the binary value starts with a zero byte, which
        // would end a plain C string at once.
        AddRecord(file, blobs, "first", "Line one\nCaf\xE9", std::string("\x00\x01\xFF", 3));
        AddRecord(file, blobs, "second", std::string(1000, 'm'), "");
        // Removed values leave blocks on the free chain.
        TBlobBuffer gone(blobs, nullptr, 3, Put(blobs, std::string(600, 'g'), 9), 9);
        // The 600 bytes took two blocks, 3072 and 3584, after those of the records. Removing the
        // value puts both on the free chain, which then starts at 3584.
        gone.Remove();
        blobs.FlushBlockBuffers();
        blobs.WriteHeader(true);
        file.FlushRecordBuffers();
        file.WriteFields();
        file.WriteHeader(true);
    }

    // Stores a value as a new chain and returns its first block. The size is set before the copy,
    // as GetBuffer must have room for it, and the first block is asked for after Write, once the
    // chain exists.
    static std::int32_t Put(TBlobFile& blobs, const std::string& value, std::int32_t signature) {
        TBlobBuffer buffer(blobs, nullptr, 1, 0, 0);
        buffer.SetSignature(signature);
        buffer.SetSize(static_cast<std::int32_t>(value.size()));
        std::memcpy(buffer.GetBuffer(), value.data(), value.size());
        buffer.Write();
        return buffer.GetFirstBlock();
    }

    static void SetSlot(std::uint8_t* record, std::size_t offset, std::int32_t first,
                        std::int32_t signature) {
        record[offset] = 1;
        le::PutI32(record, offset + 1, first);
        le::PutI32(record, offset + 5, signature);
    }

    // Both BLOBs of a record share one signature, which is stored in the slot and with the value.
    // Empty data gets block 0 but keeps its flag at 1, so it reads as an empty value and not as
    // NULL.
    void AddRecord(TDataFile& file, TBlobFile& blobs, const char* name, const std::string& notes,
                   const std::string& data) {
        TRecord* record = nullptr;
        file.GetRecord(nullptr, file.GetHeader().GetNextRecord(), false, false, 1, record);
        record->Initialize(true);
        std::uint8_t* r = record->GetRecordBufferPtr();
        r[9] = 1;
        std::memcpy(r + 10, name, std::strlen(name));
        // Slots: Name at 9 (10 bytes), Notes at 19 and Data at 28 (9 bytes each).
        const std::int32_t signature = file.GetNextFreeBlobSignature();
        SetSlot(r, 19, Put(blobs, notes, signature), signature);
        SetSlot(r, 28, data.empty() ? 0 : Put(blobs, data, signature), signature);
        record->SetModified(true);
        file.PutRecord(record);
    }

    CommandResult Veldor(const std::string& arguments) {
        return RunCommand("'" + BuildBinDir() + "/veldor' " + arguments, "", 30);
    }

    TSupportFunctionsScope support;
    TempDir dir;
    FakeTable table;
};

TEST_F(VeldorBlobTool, DumpShowsMemosAsTextAndBinaryAsBase64) {
    const CommandResult json = Veldor(
        "dump --json '" + (dir / "DOCS").string() +
        "' | /usr/bin/python3 -c 'import json,sys; [print(json.loads(l)) for l in sys.stdin]'");
    ASSERT_EQ(json.exitCode, 0) << json.output;
    // The bytes 00 01 FF are "AAH/" in Base64. The empty value is '' here, not None.
    EXPECT_EQ(json.output, "{'#': 1, 'Name': 'first', 'Notes': 'Line one\\nCaf\xC3\xA9', "
                           "'Data': 'AAH/'}\n"
                           "{'#': 2, 'Name': 'second', 'Notes': '" +
                               std::string(1000, 'm') + "', 'Data': ''}\n");
    const CommandResult text = Veldor("dump '" + (dir / "DOCS").string() + "'");
    ASSERT_EQ(text.exitCode, 0) << text.output;
    // Text output writes the memo's line break as a backslash and n, so a record stays on one
    // line.
    EXPECT_EQ(text.output.substr(0, text.output.find('\n')),
              "1\tfirst\tLine one\\nCaf\xC3\xA9\tAAH/");
}

TEST_F(VeldorBlobTool, BlobsListsChainsAndTheFreeChain) {
    const CommandResult text = Veldor("blobs '" + (dir / "DOCS").string() + "'");
    ASSERT_EQ(text.exitCode, 0) << text.output;
    // The file is 4096 = 8 x 512 bytes: the header and seven blocks. A block holds up to 494 bytes
    // of a value, so 1000 splits into 494 + 494 + 12. Record 2's empty Data has no chain and is
    // not listed.
    EXPECT_EQ(text.output,
              "blockSize: 512\nfileSize: 4096\n"
              "record 1 Notes: signature 1, length 13, blocks 512(13)\n"
              "record 1 Data: signature 1, length 3, blocks 1024(3)\n"
              "record 2 Notes: signature 2, length 1000, blocks 1536(494) 2048(494) 2560(12)\n"
              "free: blocks 3584(0) 3072(0)\n");
    const CommandResult json = Veldor(
        "blobs --json '" + (dir / "DOCS").string() +
        "' | /usr/bin/python3 -c 'import json,sys; d=json.load(sys.stdin); "
        "print([b[\"offset\"] for b in d[\"values\"][2][\"blocks\"]], d[\"free\"])'");
    ASSERT_EQ(json.exitCode, 0) << json.output;
    EXPECT_EQ(json.output, "[1536, 2048, 2560] {'blocks': [{'offset': 3584, 'length': 0}, "
                           "{'offset': 3072, 'length': 0}], 'damage': None}\n");
}

TEST_F(VeldorBlobTool, DamagedChainsAreReportedWithoutHanging) {
    // Bytes 4 to 7 of a block hold the offset of the next one. The patches below turn both chains
    // into loops, which blobs must report with status 0, naming the block where it turned back.
    std::string bytes = ReadFile(dir / "DOCS.BLB");
    // Record 2's third block points back to its first; the free chain loops.
    le::PutI32(reinterpret_cast<std::uint8_t*>(bytes.data()), 2560 + 4, 1536);
    le::PutI32(reinterpret_cast<std::uint8_t*>(bytes.data()), 3072 + 4, 3584);
    dir.WriteFile("DOCS.BLB", bytes);
    const CommandResult text = Veldor("blobs '" + (dir / "DOCS").string() + "'");
    ASSERT_EQ(text.exitCode, 0) << text.output;
    EXPECT_NE(text.output.find("record 2 Notes: signature 2, length 1000, blocks 1536(494) "
                               "2048(494) 2560(12); damaged: pointer back to block 1536 after "
                               "block 2560\n"),
              std::string::npos)
        << text.output;
    EXPECT_NE(text.output.find("free: blocks 3584(0) 3072(0); damaged: pointer back to block "
                               "3584 after block 3072\n"),
              std::string::npos)
        << text.output;
    // Length 1000 is read before the loop is reached: dump still shows it.
    le::PutI32(reinterpret_cast<std::uint8_t*>(bytes.data()), 2048 + 4, 1536);
    dir.WriteFile("DOCS.BLB", bytes);
    // Now the second block leads back to the first after 494 + 494 = 988 bytes, 12 short of 1000.
    // The memo prints as an error in its column, and dump still ends with 0.
    const CommandResult dump = Veldor("dump '" + (dir / "DOCS").string() + "'");
    ASSERT_EQ(dump.exitCode, 0) << dump.output;
    EXPECT_NE(dump.output.find("2\tsecond\t<VELDOR Engine Error # 8963"), std::string::npos)
        << dump.output;
}

}  // namespace

// ---- Index files ---------------------------------------------------------

namespace {

// Adds PARTS.IDX to the table of the base fixture. The index holds 400 keys although the table has
// two records, which is enough to give the tree more than one level.
class VeldorIndexTool : public VeldorTool {
protected:
    void SetUp() override {
        VeldorTool::SetUp();
        // Fields and encryption must match the PARTS table: the tool compares key sizes with the
        // fields, and the index file is scrambled too.
        FakeIndexTable owner({MakeField("ID", fldInteger, 0, fsbAutoInc),
                              MakeField("Name", fldString, 12), MakeField("Price", fldBCD, 0, 0, 2),
                              MakeField("Born", fldDate), MakeField("Active", fldBoolean)});
        owner.encrypted = true;
        TIndexFile file(&owner);
        file.SetFileName((dir / "PARTS.IDX").string());
        file.CreateFile();
        file.AddPrimaryIndex(MakeIndex({"", {1}}));
        file.AddSecondaryIndex(MakeIndex({"ByName", {2}, false, false, true, icFull}));
        // Built from the stored definition, so the index has to be added first. ByName gets no
        // keys and keeps root 0.
        const TIndexKeys primary(file.GetIndexDefinition(0), 0, owner.KeyFields(file.GetIndexDefinition(0)), 0, 0);
        TIndexKeysCursor cursor(primary);
        for (std::int32_t id = 1; id <= 400; ++id) {
            Bytes key(5, 1);
            // Flipping makes byte order follow number order, as the keys are compared as bytes:
            // after the flag byte 01, ID 1 becomes 80 00 00 01.
            FlipIntegerBits(id, key.data() + 1);
            AddIndexKey(file, cursor, key.data(), id);
        }
        file.FlushPageBuffers();
        file.WriteHeader(true);
        file.CloseFile();
    }

    // The plain bytes of the scrambled index file, and back.
    Bytes PlainIndex() {
        // Pages are scrambled one by one, so both this loop and the one in WriteIndex must step by
        // whole pages.
        Bytes bytes = FileBytes(dir / "PARTS.IDX");
        for (std::size_t at = 0; at < bytes.size(); at += kIndexPageSize)
            DecryptBuffer(bytes.data() + at, kIndexPageSize, GetScrambleSettings().data);
        return bytes;
    }

    // Takes its own copy, because the bytes are scrambled in place.
    void WriteIndex(Bytes bytes) {
        for (std::size_t at = 0; at < bytes.size(); at += kIndexPageSize)
            EncryptBuffer(bytes.data() + at, kIndexPageSize, GetScrambleSettings().data);
        WriteBytes(dir / "PARTS.IDX", bytes);
    }

    std::string Table() const { return "'" + (dir / "PARTS").string() + "'"; }
};

}  // namespace

TEST_F(VeldorIndexTool, InfoShowsTheIndexHeaderAndEverySlot) {
    const CommandResult json = Veldor(
        "info --json " + Table() +
        " | /usr/bin/python3 -c 'import json,sys; i=json.load(sys.stdin)[\"indexFile\"]; s=i[\"slots\"]; "
        "print(i[\"secondaryIndexCount\"], i[\"fileSize\"], [(x[\"slot\"], x[\"name\"], x[\"keySize\"], "
        "x[\"unique\"], x[\"compression\"], [f[\"number\"] for f in x[\"fields\"]], x[\"root\"] > 0) for x in s])'");
    ASSERT_EQ(json.exitCode, 0) << json.output;
    // The size is four pages of 4096: the header, two leaves and the root. ByName has no root yet.
    // Slot 31 is listed as well, though the count of secondary indexes is 1.
    EXPECT_EQ(json.output,
              "1 16384 [(0, '', 5, True, 'none', [1], True), (1, 'ByName', 18, False, 'full', [2], "
              "False), (31, 'Sys Deleted', 5, False, 'none', [], False)]\n");
    const CommandResult text = Veldor("info " + Table());
    ASSERT_EQ(text.exitCode, 0) << text.output;
    EXPECT_NE(text.output.find("ByName"), std::string::npos) << text.output;
}

TEST_F(VeldorIndexTool, PagesPrintsTheTreeLevelByLevel) {
    const CommandResult json = Veldor(
        "pages --json " + Table() + " --index primary" +
        " | /usr/bin/python3 -c 'import json,sys; p=json.load(sys.stdin)[\"indexes\"][0][\"pages\"]; "
        "print(p[0][\"type\"], p[0][\"count\"], [e[\"lowerCount\"] for e in p[0][\"entries\"]], "
        "[(x[\"level\"], x[\"type\"], x[\"count\"], x[\"left\"], x[\"right\"]) for x in p[1:]], "
        "p[1][\"entries\"][0])'");
    ASSERT_EQ(json.exitCode, 0) << json.output;
    // The 400 keys lie in two leaves of 186 and 214, and the root's lowerCount values must agree
    // with them. The leaves, at 4096 and 8192, point at each other; 0 means no neighbour.
    EXPECT_EQ(json.output,
              "root 2 [186, 214] [(1, 'leaf', 186, 0, 8192), (1, 'leaf', 214, 4096, 0)] "
              "{'key': '0180000001', 'record': 1}\n");
    const CommandResult text = Veldor("pages " + Table());
    ASSERT_EQ(text.exitCode, 0) << text.output;
    // Without --index the empty ByName is printed too, with root 0.
    EXPECT_NE(text.output.find("index Primary (slot 0) root 12288"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("index ByName (slot 1) root 0"), std::string::npos);
    const CommandResult unknown = Veldor("pages " + Table() + " --index Nope");
    EXPECT_EQ(unknown.exitCode, 1);
}

TEST_F(VeldorIndexTool, DamagedIndexFilesAreRefusedWithTheEnginesError) {
    const Bytes good = PlainIndex();
    const std::string before = ReadFile(dir / "PARTS.IDX");
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        const char* command;
        const char* error;
    };
    // The offsets refer to the plain bytes. A root entry follows a 13-byte page header and has a
    // 5-byte key before its page offset; 16384 is the file size, so the first offset past the end.
    // Index definitions start at 14 and take 120 bytes each, so 14 + 120 + 31 is ByName's key
    // size, changed from 18 to 17. Page damage is met by pages with 8965, header damage by info
    // with 8961.
    const Case cases[] = {
        {"leaf linked to itself", [](Bytes& b) { le::PutI32(b.data(), 4096 + 7, 4096); }, "pages",
         "Error # 8965"},
        {"root entry pointing past the file", [](Bytes& b) { le::PutI32(b.data(), 12288 + 13 + 5, 16384); },
         "pages", "Error # 8965"},
        {"leaf count past capacity", [](Bytes& b) { le::PutI16(b.data(), 8192 + 1, 400); }, "pages",
         "Error # 8965"},
        {"key size not the fields'", [](Bytes& b) { b[14 + 120 + 31] = 17; }, "info", "Error # 8961"},
        {"32 secondary indexes", [](Bytes& b) { b[13] = 32; }, "info", "Error # 8961"},
    };
    for (const Case& c : cases) {
        Bytes bytes = good;
        c.damage(bytes);
        WriteIndex(bytes);
        // Taken after the damage is written, so the last check compares the file with exactly what
        // the tool was given.
        const std::string written = ReadFile(dir / "PARTS.IDX");
        const CommandResult run = Veldor(std::string(c.command) + " " + Table());
        EXPECT_EQ(run.exitCode, 1) << c.what << ": " << run.output;
        EXPECT_NE(run.output.find(c.error), std::string::npos) << c.what << ": " << run.output;
        EXPECT_EQ(ReadFile(dir / "PARTS.IDX"), written) << c.what << ": the tool only reads";
    }
    EXPECT_EQ(before.size(), good.size());
}
