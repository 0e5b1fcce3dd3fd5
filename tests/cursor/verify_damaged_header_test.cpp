// A verification of a table whose header its check refuses: it must not read
// records or index pages through definitions that do not hold (a field slot
// past the record, more indexes than the file has slots). A repair then
// mends the header and leaves every record.
#include "tests/cursor/record_changes_fixture.h"

#include "engine/storage/data_header.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/index_header.h"
#include "engine/storage/little_endian.h"

#include <gtest/gtest.h>

#include <climits>

namespace veldor::test {
namespace {

using engine::TDataCursor;

// Damages the files of a closed table and runs the check on them. The helpers open cursors of
// their own, so a test must let its own cursor go out of scope before it calls Patch or Run.
class VerifyDamagedHeaderTest : public RecordChangeTest {
protected:
    // The log of a verification or repair; an engine error ends it early.
    std::vector<std::string> Run(bool verifyOnly, std::uint16_t& error) {
        TDataCursor cursor(directory);
        cursor.SetTableName("PEOPLE");
        cursor.SetExclusive(true);
        std::vector<std::string> lines;
        cursor.SetRepairLogCallback(&lines, [](void* context, const std::string& line) {
            static_cast<std::vector<std::string>*>(context)->push_back(line);
        });
        // EngineCode turns a thrown engine error into its code, 0 when there is none, so the lines
        // logged before the error are still returned.
        error = EngineCode([&] { cursor.RepairTable(verifyOnly, false); });
        return lines;
    }

    void Patch(const char* extension, std::int64_t offset, const std::vector<std::uint8_t>& bytes) {
        // Opened for both reading and writing, because output alone would empty the file. Only the
        // given bytes are replaced.
        std::fstream file(FilePath(extension), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(offset);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    // Reads through the ByName index, so a correct list shows that index and records agree after a
    // repair.
    std::vector<std::string> Names() {
        auto cursor = Open();
        std::vector<std::string> names;
        std::vector<std::uint8_t> record(cursor->GetRecordSize());
        cursor->SetIndexName("ByName");
        cursor->SetToBegin();
        // A nonzero result, such as the end of the table, ends the loop.
        while (cursor->GetNextRecord(record.data()) == 0) {
            char name[16] = {};
            bool blank = true;
            cursor->GetField(kName, record.data(), blank, name);
            names.emplace_back(name);
        }
        return names;
    }
};

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

TEST_F(VerifyDamagedHeaderTest, FieldPastTheRecordStopsTheVerification) {
    // Kept outside the block, which closes the cursor before the file is patched.
    std::uint16_t recordSize = 0;
    {
        auto cursor = Open();
        for (const char* name : {"Ann", "Bob"}) Append(*cursor, name, 1, std::string(600, 'n'));
        recordSize = cursor->GetRecordSize();
    }
    // Notes (field 4) placed at the record's end: its slot lies past it.
    const std::int64_t notes = static_cast<std::int64_t>(engine::kDataHeaderSize) +
                               3 * static_cast<std::int64_t>(engine::kFieldDefinitionSize);
    std::vector<std::uint8_t> offset(2);
    // The last byte of a record is at recordSize - 1, so a field that starts at recordSize lies
    // wholly outside.
    engine::le::PutU16(offset.data(), 0, recordSize);
    Patch(".DAT", notes + static_cast<std::int64_t>(engine::fdo::kOffset), offset);
    // Taken after the damage: a verification must leave even the wrong bytes as they are.
    const std::string damaged = Files();

    std::uint16_t error = 0;
    const std::vector<std::string> lines = Run(true, error);
    EXPECT_EQ(error, engine::ec::kHeaderCorrupt);
    EXPECT_TRUE(Contains(lines, "Invalid field offset for field Notes in table header, error not fixed"));
    EXPECT_EQ(Files(), damaged);

    Run(false, error);
    EXPECT_EQ(error, 0);
    // Two lines are the log of a run that reports no problem, so the repair has mended the offset.
    EXPECT_EQ(Run(true, error).size(), 2u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Ann", "Bob"}));
}

TEST_F(VerifyDamagedHeaderTest, IndexCountPastTheSlotsIsLoggedNotWalked) {
    {
        auto cursor = Open();
        for (const char* name : {"Ann", "Bob", "Cid"}) Append(*cursor, name, 1);
    }
    // The count is a single byte, and 255 is the largest it can hold. Each round starts from the
    // table the previous round repaired, so no copy has to be restored.
    for (const std::uint8_t count : {std::uint8_t{31}, std::uint8_t{40}, std::uint8_t{255}}) {
        Patch(".IDX", engine::iho::kIndexCount, {count});
        std::uint16_t error = 0;
        const std::vector<std::string> lines = Run(true, error);
        // Stopping with a header error and running to the end are both accepted. What matters is
        // that the bad count is logged and no index is visited.
        EXPECT_TRUE(error == 0 || error == engine::ec::kHeaderCorrupt) << "count " << int{count};
        EXPECT_TRUE(Contains(lines, "error not fixed")) << "count " << int{count};
        // The trailing space picks out lines about a particular index, which would show that
        // definitions were walked.
        EXPECT_FALSE(Contains(lines, "Index ")) << "count " << int{count};
        Run(false, error);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(Run(true, error).size(), 2u) << "count " << int{count};
        EXPECT_EQ(Names(), (std::vector<std::string>{"Ann", "Bob", "Cid"}));
    }
}

TEST_F(VerifyDamagedHeaderTest, NextRecordBelowOneCountsNoRecords) {
    {
        auto cursor = Open();
        for (const char* name : {"Ann", "Bob"}) Append(*cursor, name, 1);
    }
    // Each value is tried on this undamaged copy, not on the result of the previous repair.
    const std::string sound = ReadFile(FilePath(".DAT"));
    // Two records mean a next record of 3, so the count is next - 1. For INT32_MIN that
    // subtraction does not fit 32 bits.
    for (const std::int32_t next : {0, -5, INT32_MIN}) {
        // The temporary stream closes at the end of the statement, before Patch opens the same
        // file.
        std::ofstream(FilePath(".DAT"), std::ios::binary | std::ios::trunc) << sound;
        std::vector<std::uint8_t> bytes(4);
        engine::le::PutI32(bytes.data(), 0, next);
        Patch(".DAT", engine::dho::kNextRecord, bytes);
        std::uint16_t error = 0;
        const std::vector<std::string> lines = Run(true, error);
        // Unlike a bad field offset, this does not stop the verification: it logs the count and
        // runs to its end.
        EXPECT_EQ(error, 0) << "next " << next;
        EXPECT_TRUE(Contains(lines, "Physical record count not correct, error not fixed")) << "next " << next;
        Run(false, error);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(Run(true, error).size(), 2u) << "next " << next;
        // Both names return although the damaged header spoke of no records, so the repair does
        // not take its count from there.
        EXPECT_EQ(Names(), (std::vector<std::string>{"Ann", "Bob"}));
    }
}

}  // namespace
}  // namespace veldor::test
