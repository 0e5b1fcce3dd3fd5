// Verifying and repairing a table: the log lines, what a verification
// leaves untouched, and what a repair rebuilds from damaged files.
#include "tests/cursor/record_changes_fixture.h"

#include "engine/storage/block.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <stdexcept>

namespace veldor::test {
namespace {

using engine::TDataCursor;
namespace ec = engine::ec;

// Damages the files of a small PEOPLE table byte by byte and checks what verification reports and
// what repair restores. A test fills the table through a cursor, closes it, patches raw bytes,
// then calls Run(true) for the "error not fixed" lines, and mostly Run(false) and a further
// Run(true) to show that nothing is left to report. The patch helpers open a cursor to learn the
// record layout and close it before they write, because Run needs exclusive use of the table.
// IDs() then reads the surviving records in physical order and checks the indexes against them.
class TableRepairTest : public RecordChangeTest {
protected:
    // Runs a verification or repair, answering its log lines without the
    // start and end lines (which are checked once, below).
    std::vector<std::string> Run(bool verifyOnly,
                                 engine::TProgressCallback progress = nullptr) {
        // The cursor is set up but not opened here: RepairTable refuses an open cursor, and also
        // one that is not exclusive. A cursor the caller still holds open on the table would make
        // it fail too, which is why the tests close theirs in inner blocks before calling Run.
        TDataCursor cursor(directory);
        cursor.SetTableName("PEOPLE");
        cursor.SetExclusive(true);
        std::vector<std::string> lines;
        cursor.SetRepairLogCallback(&lines, [](void* context, const std::string& line) {
            static_cast<std::vector<std::string>*>(context)->push_back(line);
        });
        if (progress) cursor.SetRepairProgressCallback(nullptr, progress);
        cursor.RepairTable(verifyOnly, false);
        // RepairTable must leave the cursor closed. An exception from a progress callback skips
        // these checks and leaves Run, with the cursor destroyed on the way out.
        EXPECT_FALSE(cursor.GetIsOpen());
        EXPECT_GE(lines.size(), 2u);
        if (lines.size() < 2) return lines;
        return std::vector<std::string>(lines.begin() + 1, lines.end() - 1);
    }

    // Physical record n's byte offset in the data file.
    std::int64_t RecordOffset(TDataCursor& cursor, std::int32_t number) {
        // Physical record numbers start at 1, so record 1 begins right after the header and the
        // field definitions, and record 3 lies two record sizes further on. The factors are
        // widened to 64 bits before they are multiplied.
        return static_cast<std::int64_t>(engine::kDataHeaderSize) +
               static_cast<std::int64_t>(engine::kFieldDefinitionSize) * cursor.GetFieldCount() +
               static_cast<std::int64_t>(cursor.GetRecordSize()) * (number - 1);
    }

    void Patch(const char* extension, std::int64_t offset, const std::vector<std::uint8_t>& bytes) {
        // Opening with both in and out keeps the existing contents, so the bytes around the patch
        // stay as they were; out alone would empty the file.
        std::fstream file(FilePath(extension), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(offset);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    // Answers -1 for a table without a BLOB file. Tests compare the size before and after
    // appending: an unchanged size means that the new values went into freed blocks.
    static std::int32_t BlobFileSize(TDataCursor& cursor) {
        const engine::TBlobFile* blobs = cursor.GetTable()->BlobFile();
        return blobs == nullptr ? -1 : blobs->GetFileSize();
    }

    static std::vector<std::uint8_t> Int32(std::int32_t value) {
        std::vector<std::uint8_t> bytes(4);
        engine::le::PutI32(bytes.data(), 0, value);
        return bytes;
    }

    // Field `field` of physical record n, patched in the data file.
    void PatchField(std::int32_t number, std::uint16_t field, std::size_t within,
                    const std::vector<std::uint8_t>& bytes) {
        // `within` counts bytes from the start of the field's slot, whose first byte precedes the
        // value. A name's first letter is therefore at 1. In a BLOB slot the reference is at 1 to
        // 4 and the signature at 5 to 8, 9 bytes in all.
        auto cursor = Open();
        const std::int64_t at = RecordOffset(*cursor, number) +
                                cursor->GetFieldDefinition(field).GetOffset() +
                                static_cast<std::int64_t>(within);
        cursor->CloseCursor(true);
        Patch(".DAT", at, bytes);
    }

    // Changes the ID in the record alone. Index keys built from the ID and the last ID in the
    // header keep their old values, so a verification may report those as well.
    void PatchRecordID(std::int32_t number, std::int32_t id) {
        auto cursor = Open();
        const std::int64_t at = RecordOffset(*cursor, number) + engine::rco::kRecordId;
        cursor->CloseCursor(true);
        Patch(".DAT", at, Int32(id));
    }

    std::vector<std::int32_t> IDs() {
        auto cursor = Open();
        std::vector<std::int32_t> ids;
        std::vector<std::uint8_t> record(cursor->GetRecordSize());
        // With no index selected the records come in physical order, so a position in the answer
        // shows which slot a record occupies, with deleted slots left out. {1, 3}, for example,
        // can mean that record 2 is gone.
        cursor->SetIndexPos(engine::kNoIndex);
        cursor->SetToBegin();
        while (cursor->GetNextRecord(record.data()) == 0) ids.push_back(TDataCursor::GetRecordID(record.data()));
        ExpectIndexesComplete(*cursor);
        EXPECT_EQ(cursor->GetRecordCount(), static_cast<std::int32_t>(ids.size()));
        return ids;
    }

    void DeleteByName(const std::string& name) {
        auto cursor = Open();
        cursor->SetIndexName("ByName");
        std::vector<std::uint8_t> key(engine::kKeyBufferSize, 0), record(cursor->GetRecordSize());
        std::vector<std::uint8_t> search = Record(*cursor, name, 0);
        // The ASSERT ends only this helper when the name is not found; the calling test carries
        // on.
        ASSERT_TRUE(cursor->Find(false, search.data(), 1, false, 0, record.data()));
        cursor->GetCurrentRecord(record.data(), false);
        cursor->DeleteRecord(record.data(), false);
    }
};

TEST_F(TableRepairTest, HealthyTableLogsOnlyStartAndEndAndVerifyingChangesNoByte) {
    {
        // The inner block closes the cursor before the deletes and the exclusive verification that
        // follow. The seven records get IDs 1 to 7, equal to their physical numbers.
        auto cursor = Open();
        for (const char* name : {"A", "B", "C", "D", "E", "F", "G"})
            Append(*cursor, name, 1, std::string(700, name[0]));
    }
    DeleteByName("C");
    DeleteByName("G");  // free chain 7 -> 3
    // Sets up its own cursor instead of calling Run, because the start and end lines that Run
    // strips are what is checked here.
    TDataCursor cursor(directory);
    cursor.SetTableName("PEOPLE");
    cursor.SetExclusive(true);
    std::vector<std::string> lines;
    cursor.SetRepairLogCallback(&lines, [](void* context, const std::string& line) {
        static_cast<std::vector<std::string>*>(context)->push_back(line);
    });
    // The snapshot is taken after the callbacks are set and right before the verification, so that
    // a difference can only come from RepairTable.
    const std::string before = Files();
    cursor.RepairTable(true, false);
    EXPECT_EQ(Files(), before);
    ASSERT_EQ(lines.size(), 2u);
    // The date may be any run of characters without spaces, and a word after the time, such as an
    // AM or PM mark, is optional.
    const std::regex stamp(R"(\S+ \d{1,2}:\d{2}:\d{2}( \S+)?)");
    EXPECT_TRUE(std::regex_match(lines[0].substr(std::string("Verification of table PEOPLE.DAT started at ").size()), stamp)) << lines[0];
    EXPECT_EQ(lines[0].rfind("Verification of table PEOPLE.DAT started at ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("Verification of table PEOPLE.DAT completed at ", 0), 0u) << lines[1];

    // A repair keeps the free chain as the deletes left it: 7, then 3.
    EXPECT_EQ(Run(false), std::vector<std::string>{});
    EXPECT_EQ(IDs(), (std::vector<std::int32_t>{1, 2, 4, 5, 6}));
    {
        auto reopened = Open();
        EXPECT_EQ(reopened->GetTable()->DataFile().GetHeader().GetFirstFreeRecord(), 7);
        Append(*reopened, "H", 2);
        Append(*reopened, "I", 3);
        Append(*reopened, "J", 4);
        EXPECT_EQ(reopened->GetTable()->DataFile().GetPhysicalRecordsUsed(), 8);
    }
    EXPECT_EQ(IDs(), (std::vector<std::int32_t>{1, 2, 9, 4, 5, 6, 8, 10}));
    EXPECT_EQ(Run(true), std::vector<std::string>{});
}

TEST_F(TableRepairTest, RepairRebuildsALostIndexFile) {
    {
        auto cursor = Open();
        for (int n = 0; n < 300; ++n) Append(*cursor, "N" + std::to_string(n), n % 7);
    }
    DeleteByName("N17");
    // Every page gone, the definitions kept in the header.
    const auto size = std::filesystem::file_size(FilePath(".IDX"));
    // Overwrites everything behind the header and keeps the file's length, so the damage lies in
    // the page contents and not in a shortened file.
    Patch(".IDX", engine::kIndexHeaderSize,
          std::vector<std::uint8_t>(size - engine::kIndexHeaderSize, 0));
    // Nothing in the records is wrong; the indexes cannot be read.
    std::vector<std::string> unreadable;
    for (const char* name : {"Primary", "ByName", "ByCount", "Sys Deleted"})
        unreadable.push_back(std::string("Index ") + name + " is damaged and cannot be read, error not fixed");
    EXPECT_EQ(Run(true), unreadable);
    // A repair logs no line for indexes it merely rebuilds, even though the verification reported
    // all four as unreadable.
    EXPECT_EQ(Run(false), std::vector<std::string>{});
    EXPECT_EQ(IDs().size(), 299u);
    EXPECT_FALSE(std::filesystem::exists(FilePath(".IBK")));
    // Without its index file the table keeps its records; a repair makes a new one.
    std::filesystem::remove(FilePath(".IDX"));
    EXPECT_EQ(Run(false), std::vector<std::string>{});
    // Compares the record count alone. IDs() would also check the indexes, whose definitions were
    // in the header of the removed file.
    EXPECT_EQ(Open()->GetRecordCount(), 299);
}

TEST_F(TableRepairTest, DuplicateUniqueKeyKeepsTheFirstRecord) {
    {
        auto cursor = Open();
        Append(*cursor, "A", 1, "first");
        Append(*cursor, "B", 2, "second");
        Append(*cursor, "C", 3);
    }
    // Turns the name "B" into "A" in the record, while ByName still holds the key "B" for it.
    // Verification therefore sees a wrong key; the duplicate only shows when the repair builds the
    // keys anew from the records and meets "A" a second time.
    PatchField(2, kName, 1, {'A'});
    EXPECT_EQ(Run(true), (std::vector<std::string>{
                             "Index ByName holds a wrong key for physical record # 2, error not fixed"}));
    EXPECT_EQ(Run(false), (std::vector<std::string>{
                              "Error rebuilding index keys for physical record # 2, error fixed "
                              "but physical record deleted"}));
    EXPECT_EQ(IDs(), (std::vector<std::int32_t>{1, 3}));
    auto cursor = Open();
    // The record dropped by the repair joins the free chain like one deleted normally, so D will
    // take slot 2.
    EXPECT_EQ(cursor->GetTable()->DataFile().GetHeader().GetFirstFreeRecord(), 2);
    // The deleted record's BLOB blocks are free again: the next value reuses them.
    const std::int32_t blobSize = BlobFileSize(*cursor);
    Append(*cursor, "D", 4, "third");
    EXPECT_EQ(BlobFileSize(*cursor), blobSize);
}

TEST_F(TableRepairTest, InvalidAndRepeatedRecordIDsGetFreshOnesAfterTheLargest) {
    {
        auto cursor = Open();
        for (const char* name : {"A", "B", "C", "D"}) Append(*cursor, name, 1);
    }
    // 0 is not a valid ID. Record 2 keeps its patched 4 because it comes first in physical order;
    // the later record 4, which held that ID originally, is the one reported.
    PatchRecordID(1, 0);
    PatchRecordID(2, 4);  // record 4 repeats it
    const std::vector<std::string> found = {
        "Logical record ID for physical record # 1 is invalid, error not fixed",
        "Logical record ID for physical record # 4 is invalid, error not fixed"};
    // The keys built from the record ID no longer match the changed records.
    std::vector<std::string> verified = found;
    // Record 2's ID changed as well, yet each index names only record 1, the first with a wrong
    // key. ByName is missing from the list because its keys do not contain the record ID.
    for (const char* name : {"Primary", "ByCount", "Sys Deleted"})
        verified.push_back(std::string("Index ") + name +
                           " holds a wrong key for physical record # 1, error not fixed");
    EXPECT_EQ(Run(true), verified);
    std::vector<std::string> fixed = found;
    // A repair logs the same text with "error fixed" in place of "error not fixed". The index
    // lines are not expected again, since the rebuilt indexes match the new IDs.
    for (std::string& line : fixed) line.replace(line.find("not fixed"), 9, "fixed");
    EXPECT_EQ(Run(false), fixed);
    // The largest ID (4) is known before the first fresh one is given.
    EXPECT_EQ(IDs(), (std::vector<std::int32_t>{5, 4, 3, 6}));
    EXPECT_EQ(Open()->GetLastRecordID(), 6);
    EXPECT_EQ(Run(true), std::vector<std::string>{});
}

TEST_F(TableRepairTest, LastRecordIDBelowTheLargestIsRaised) {
    {
        auto cursor = Open();
        for (const char* name : {"A", "B"}) Append(*cursor, name, 1);
    }
    // 40 is valid and unique, so the record keeps it and the header's last ID, still 2, is what
    // must change. Left at 2, it would let later appends reach 40 and repeat it.
    PatchRecordID(2, 40);
    EXPECT_EQ(Run(true), (std::vector<std::string>{
                             "Index Primary holds a wrong key for physical record # 2, error not fixed",
                             "Index ByCount holds a wrong key for physical record # 2, error not fixed",
                             "Index Sys Deleted holds a wrong key for physical record # 2, error not fixed",
                             "Invalid next available record ID (auto-increment), error not fixed"}));
    EXPECT_EQ(Run(false), (std::vector<std::string>{
                              "Invalid next available record ID (auto-increment), error fixed"}));
    EXPECT_EQ(Open()->GetLastRecordID(), 40);
}

TEST_F(TableRepairTest, ImplausibleBlobReferencesAreClearedOnRepair) {
    {
        auto cursor = Open();
        // 600 bytes need two blocks of 512, so the four values take up eight blocks.
        for (const char* name : {"A", "B", "C", "D"}) Append(*cursor, name, 1, std::string(600, name[0]));
    }
    PatchField(1, kNotes, 1, Int32(300));        // below the first block
    PatchField(2, kNotes, 1, Int32(512 + 1));    // not on a block boundary
    PatchField(3, kNotes, 1, Int32(512 * 100));  // past the end of the file
    const std::vector<std::string> found = {
        "Invalid BLOB offset into BLOB file for physical record # 1, error not fixed",
        "Invalid BLOB offset into BLOB file for physical record # 2, error not fixed",
        "Invalid BLOB offset into BLOB file for physical record # 3, error not fixed"};
    EXPECT_EQ(Run(true), found);
    // The lines of this repair are not compared; the clean verification after it shows that the
    // references were dealt with.
    Run(false);
    EXPECT_EQ(Run(true), std::vector<std::string>{});
    auto cursor = Open();
    std::vector<std::uint8_t> record(cursor->GetRecordSize());
    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
    bool blank = false;
    cursor->GetField(kNotes, record.data(), blank, nullptr);
    EXPECT_TRUE(blank);
    // The blocks the cleared references held are free again; record 4 kept its value.
    const std::int32_t blobSize = BlobFileSize(*cursor);
    // The three cleared values gave back six blocks and the three new ones need exactly six, so
    // the file must not grow by even one block.
    for (const char* name : {"E", "F", "G"}) Append(*cursor, name, 1, std::string(600, name[0]));
    EXPECT_EQ(BlobFileSize(*cursor), blobSize);
    // Without a chosen index the cursor follows its default order, where the record appended last,
    // G, comes at the end. Reading it back whole shows that the reused blocks were chained
    // correctly.
    cursor->SetToEnd();
    ASSERT_EQ(cursor->GetPriorRecord(record.data()), 0);
    std::string value(600, '\0');
    std::int32_t read = 0;
    ASSERT_EQ(cursor->OpenBlob(kNotes, record.data(), false, engine::bomRead), 0);
    cursor->GetBlob(kNotes, record.data(), false, read, 600, value.data(), 0);
    cursor->FreeAllBlobs();
    EXPECT_EQ(value, std::string(600, 'G'));
}

// A header whose last signature fell below the values' own would hand a
// new BLOB a signature a live value already has.
TEST_F(TableRepairTest, LastBlobSignatureIsRaisedToTheLargestInUse) {
    {
        auto cursor = Open();
        for (const char* name : {"A", "B", "C"}) Append(*cursor, name, 1, std::string(20, name[0]));
    }
    const auto signatureOf = [&](std::int32_t number) {
        auto cursor = Open();
        // Skips the leading byte and the 4-byte reference to reach the signature.
        const std::int64_t at = RecordOffset(*cursor, number) +
                                cursor->GetFieldDefinition(kNotes).GetOffset() + 5;
        // Closing comes before the raw read, so that the bytes are taken from a file no cursor is
        // still working on.
        cursor->CloseCursor(true);
        const std::string bytes = ReadFile(FilePath(".DAT"));
        return engine::le::GetI32(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                  static_cast<std::size_t>(at));
    };
    const auto lastSignature = [&] {
        const std::string bytes = ReadFile(FilePath(".DAT"));
        return engine::le::GetI32(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                  engine::dho::kLastBlobSignature);
    };
    ASSERT_EQ(signatureOf(3), 3);
    ASSERT_EQ(lastSignature(), 3);
    // With the header back at 1, the next BLOB would get 2, a number within the range the three
    // values already use. Raised to 3, it gives 4 to the value of D, as the last check confirms.
    Patch(".DAT", engine::dho::kLastBlobSignature, Int32(1));
    EXPECT_EQ(Run(true), std::vector<std::string>{"Invalid last BLOB signature, error not fixed"});
    EXPECT_EQ(lastSignature(), 1);
    EXPECT_EQ(Run(false), std::vector<std::string>{"Invalid last BLOB signature, error fixed"});
    EXPECT_EQ(lastSignature(), 3);
    EXPECT_EQ(Run(true), std::vector<std::string>{});
    {
        auto cursor = Open();
        Append(*cursor, "D", 1, "new");
    }
    EXPECT_EQ(signatureOf(4), 4);
}

// Every index line says which index; the primary one, nameless in the
// file, is shown as "Primary".
TEST_F(TableRepairTest, IndexHeaderLinesNameTheIndex) {
    {
        auto cursor = Open();
        for (const char* name : {"Ann", "Bob"}) Append(*cursor, name, 1);
    }
    for (const auto& [slot, name] : {std::pair<std::size_t, std::string>{0, "Primary"}, {1, "ByName"}}) {
        // Writes 99 as two bytes, low byte first, into the key size of the given slot. Slot 0 is
        // the primary index and slot 1 is ByName.
        Patch(".IDX", engine::iho::kSlots + slot * engine::kIndexSlotSize + engine::iso::kKeySize, {99, 0});
        const std::string line = "Invalid key size of 99 for index " + name;
        const std::vector<std::string> found = Run(true);
        // The line is searched for among the results instead of comparing the whole list, as a
        // wrong key size may bring further lines with it.
        EXPECT_NE(std::find(found.begin(), found.end(), line + ", error not fixed"), found.end()) << name;
        const std::vector<std::string> fixed = Run(false);
        EXPECT_NE(std::find(fixed.begin(), fixed.end(), line + ", error fixed"), fixed.end()) << name;
        // The table must be clean again before the next round, or the damage to slot 0 would still
        // be there when slot 1 is tested.
        EXPECT_EQ(Run(true), std::vector<std::string>{});
    }
    EXPECT_EQ(IDs(), (std::vector<std::int32_t>{1, 2}));
}

TEST_F(TableRepairTest, TwoRecordsSharingAChainKeepItOnlyForTheFirst) {
    {
        auto cursor = Open();
        Append(*cursor, "A", 1, std::string(1200, 'a'));
        Append(*cursor, "B", 2, std::string(1200, 'b'));
    }
    // Record 2 takes record 1's whole BLOB slot: reference and signature.
    std::string slot;
    {
        auto cursor = Open();
        const std::int64_t at = RecordOffset(*cursor, 1) + cursor->GetFieldDefinition(kNotes).GetOffset();
        cursor->CloseCursor(true);
        slot = ReadFile(FilePath(".DAT")).substr(static_cast<std::size_t>(at), 9);
    }
    // Since the signature is copied along with the reference, record 2's slot looks valid by
    // itself. The fault shows only because record 1, read earlier, already holds the same blocks.
    PatchField(2, kNotes, 0, std::vector<std::uint8_t>(slot.begin(), slot.end()));
    EXPECT_EQ(Run(false), (std::vector<std::string>{
                              "Invalid BLOB offset into BLOB file for physical record # 2, error fixed"}));
    EXPECT_EQ(Run(true), std::vector<std::string>{});
    // Record 2's old blocks are free; new values never land in record 1's.
    auto cursor = Open();
    // If the repair had freed the shared chain while clearing record 2, one of these values would
    // overwrite record 1's blocks and the comparison with 'a' at the end would fail.
    for (const char* name : {"C", "D", "E"}) Append(*cursor, name, 1, std::string(1200, name[0]));
    std::vector<std::uint8_t> record(cursor->GetRecordSize());
    cursor->SetIndexPos(engine::kNoIndex);
    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
    std::string value(1200, '\0');
    std::int32_t read = 0;
    ASSERT_EQ(cursor->OpenBlob(kNotes, record.data(), false, engine::bomRead), 0);
    cursor->GetBlob(kNotes, record.data(), false, read, 1200, value.data(), 0);
    cursor->FreeAllBlobs();
    EXPECT_EQ(value, std::string(1200, 'a'));
}

// The last block of a two-block value claims more bytes than a block holds:
// the repair cuts it to what the value's length leaves for it, so the value
// comes back whole and a second check finds nothing.
TEST_F(TableRepairTest, OverlongLastBlockIsCutToTheValueLength) {
    const std::string notes(600, 'n');
    {
        auto cursor = Open();
        Append(*cursor, "A", 1, notes);
    }
    std::int32_t first = 0;
    {
        auto cursor = Open();
        // The added 1 skips the slot's leading byte, so this is the position of the reference to
        // the value's first block.
        const std::int64_t at = RecordOffset(*cursor, 1) + cursor->GetFieldDefinition(kNotes).GetOffset() + 1;
        cursor->CloseCursor(true);
        const std::string data = ReadFile(FilePath(".DAT"));
        first = engine::le::GetI32(reinterpret_cast<const std::uint8_t*>(data.data()), static_cast<std::size_t>(at));
    }
    const std::string blobs = ReadFile(FilePath(".BLB"));
    // A reference is a byte offset into the BLOB file, so the first block's link to the second is
    // found by adding the field's position to it.
    const std::int32_t second = engine::le::GetI32(reinterpret_cast<const std::uint8_t*>(blobs.data()),
                                                   static_cast<std::size_t>(first) + engine::bbo::kNextBlock);
    // Makes sure that the value really spans two blocks; otherwise the patch below would not hit a
    // last block.
    ASSERT_GT(second, first);
    Patch(".BLB", second + static_cast<std::int64_t>(engine::bbo::kDataLength), {0x58, 0x02});  // 600
    const std::vector<std::string> found = Run(true);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].find("Invalid block size"), std::string::npos) << found[0];
    Run(false);
    EXPECT_EQ(Run(true), std::vector<std::string>{});
    auto cursor = Open();
    std::vector<std::uint8_t> record(cursor->GetRecordSize());
    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
    std::string value(notes.size(), '\0');
    std::int32_t read = 0, size = 0;
    ASSERT_EQ(cursor->OpenBlob(kNotes, record.data(), false, engine::bomRead), 0);
    // The size is asked for separately and passed to the read, so a value cut too short or left
    // too long shows in both checks below.
    ASSERT_EQ(cursor->GetBlobSize(kNotes, record.data(), false, size), 0);
    cursor->GetBlob(kNotes, record.data(), false, read, size, value.data(), 0);
    cursor->FreeAllBlobs();
    EXPECT_EQ(size, 600);
    EXPECT_EQ(value, notes);
}

// ByName's root leaf damaged by hand: each way its entries can disagree with
// the records gets its line, and the repair rebuilds the index.
TEST_F(TableRepairTest, VerificationComparesIndexEntriesWithTheRecords) {
    {
        auto cursor = Open();
        for (const char* name : {"Ann", "Bob", "Cid", "Dan", "Eve"}) Append(*cursor, name, 1);
    }
    // Leaves a deleted record 3 whose number one of the cases can put into an entry.
    DeleteByName("Cid");  // physical record 3
    const std::string sound = ReadFile(FilePath(".IDX"));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(sound.data());
    // ByName is the second slot, one slot size behind the primary index.
    const std::size_t slot = engine::iho::kSlots + engine::kIndexSlotSize;
    const std::int64_t root = engine::le::GetI32(bytes, slot + engine::iso::kRootPage);
    ASSERT_GT(root, 0);
    const std::int64_t keySize = engine::le::GetU16(bytes, slot + engine::iso::kKeySize);
    // A root leaf (type 3) of four entries: Ann 1, Bob 2, Dan 4, Eve 5.
    ASSERT_EQ(bytes[static_cast<std::size_t>(root)], 3);
    ASSERT_EQ(engine::le::GetU16(bytes, static_cast<std::size_t>(root) + 1), 4);
    // Entries are counted from 1 and start 13 bytes into the page, each a key followed by a 4-byte
    // record number. With a key size of 20, for example, entry 3 would start at root + 13 + 48.
    // Adding keySize to an entry's position gives its record number.
    const auto entry = [&](std::int64_t i) { return root + 13 + (i - 1) * (keySize + 4); };
    const auto entryBytes = [&](std::int64_t i) {
        const auto* at = bytes + static_cast<std::size_t>(entry(i));
        return std::vector<std::uint8_t>(at, at + keySize + 4);
    };
    ASSERT_EQ(bytes[static_cast<std::size_t>(entry(1)) + 1], 'A');
    const auto line = [](const std::string& text) { return "Index ByName " + text + ", error not fixed"; };
    struct Case {
        std::function<void()> damage;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {[&] { Patch(".IDX", root + 1, {3, 0}); }, {line("lacks the key of physical record # 5")}},
        {[&] { Patch(".IDX", entry(2) + keySize, Int32(3)); },
         {line("lacks the key of physical record # 2"),
          line("holds a key for deleted physical record # 3")}},
        {[&] { Patch(".IDX", entry(1) + 3, {'z'}); },  // "Anz" still sorts before "Bob"
         {line("holds a wrong key for physical record # 1")}},
        {[&] { Patch(".IDX", entry(4) + keySize, Int32(1)); },
         {line("lacks the key of physical record # 5"),
          line("holds an extra key for physical record # 1")}},
        {[&] {
             // entryBytes reads from the copy in memory, so the second patch still gets Ann's
             // original bytes after the first has overwritten them in the file. The order becomes
             // Bob, Ann, Dan, Eve, and Ann, record 1, is the first that sorts before its
             // predecessor.
             Patch(".IDX", entry(1), entryBytes(2));
             Patch(".IDX", entry(2), entryBytes(1));
         },
         {line("holds keys out of order at physical record # 1")}},
        {[&] { Patch(".IDX", root + 7, Int32(static_cast<std::int32_t>(root))); },
         {"Index ByName is damaged and cannot be read, error not fixed"}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Each case starts from the undamaged file, so damage does not add up. The temporary
        // stream is closed at the end of the statement, before the patch opens the file again.
        std::ofstream(FilePath(".IDX"), std::ios::binary | std::ios::trunc) << sound;
        cases[i].damage();
        EXPECT_EQ(Run(true), cases[i].lines) << "case " << i;
    }
    // The file still has the damage of the last case, the self-reference, so the repair here has
    // to work without a readable ByName index.
    Run(false);
    EXPECT_EQ(Run(true), std::vector<std::string>{});
    EXPECT_EQ(IDs(), (std::vector<std::int32_t>{1, 2, 4, 5}));
}

TEST_F(TableRepairTest, AFailedRepairPutsTheIndexFileBack) {
    {
        auto cursor = Open();
        for (int n = 0; n < 50; ++n) Append(*cursor, "N" + std::to_string(n), n);
    }
    const std::string index = ReadFile(FilePath(".IDX"));
    // The callback's second argument is the record number. Throwing at 20 of 50 stops the repair
    // midway, and the exception must come out of RepairTable unchanged.
    EXPECT_THROW(Run(false, [](void*, std::int32_t record, std::uint16_t) {
                     if (record == 20) throw std::runtime_error("stop");
                 }),
                 std::runtime_error);
    // Compares the whole index file byte for byte, so an equivalent but newly built index would
    // not pass. No .IBK file may be left either.
    EXPECT_EQ(ReadFile(FilePath(".IDX")), index);
    EXPECT_FALSE(std::filesystem::exists(FilePath(".IBK")));
    EXPECT_EQ(IDs().size(), 50u);
}

TEST_F(TableRepairTest, RefusesAnOpenSharedOrReadOnlyCursor) {
    TDataCursor cursor(directory);
    cursor.SetTableName("PEOPLE");
    // The settings are corrected one at a time, so that each call fails for one reason: not
    // exclusive, then read-only during a repair, then already open.
    EXPECT_EQ(EngineCode([&] { cursor.RepairTable(true, false); }), ec::kMustBeExclusive);
    cursor.SetExclusive(true);
    cursor.SetReadOnly(true);
    EXPECT_EQ(EngineCode([&] { cursor.RepairTable(false, false); }), ec::kAccessDenied);
    cursor.SetReadOnly(false);
    cursor.OpenCursor();
    EXPECT_EQ(EngineCode([&] { cursor.RepairTable(true, false); }), ec::kTableInUse);
    cursor.CloseCursor(true);
    // This cursor has to stay open during the next call. The first one is now closed, exclusive
    // and writable, so the other user of the table is the only obstacle left.
    auto shared = Open();
    EXPECT_EQ(EngineCode([&] { cursor.RepairTable(true, false); }), ec::kAccessDenied);
    EXPECT_FALSE(cursor.GetIsOpen());
}

}  // namespace
}  // namespace veldor::test
