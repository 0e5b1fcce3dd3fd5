// Upgrading a table written by file version 0, built byte by byte here:
// ID (auto-increment), Name string(5), Notes memo; two records, one BLOB.
#include "tests/cursor/record_changes_fixture.h"

#include "engine/storage/data_session.h"
#include "engine/storage/engine_state.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/index_header.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

namespace veldor::test {
namespace {

using engine::TDataCursor;
namespace ec = engine::ec;

using Bytes = std::vector<std::uint8_t>;

// Low byte first, so 512 becomes 00 02. The caller must have sized the buffer: at and at + 1 are
// written without a bounds check.
void Put16(Bytes& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Writes the four bytes lowest first, shifting by 0, 8, 16 and 24 bits: 512 becomes 00 02 00 00.
void Put32(Bytes& bytes, std::size_t at, std::int32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A 265-byte definition: number 0, name 2, type 84, subtype 85, size 86, offset 88.
Bytes OldDefinition(std::uint16_t number, const std::string& name, std::uint8_t type,
                    std::uint8_t subtype, std::uint8_t size, std::uint16_t offset) {
    // Starts from zeros, so the bytes a caller does not describe read as 0.
    Bytes definition(265, 0);
    Put16(definition, 0, number);
    // The name is a length byte at 2 and its characters from 3. It has to end before byte 84, or
    // the type written below would overwrite its tail.
    definition[2] = static_cast<std::uint8_t>(name.size());
    std::copy(name.begin(), name.end(), definition.begin() + 3);
    definition[84] = type;
    definition[85] = subtype;
    definition[86] = size;
    Put16(definition, 88, offset);
    return definition;
}

// Old record (21 bytes): header 9, Name at 9 (flag, 6 bytes), Notes at 16 (flag, reference).
Bytes OldRecord(std::int32_t id, const std::string& name, std::int32_t reference) {
    // The id goes in twice, at 1 and at 5. The definition of ID uses offset 5, so the copy at 5 is
    // the field's value. Byte 0 stays 0.
    Bytes record(21, 0);
    Put32(record, 1, id);
    Put32(record, 5, id);
    // The flag marks Name as holding a value. The zero fill ends a short name: "Ann" takes bytes
    // 10 to 12, and 13 to 15 stay 0.
    record[9] = 1;
    std::copy(name.begin(), name.end(), record.begin() + 10);
    // A reference of 0 leaves the flag 0 as well, so the record has no BLOB. The comma keeps both
    // writes under the one condition.
    if (reference != 0) record[16] = 1, Put32(record, 17, reference);
    return record;
}

class TableUpgradeTest : public CursorTest {
protected:
    // Writes the three files of table OLD. The offsets have to agree with OldRecord; a test passes
    // another nameOffset to get a definition that does not fit the record.
    void WriteOldTable(std::uint16_t nameOffset = 9) {
        Bytes data(127, 0);
        Put32(data, 4, 512);   // BLOB block size
        data[8] = 0;           // version 1.00
        Put32(data, 13, 3);    // next record
        Put32(data, 17, 2);    // last record ID
        // 9 bytes of header, 7 for Name and 5 for Notes make 21, the length OldRecord builds.
        Put16(data, 21, 21);   // record size
        Put16(data, 23, 3);    // fields
        Put16(data, 25, 1);    // BLOB fields
        // Definitions follow the header in field order and the records follow them directly, so
        // the file is 127 + 3 * 265 + 2 * 21 = 964 bytes long.
        for (const Bytes& part : {OldDefinition(1, "ID", engine::fldInteger, engine::fsbAutoInc, 0, 5),
                                  OldDefinition(2, "Name", engine::fldString, 0, 5, nameOffset),
                                  OldDefinition(3, "Notes", engine::fldBlob, engine::fsbMemo, 0, 16),
                                  OldRecord(1, "Ann", 512), OldRecord(2, "Bo", 0)})
            data.insert(data.end(), part.begin(), part.end());
        Save(".DAT", data);

        // Two blocks of 512 bytes: the file header, then the one BLOB. Its byte position, 512, is
        // the reference stored in Ann's record.
        Bytes blobs(1024, 0);
        Put32(blobs, 13, 1024);  // file size; version 0 at 8
        Put16(blobs, 512 + 8, 5);  // data length
        Put32(blobs, 512 + 14, 5);  // BLOB length; no signature
        const std::string hello = "hello";
        std::copy(hello.begin(), hello.end(), blobs.begin() + 512 + 18);
        Save(".BLB", blobs);

        engine::TIndexHeader index;
        // Cleared first, so whatever the setters below leave alone is 0 in the file.
        std::fill_n(index.Bytes(), engine::kIndexHeaderSize, std::uint8_t{0});
        engine::TIndexDefinition primary;
        primary.SetFieldCount(1);
        // Key field 0 of the primary index is field number 1, ID.
        primary.SetField(0, 1);
        primary.SetUnique(true);
        primary.SetKeySize(5);
        index.SetSlot(engine::kPrimaryIndexSlot, primary);
        // The file ends with its header: it has no index pages although the table has two records.
        index.SetFileSize(static_cast<std::int32_t>(engine::kIndexHeaderSize));
        index.SetVersion(0);
        Save(".IDX", Bytes(index.Bytes(), index.Bytes() + engine::kIndexHeaderSize));
    }

    void Save(const char* extension, const Bytes& bytes) {
        // Opening for output empties an existing file, and the stream closes on return, so the
        // bytes are on file before a cursor opens the table.
        std::ofstream out(dir.Path() / (std::string("OLD") + extension), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // Runs an upgrade on a cursor of its own and returns what it logged. An engine error passes
    // through to the caller and the lines are lost, which is why the refusal tests wrap this in
    // EngineCode.
    std::vector<std::string> Upgrade(const std::string& table) {
        TDataCursor cursor(directory);
        cursor.SetTableName(table);
        cursor.SetExclusive(true);
        std::vector<std::string> lines;
        cursor.SetUpgradeLogCallback(&lines, [](void* context, const std::string& line) {
            auto& all = *static_cast<std::vector<std::string>*>(context);
            // Dated lines without their date.
            std::size_t at = line.find(" started at ");
            if (at == std::string::npos) at = line.find(" completed at ");
            // The search for " at " starts from the match, so an earlier one in the line cannot be
            // taken. Adding 3 keeps " at" and drops the rest: "... version 2.00 started at <date>"
            // ends in "started at".
            all.push_back(at == std::string::npos ? line : line.substr(0, line.find(" at ", at) + 3));
        });
        cursor.UpgradeTable();
        return lines;
    }
};

TEST_F(TableUpgradeTest, VersionZeroTableBecomesCurrentAndKeepsRecordsAndBlobs) {
    WriteOldTable();
    // Comparing the whole list fixes the order too: the repair runs inside the upgrade, after the
    // files are converted and before the closing line.
    EXPECT_EQ(Upgrade("OLD"), (std::vector<std::string>{
                                  "Upgrade of table OLD.DAT to version 2.00 started at",
                                  "Field definitions of OLD.DAT upgraded to latest table version 2.00",
                                  "2 records of OLD.DAT upgraded to latest table version 2.00",
                                  "Index header of OLD.DAT upgraded to latest table version 2.00",
                                  "Index definitions of OLD.DAT upgraded to latest table version 2.00",
                                  "BLOB header of OLD.DAT upgraded to latest table version 2.00",
                                  "Repair of table OLD.DAT started at",
                                  "Repair of table OLD.DAT completed at",
                                  "Upgrade of table OLD.DAT to version 2.00 completed at"}));
    const std::string data = ReadFile(dir.Path() / "OLD.DAT");
    // Each definition grows from 265 to 768 bytes and each record from 21 to 25, which gives 127 +
    // 2304 + 50 = 2481.
    ASSERT_EQ(data.size(), 127u + 3 * 768 + 2 * 25);
    EXPECT_EQ(data[8], 4);                           // version
    EXPECT_EQ(static_cast<std::uint8_t>(data[21]), 25);  // record size 21 + 4
    EXPECT_EQ(static_cast<std::uint8_t>(data[112]), 2);  // last BLOB signature
    const std::size_t notes = 127 + 2 * 768;
    // The offset now sits at byte 90 of a definition, not 88. Its value is still 16, because the
    // record grows only behind the Notes reference.
    EXPECT_EQ(static_cast<std::uint8_t>(data[notes + 90]), 16);  // Notes offset
    const std::size_t first = 127 + 3 * 768;
    // Flag 1, reference 512, then the new signature 1. The explicit length is needed because the
    // literal contains zero bytes.
    EXPECT_EQ(data.substr(first + 16, 9), std::string("\x01\x00\x02\x00\x00\x01\x00\x00\x00", 9));
    // Bo has no BLOB, yet his record gets the next signature, 2, which is also the last one in the
    // header.
    EXPECT_EQ(data.substr(first + 25 + 21, 4), std::string("\x02\x00\x00\x00", 4));

    auto cursor = OpenCursor("OLD");
    EXPECT_EQ(cursor->GetRecordCount(), 2);
    std::vector<std::uint8_t> record(cursor->GetRecordSize());
    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
    char name[8] = {};
    bool blank = true;
    cursor->GetField(2, record.data(), blank, name);
    EXPECT_EQ(std::string(name), "Ann");
    // The BLOB is opened for reading before GetBlob and released by FreeAllBlobs below.
    ASSERT_EQ(cursor->OpenBlob(3, record.data(), false, engine::bomRead), 0);
    std::string value(5, '\0');
    std::int32_t read = 0;
    EXPECT_EQ(cursor->GetBlob(3, record.data(), false, read, 5, value.data(), 0), 0);
    EXPECT_EQ(value, "hello");
    cursor->FreeAllBlobs();
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "OLD.DBK"));
}

TEST_F(TableUpgradeTest, CurrentTableOnlyLogsThatItIsCurrent) {
    Create("NEW", AllTypesTable());
    EXPECT_EQ(Upgrade("NEW"), (std::vector<std::string>{
                                  "NEW.DAT is already at the highest table version of 2.00, upgrade aborted"}));
}

TEST_F(TableUpgradeTest, OldFieldOutsideTheOldRecordIsRefusedBeforeAnythingIsWritten) {
    WriteOldTable(20);  // Name's 7 bytes would end past the 21-byte record
    // A copy taken before the attempt, since the error code alone would not show a partly
    // converted file.
    const std::string before = ReadFile(dir.Path() / "OLD.DAT");
    EXPECT_EQ(EngineCode([&] { Upgrade("OLD"); }), ec::kHeaderCorrupt);
    EXPECT_EQ(ReadFile(dir.Path() / "OLD.DAT"), before);
}

// A table open elsewhere is refused, before anything is read, with the
// error a repair meets: another cursor or session of this process, or
// another process.
TEST_F(TableUpgradeTest, TableOpenElsewhereIsRefusedAsARepairWouldBe) {
    Create("NEW", AllTypesTable());
    // Only verifies, so it can run repeatedly without changing the table. Its cursor goes out of
    // scope with each call and does not hold the table against the upgrade that follows.
    const auto repair = [&] {
        TDataCursor cursor(directory);
        cursor.SetTableName("NEW");
        cursor.SetExclusive(true);
        cursor.RepairTable(true, false);
    };
    {
        auto held = OpenCursor("NEW");
        const std::uint16_t refused = EngineCode(repair);
        // Without this check two calls that both succeed would compare equal, 0 with 0, and the
        // test would pass without a refusal.
        ASSERT_NE(refused, 0);
        EXPECT_EQ(EngineCode([&] { Upgrade("NEW"); }), refused);
    }
    {
        engine::TDataSession* other = nullptr;
        engine::StartDataSession(other);
        engine::TDataDirectory* otherDirectory = other->OpenDataDirectory("d", dir.Path().string());
        engine::TDataTable* held = nullptr;
        ASSERT_EQ(otherDirectory->OpenDataTable("NEW", held, {}), 0);
        const std::uint16_t refused = EngineCode(repair);
        EXPECT_NE(refused, 0);
        EXPECT_EQ(EngineCode([&] { Upgrade("NEW"); }), refused);
        // Closed here so that this session no longer holds the table when the peer process takes
        // its turn.
        EXPECT_EQ(otherDirectory->CloseDataTable(held, false), 0);
        engine::CloseDataSession(other);
    }
    {
        ChildProcess peer{{VELDOR_TABLE_PEER}};
        ASSERT_EQ(peer.Ask("open " + dir.Path().string() + " NEW 0 0"), "ok");
        const std::uint16_t refused = EngineCode(repair);
        ASSERT_NE(refused, 0);
        EXPECT_EQ(EngineCode([&] { Upgrade("NEW"); }), refused);
        EXPECT_EQ(peer.Ask("close"), "ok");
    }
    // With every holder gone the same call succeeds, and logs the single line of a current table.
    EXPECT_EQ(Upgrade("NEW").size(), 1u);
}

// Another process cannot open the table at any step of an upgrade, the
// repair included, until it has completed.
TEST_F(TableUpgradeTest, AnotherProcessIsKeptOutUntilTheUpgradeCompletes) {
    WriteOldTable();
    ChildProcess peer{{VELDOR_TABLE_PEER}};
    const std::string open = "open " + dir.Path().string() + " OLD 0 0";
    std::vector<std::string> answers;
    TDataCursor cursor(directory);
    cursor.SetTableName("OLD");
    cursor.SetExclusive(true);
    cursor.SetUpgradeLogCallback(nullptr, [&](void*, const std::string& line) {
        // Skips only a line that both starts with "Upgrade" and has "completed at", the last one.
        // "Repair of table OLD.DAT completed at" is still probed, as the upgrade is not over then.
        if (line.find("completed at") == std::string::npos || line.find("Upgrade") != 0)
            answers.push_back(peer.Ask(open));
    });
    cursor.UpgradeTable();
    // Guards against an empty loop below: the full log has nine lines, eight of which are probed.
    ASSERT_GE(answers.size(), 7u);
    for (const std::string& answer : answers)
        EXPECT_EQ(answer, "error " + std::to_string(ec::kAccessDenied));
    // The upgrading cursor is still alive here, so the table is released by the end of
    // UpgradeTable and not by the cursor's destructor.
    EXPECT_EQ(peer.Ask(open), "ok");
    EXPECT_EQ(peer.Ask("close"), "ok");
}

}  // namespace
}  // namespace veldor::test
