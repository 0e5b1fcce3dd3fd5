// The data file against hand-made damaged files: definitions whose layout
// bytes disagree with their type, headers that count records the file does
// not hold, headers changed under us, damaged free chains, and tables that
// only an open for repair can reach.
#include "engine/storage/data_file.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/field_types.h"
#include "engine/storage/little_endian.h"
#include "engine/storage/support_functions.h"
#include "tests/storage/fake_table.h"
#include "tests/storage/file_test_util.h"
#include "tests/storage/table_fixture.h"
#include "tests/support/temp_dir.h"

#include <functional>

#include <gtest/gtest.h>

using namespace veldor::engine;
using namespace veldor::test;

namespace {

// Fixture for tests that write a hand-made image to one path, open it and compare what comes back.
// Open hands the caller a new TDataFile on that path, so a test must write the image first. The
// three helpers below follow the ways a damaged table is met: read it as a reader would, repair
// and save it, or look at one record's values.
class DamagedDataFile : public ::testing::Test {
protected:
    std::filesystem::path Path() const { return dir.Path() / "SMALL.DAT"; }

    std::unique_ptr<TDataFile> Open(bool forRepair = false) {
        auto file = std::make_unique<TDataFile>(&table);
        file->SetFileName(Path().string());
        file->SetOpeningForRepair(forRepair);
        file->OpenFile();
        return file;
    }

    // Opens, checks the header and reads record `number`: what a reader does.
    std::uint16_t OpenCheckAndRead(std::int32_t number) {
        // EngineErrorOf turns the outcome into a code, 0 when nothing was raised. Open, header
        // check and record read share one lambda, so the code does not tell which of the three
        // steps refused the table.
        return EngineErrorOf([&] {
            auto file = Open();
            file->CheckHeader();
            TRecordHold hold(*file, number);
        });
    }

    // Returns the lines the repair reports, in order. The false argument asks for the findings to
    // be fixed rather than just listed. The saving steps follow because a test reads the file back
    // afterwards: buffered records first, then the definitions, and the header that counts them
    // last.
    std::vector<std::string> Repair(TDataFile& file) {
        std::vector<std::string> lines;
        file.RepairHeader([&](const std::string& line) { lines.push_back(line); }, false);
        file.FlushRecordBuffers();
        file.WriteFields();
        file.WriteHeader(false);
        return lines;
    }

    // Name and count of record `number`, read back through the cache.
    std::pair<std::string, std::int32_t> Record(TDataFile& file, std::int32_t number) {
        TRecordHold hold(file, number);
        const std::uint8_t* r = hold->GetRecordBufferPtr();
        // A record starts with 9 bytes of its own, and a field's slot starts with a flag byte.
        // Name's slot is at 9, so its text is at 10; Count's slot is at 21, so its number is at
        // 22. The name is read up to its zero byte.
        return {reinterpret_cast<const char*>(r + 10), le::GetI32(r, 22)};
    }

    // Members are destroyed in reverse order, so the support functions outlive the table and the
    // directory. The data files hold a pointer to table, and the tests keep them in locals that
    // end before the fixture does.
    TSupportFunctionsScope support;
    TempDir dir;
    FakeTable table;
};

// Checks the fixture bytes themselves. If this fails, the failures in the damage tests say nothing
// about the data file, because their starting image is already wrong.
TEST_F(DamagedDataFile, TheHandMadeTableIsSound) {
    WriteFixture(Path(), SmallTable(3).Bytes());
    auto file = Open();
    EXPECT_NO_THROW(file->CheckHeader());
    EXPECT_EQ(Record(*file, 3), (std::pair<std::string, std::int32_t>{"R3", 300}));
}

// Readers size and place slots by the stored storage size, the not-stored
// flag and the offset; each must agree with what type and size give.
TEST_F(DamagedDataFile, LayoutBytesThatDisagreeWithTypeAndSizeAreHeaderErrors) {
    const TableFixture sound = SmallTable(3);
    // Start of the definitions of Name and Count in the file. Within a definition the storage size
    // is at +88, the offset at +90 and the not-stored flag at +247, which gives the positions in
    // the cases below.
    const std::size_t name = sound.DefinitionAt(1), count = sound.DefinitionAt(2);
    struct Case {
        const char* what;
        std::size_t at;
        std::uint8_t value;
        const char* field;
    };
    const Case cases[] = {
        {"string storage size 0", name + 88, 0, "Name"},
        {"string storage size 200", name + 88, 200, "Name"},
        {"integer storage size 2", count + 88, 2, "Count"},
        {"integer storage size 200", count + 88, 200, "Count"},
        {"integer not stored", count + 247, 1, "Count"},
        {"integer offset 22", count + 90, 22, "Count"},
    };
    for (const Case& c : cases) {
        // Starts from a fresh copy for each case, so exactly one byte is wrong and the repair must
        // report exactly one line. One byte is enough for the two-byte offset too: Count belongs
        // at 21, and 22 changes just the low byte.
        FixtureBytes bytes = sound.Bytes();
        bytes[c.at] = c.value;
        WriteFixture(Path(), bytes);
        EXPECT_EQ(OpenCheckAndRead(1), ec::kHeaderCorrupt) << c.what;

        // The same damaged file must still open when the open is for repair, although the plain
        // attempt above ended in an error.
        auto file = Open(true);
        const std::vector<std::string> lines = Repair(*file);
        ASSERT_EQ(lines.size(), 1u) << c.what;
        EXPECT_NE(lines[0].find(std::string("for field ") + c.field + " in table header, error fixed"),
                  std::string::npos)
            << lines[0];
        file.reset();
        // Definitions and records are back to the layout's bytes (the
        // header's stamp and time differ after the repair).
        const std::string repaired = ReadFile(Path());
        const FixtureBytes expected = sound.Bytes();
        ASSERT_EQ(repaired.size(), expected.size()) << c.what;
        EXPECT_TRUE(std::equal(expected.begin() + 127, expected.end(),
                               reinterpret_cast<const std::uint8_t*>(repaired.data()) + 127))
            << c.what;
        // Reads the last record through a plain open, which shows that the repaired layout is
        // accepted without the repair flag.
        EXPECT_EQ(OpenCheckAndRead(3), 0) << c.what;
    }
}

TEST_F(DamagedDataFile, HeadersCountingOtherRecordsThanTheFileHoldsNeedRepair) {
    struct Case {
        const char* what;
        // Position and width of the damaged header number: the next record takes 4 bytes at 13,
        // the record size 2 bytes at 21.
        std::size_t at;
        std::int64_t value;
        int width;
        std::vector<std::string> lines;
    };
    const std::string count = "Physical record count not correct, error fixed";
    const std::string length = "Invalid physical record length in table header, error fixed";
    const Case cases[] = {
        // 33,000 records of 65,535 bytes would put record 32,800 past 2^31.
        {"next record 33000", 13, 33000, 4, {count}},
        {"next record 5", 13, 5, 4, {count}},
        {"next record 0", 13, 0, 4, {count}},
        {"next record -3", 13, -3, 4, {count}},
        {"record size 0", 21, 0, 2, {length}},
        {"record size 5", 21, 5, 2, {length}},
        {"record size 65535", 21, 65535, 2, {length}},
    };
    for (const Case& c : cases) {
        FixtureBytes bytes = SmallTable(3).Bytes();
        // The cast keeps the two's complement pattern of a negative value, so -3 goes into the
        // four bytes as FD FF FF FF.
        PutLe(bytes, c.at, static_cast<std::uint64_t>(c.value), c.width);
        WriteFixture(Path(), bytes);
        // Here the plain open itself must fail, with no call of CheckHeader, since these counts
        // decide where records are looked for.
        EXPECT_EQ(EngineErrorOf([&] { Open(); }), ec::kHeaderCorrupt) << c.what;

        auto file = Open(true);
        // A record size below 9 has no room for a record's own leading bytes. That holds for the
        // sizes 0 and 5, and reading a record must then raise an error until the repair has set
        // the size.
        if (file->GetRecordSize() < 9) {
            EXPECT_EQ(EngineErrorOf([&] { TRecordHold hold(*file, 1); }), ec::kHeaderCorrupt)
                << c.what << ": records wait for the repair";
        }
        EXPECT_EQ(Repair(*file), c.lines) << c.what;
        EXPECT_EQ(Record(*file, 3), (std::pair<std::string, std::int32_t>{"R3", 300}))
            << c.what << ": readable right after the repair";
        file.reset();
        // The repair corrects the header and leaves the length alone: 127 + 3 * 768 + 3 * 26 =
        // 2509 bytes. The 78 bytes of records at 26 each give 3 records, hence the next record 4
        // expected below.
        EXPECT_EQ(ReadFile(Path()).size(), 127u + 3 * 768 + 3 * 26) << c.what;
        file = Open();
        EXPECT_NO_THROW(file->CheckHeader()) << c.what;
        EXPECT_EQ(file->GetHeader().GetNextRecord(), 4) << c.what;
        EXPECT_EQ(Record(*file, 2), (std::pair<std::string, std::int32_t>{"R2", 200})) << c.what;
    }
}

// The file is opened while sound and then rewritten underneath the open object. CheckForChanges
// has to check the new header completely before it replaces the one in memory, or later reads
// would use sizes and counts that do not fit the file.
TEST_F(DamagedDataFile, AChangedHeaderIsCheckedBeforeItIsTaken) {
    const TableFixture sound = SmallTable(3);
    struct Case {
        const char* what;
        std::function<void(FixtureBytes&)> change;
        std::uint16_t code;
    };
    const Case cases[] = {
        {"a fourth record appended",
         [&](FixtureBytes& b) {
             FixtureBytes four = SmallTable(4).Bytes();
             b = four;
         },
         0},
        {"next record 33000", [](FixtureBytes& b) { PutLe(b, 13, 33000, 4); }, ec::kHeaderCorrupt},
        {"next record 0", [](FixtureBytes& b) { PutLe(b, 13, 0, 4); }, ec::kHeaderCorrupt},
        {"record size 27 with the file to match",
         [](FixtureBytes& b) {
             PutLe(b, 21, 27, 2);
             // Three records that are one byte longer need 3 more bytes. The file length then
             // agrees with the size 27, and what remains wrong is that the fields add up to 26.
             b.resize(b.size() + 3);
         },
         ec::kHeaderCorrupt},
        {"record size 5", [](FixtureBytes& b) { PutLe(b, 21, 5, 2); }, ec::kHeaderCorrupt},
        {"field count 2", [](FixtureBytes& b) { PutLe(b, 23, 2, 2); }, ec::kHeaderCorrupt},
        {"field count 60000", [](FixtureBytes& b) { PutLe(b, 23, 60000, 2); }, ec::kHeaderCorrupt},
    };
    for (const Case& c : cases) {
        WriteFixture(Path(), sound.Bytes());
        auto file = Open();
        FixtureBytes changed = sound.Bytes();
        // The change runs before the stamp is set, because the first case replaces the whole image
        // and would overwrite the stamp with its own.
        c.change(changed);
        PutLe(changed, 0, 2, 4);  // another process's stamp
        WriteFixture(Path(), changed);
        bool taken = false;
        EXPECT_EQ(EngineErrorOf([&] { taken = file->CheckForChanges(); }), c.code) << c.what;
        EXPECT_EQ(taken, c.code == 0) << c.what;
        // A refused header is not taken: the old one stays in force.
        EXPECT_EQ(file->GetHeader().GetNextRecord(), c.code == 0 ? 5 : 4) << c.what;
        EXPECT_EQ(file->GetRecordSize(), 26) << c.what;
    }
}

TEST_F(DamagedDataFile, ASeekThatCannotBeMadeRaises) {
    WriteFixture(Path(), SmallTable(1).Bytes());
    auto handler = MakeHandler(Path().string(), false);
    handler->OpenFile();
    EXPECT_NO_THROW(handler->SeekTo(130, ec::kReadError));
    EXPECT_EQ(handler->GetPos(), 130);
    // The offsets are a negative one, the first past the signed 32-bit range, and 2^32 + 130. Cut
    // to 32 bits, the last would become 130, a position that was valid just above, so it shows
    // that the full value is checked.
    for (std::int64_t offset : {std::int64_t{-1}, std::int64_t{1} << 31, (std::int64_t{1} << 32) + 130})
        EXPECT_EQ(EngineErrorOf([&] { handler->SeekTo(offset, ec::kWriteError); }),
                  ec::kWriteError)
            << offset;
    handler->CloseFile();
    // A seek on a closed file raises as well, even to offset 0, with the code the caller passed
    // in.
    EXPECT_EQ(EngineErrorOf([&] { handler->SeekTo(0, ec::kReadError); }), ec::kReadError);
}

// A chain head is used only when it names a deleted record inside the
// table; a damaged chain is dropped and the insert appends.
TEST_F(DamagedDataFile, ADamagedFreeChainNeverHandsOutALiveRecord) {
    struct Case {
        const char* what;
        std::int32_t head;
        bool secondDeleted;
        std::int32_t secondLink;
        bool thirdDeleted;
        std::vector<std::int32_t> handedOut;
    };
    // The expected numbers follow from three records in the table. In the sound chain 2 and 3 are
    // reused and 4 is appended. With a bad head nothing is reused: 4, 5, 6. With a bad link record
    // 2 is still reused, since its own entry is good, and then 4 and 5 are appended.
    const Case cases[] = {
        {"sound chain 2 -> 3", 2, true, 3, true, {2, 3, 4}},
        {"head past the end", 9, false, 2, false, {4, 5, 6}},
        {"head at the next record", 4, false, 2, false, {4, 5, 6}},
        {"negative head", -1, false, 2, false, {4, 5, 6}},
        {"head names a live record", 2, false, 2, false, {4, 5, 6}},
        {"link to itself", 2, true, 2, false, {2, 4, 5}},
        {"link to a live record", 2, true, 3, false, {2, 4, 5}},
        {"link past the end", 2, true, 70000, false, {2, 4, 5}},
    };
    for (const Case& c : cases) {
        TableFixture t = SmallTable(3);
        t.firstFree = c.head;
        // The list counts from 0 and record numbers from 1, so records[1] is record 2. The second
        // argument is its link to the next free record; the 0 used for record 3 ends the chain.
        if (c.secondDeleted) t.records[1] = FixtureRecord(true, c.secondLink, 2);
        if (c.thirdDeleted) t.records[2] = FixtureRecord(true, 0, 3);
        WriteFixture(Path(), t.Bytes());
        auto file = Open();
        std::vector<std::int32_t> handedOut;
        for (int i = 0; i < 3; ++i) {
            TRecord* record = nullptr;
            ASSERT_TRUE(file->GetNextFreeRecord(nullptr, record)) << c.what;
            handedOut.push_back(record->GetRecordNumber());
            // The record is filled and put back before the next one is asked for, as in successive
            // inserts. In the case of the link to itself, record 2 is therefore already in use
            // again when the chain leads back to it.
            record->Initialize(true);  // as an insert fills it
            record->SetModified(true);
            file->PutRecord(record);
        }
        EXPECT_EQ(handedOut, c.handedOut) << c.what;
        // Where record 2 was live from the start, its name and count must be untouched by the
        // three inserts.
        if (!c.secondDeleted) {
            EXPECT_EQ(Record(*file, 2), (std::pair<std::string, std::int32_t>{"R2", 200}))
                << c.what;
        }
    }
}

}  // namespace
