// `veldor info`, `veldor dump` and `veldor pages` on tables the test
// creates, and on files that are not tables or are damaged.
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
#include "tests/support/odbc_config.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

using namespace veldor::engine;
using namespace veldor::test;

namespace {

class VeldorTool : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<TFieldDefinition> fields = {
            MakeField("ID", fldInteger, 0, fsbAutoInc), MakeField("Name", fldString, 12),
            MakeField("Price", fldBCD, 0, 0, 2), MakeField("Born", fldDate),
            MakeField("Active", fldBoolean)};
        fields[2].SetDefault("1.25");
        fields[2].SetMinimum("0");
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
        file.FlushRecordBuffers();
        file.WriteFields();
        file.WriteHeader(true);
        file.CloseFile();
    }

    static void AddRecord(TDataFile& file, const char* name, double price, bool withDate) {
        TRecord* record = nullptr;
        file.GetRecord(nullptr, file.GetHeader().GetNextRecord(), false, false, 1, record);
        record->Initialize(true);
        std::uint8_t* r = record->GetRecordBufferPtr();
        r[9] = 1;
        std::memcpy(r + 10, name, std::strlen(name));
        // Slots: Name at 9 (14 bytes), Price at 23, Born at 32, Active at 37.
        r[23] = 1;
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
        return RunCommand("'" + BuildBinDir() + "/veldor' " + arguments, "", 30);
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
    EXPECT_EQ(text.output.find("hunter2"), std::string::npos);

    const CommandResult json = Veldor(
        "info --json '" + (dir / "PARTS.DAT").string() +
        "' | /usr/bin/python3 -c 'import json,sys; d=json.load(sys.stdin); "
        "print(d[\"recordSize\"], d[\"fields\"][2][\"name\"], d[\"fields\"][2][\"decimals\"])'");
    EXPECT_EQ(json.exitCode, 0) << json.output;
    EXPECT_EQ(json.output, "40 Price 2\n");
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

TEST_F(VeldorTool, RefusesFilesThatAreNotTablesWithAMessage) {
    const std::string bytes = ReadFile(dir / "PARTS.DAT");
    struct Case {
        const char* name;
        std::string content;
        const char* message;
    };
    std::string random(5000, '\0');
    for (std::size_t i = 0; i < random.size(); ++i)
        random[i] = static_cast<char>((i * 2654435761u) >> 13);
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
    const std::size_t priceDefault = 127 + 2 * 768 + 196;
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
    EXPECT_EQ(Veldor("frobnicate").exitCode, 2);
    EXPECT_EQ(Veldor("info").exitCode, 2);
    const CommandResult help = Veldor("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("dump [--json] TABLE"), std::string::npos);
}

}  // namespace

// ---- Index files ---------------------------------------------------------

namespace {

class VeldorIndexTool : public VeldorTool {
protected:
    void SetUp() override {
        VeldorTool::SetUp();
        FakeIndexTable owner({MakeField("ID", fldInteger, 0, fsbAutoInc),
                              MakeField("Name", fldString, 12), MakeField("Price", fldBCD, 0, 0, 2),
                              MakeField("Born", fldDate), MakeField("Active", fldBoolean)});
        owner.encrypted = true;
        TIndexFile file(&owner);
        file.SetFileName((dir / "PARTS.IDX").string());
        file.CreateFile();
        file.AddPrimaryIndex(MakeIndex({"", {1}}));
        file.AddSecondaryIndex(MakeIndex({"ByName", {2}, false, false, true, icFull}));
        const TIndexKeys primary(file.GetIndexDefinition(0), 0, owner.KeyFields(file.GetIndexDefinition(0)), 0, 0);
        TIndexKeysCursor cursor(primary);
        for (std::int32_t id = 1; id <= 400; ++id) {
            Bytes key(5, 1);
            FlipIntegerBits(id, key.data() + 1);
            AddIndexKey(file, cursor, key.data(), id);
        }
        file.FlushPageBuffers();
        file.WriteHeader(true);
        file.CloseFile();
    }

    // The plain bytes of the scrambled index file, and back.
    Bytes PlainIndex() {
        Bytes bytes = FileBytes(dir / "PARTS.IDX");
        for (std::size_t at = 0; at < bytes.size(); at += kIndexPageSize)
            DecryptBuffer(bytes.data() + at, kIndexPageSize, GetScrambleSettings().data);
        return bytes;
    }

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
    EXPECT_EQ(json.output,
              "root 2 [186, 214] [(1, 'leaf', 186, 0, 8192), (1, 'leaf', 214, 4096, 0)] "
              "{'key': '0180000001', 'record': 1}\n");
    const CommandResult text = Veldor("pages " + Table());
    ASSERT_EQ(text.exitCode, 0) << text.output;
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
        const std::string written = ReadFile(dir / "PARTS.IDX");
        const CommandResult run = Veldor(std::string(c.command) + " " + Table());
        EXPECT_EQ(run.exitCode, 1) << c.what << ": " << run.output;
        EXPECT_NE(run.output.find(c.error), std::string::npos) << c.what << ": " << run.output;
        EXPECT_EQ(ReadFile(dir / "PARTS.IDX"), written) << c.what << ": the tool only reads";
    }
    EXPECT_EQ(before.size(), good.size());
}
