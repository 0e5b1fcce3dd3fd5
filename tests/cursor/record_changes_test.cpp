// Appending, modifying and deleting records through a cursor: the stored
// bytes, every index, record IDs, and failures that leave the files as
// they were.
#include "tests/cursor/record_changes_fixture.h"

#include "engine/storage/data_session.h"
#include "engine/storage/index_maintenance.h"

#include <algorithm>
#include <functional>

namespace veldor::test {
namespace {

using engine::TDataCursor;

// With the four field definitions of PeopleTable the first record starts at 127 + 4 * 768 = 3199,
// and record n at 3199 + (n - 1) * the physical record size.
constexpr std::size_t kDataHeader = 127;
constexpr std::size_t kFieldDefinition = 768;

// Builds the value from the highest byte down, so the bytes 00 02 00 00 give 512. The cast to an
// unsigned byte stops values from 0x80 up being sign-extended over the bytes already shifted in,
// and at() throws if the offset runs past the end.
std::int32_t LeI32(const std::string& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes.at(offset + i));
    return static_cast<std::int32_t>(value);
}

TEST_F(RecordChangeTest, AppendStoresTheRecordItsKeysAndTheNextIDs) {
    auto cursor = Open();
    EXPECT_EQ(Append(*cursor, "Ann", 7), 1);
    EXPECT_EQ(Append(*cursor, "Bob", 7, "hello"), 2);
    EXPECT_EQ(Append(*cursor, "Cy", 3), 3);
    EXPECT_EQ(cursor->GetTable()->IndexFile().GetActualRecordCount(), 3);
    EXPECT_EQ(cursor->GetLastRecordID(), 3);
    // The cursor stands on the new record.
    EXPECT_EQ(cursor->GetPhysicalRecordNumber(), 3);
    ExpectIndexesComplete(*cursor);

    // Record 2 as the file holds it: live, its own number, ID 2, then Name.
    const std::string bytes = ReadFile(FilePath(".DAT"));
    const std::size_t size = cursor->GetPhysicalRecordSize();
    // Skips the header, the field definitions and record 1. A fifth field in PeopleTable would
    // change the 4.
    const std::size_t second = kDataHeader + 4 * kFieldDefinition + size;
    ASSERT_GE(bytes.size(), second + size);
    EXPECT_EQ(bytes[second], 0);
    EXPECT_EQ(LeI32(bytes, second + 1), 2);
    EXPECT_EQ(LeI32(bytes, second + 5), 2);
    const std::size_t name = cursor->GetFieldDefinition(kName).GetOffset();
    // A field's offset points at a one-byte flag, 1 when the field has a value; the value itself
    // starts one byte later.
    EXPECT_EQ(bytes[second + name], 1);
    // The explicit length 4 keeps the terminating zero in the expected string, so the terminator
    // on disk is compared as well.
    EXPECT_EQ(bytes.substr(second + name + 1, 4), std::string("Bob\0", 4));
    // The memo's slot names its first block, past the 512-byte header.
    const std::size_t notes = cursor->GetFieldDefinition(kNotes).GetOffset();
    EXPECT_EQ(bytes[second + notes], 1);
    EXPECT_EQ(LeI32(bytes, second + notes + 1), 512);

    // Another cursor reads the BLOB back.
    auto reader = Open();
    std::vector<std::uint8_t> record(reader->GetRecordSize());
    // The reader has no index name set, so it walks in ID order: the first step gives Ann, the
    // second gives Bob, whose memo is wanted.
    reader->SetToBegin();
    ASSERT_EQ(reader->GetNextRecord(record.data()), 0);
    ASSERT_EQ(reader->GetNextRecord(record.data()), 0);
    ASSERT_EQ(reader->OpenBlob(kNotes, record.data(), false, engine::bomRead), 0);
    char text[5] = {};
    std::int32_t read = 0;
    EXPECT_EQ(reader->GetBlob(kNotes, record.data(), false, read, 5, text, 0), 0);
    // The five bytes read fill the array and leave no room for a terminator, hence the explicit
    // length.
    EXPECT_EQ(std::string(text, 5), "hello");
}

TEST_F(RecordChangeTest, AutoIncrementIgnoresTheCallersValueUnlessSuppressed) {
    auto cursor = Open();
    std::vector<std::uint8_t> record = Record(*cursor, "Ann", 1);
    // 500 is written into the buffer before the append to show that it is overwritten: the record
    // gets 1, the first ID of an empty table.
    TDataCursor::PutRecordID(500, record.data());
    cursor->AppendRecord(record.data(), true);
    EXPECT_EQ(TDataCursor::GetRecordID(record.data()), 1);

    // While suppression is on, the ID in the buffer is stored as it is. A larger one also moves
    // the last ID up, here from 1 to 100, so the next automatic ID is 101 and not 2.
    cursor->SetSuppressAutoIncValues(true);
    record = Record(*cursor, "Bob", 1);
    TDataCursor::PutRecordID(100, record.data());
    cursor->AppendRecord(record.data(), true);
    EXPECT_EQ(TDataCursor::GetRecordID(record.data()), 100);
    EXPECT_EQ(cursor->GetLastRecordID(), 100);
    cursor->SetSuppressAutoIncValues(false);
    EXPECT_EQ(Append(*cursor, "Cy", 1), 101);
    ExpectIndexesComplete(*cursor);
}

TEST_F(RecordChangeTest, DuplicateKeysAre9729WithTheFilesByteIdentical) {
    auto cursor = Open();
    Append(*cursor, "Ann", 1);
    Append(*cursor, "Bob", 2);
    // Taken after both appends, so it holds the state that each of the three refused changes below
    // has to leave untouched.
    const std::string before = Files();
    std::vector<std::uint8_t> record = Record(*cursor, "Ann", 3, "text");
    EXPECT_EQ(EngineCode([&] { cursor->AppendRecord(record.data(), true); }), 9729);
    // The refused append leaves the memo open in the cursor; it is dropped here so that it cannot
    // get in the way of the later changes.
    cursor->FreeAllBlobs();
    EXPECT_EQ(Files(), before);

    // With suppressed IDs an ID in use is a duplicate as well.
    cursor->SetSuppressAutoIncValues(true);
    // Cy is a new name, so the clash can come only from ID 2, which Bob has.
    record = Record(*cursor, "Cy", 3);
    TDataCursor::PutRecordID(2, record.data());
    EXPECT_EQ(EngineCode([&] { cursor->AppendRecord(record.data(), true); }), 9729);
    EXPECT_EQ(Files(), before);

    // A modify onto another record's unique key.
    cursor->SetToBegin();
    std::vector<std::uint8_t> current(cursor->GetRecordSize());
    ASSERT_EQ(cursor->GetNextRecord(current.data()), 0);
    // Passing true locks the record as well as reading it, which the modify below builds on.
    ASSERT_EQ(cursor->GetCurrentRecord(current.data(), true), 0);
    cursor->PutField(kName, current.data(), false, "Bob");
    EXPECT_EQ(EngineCode([&] { cursor->ModifyRecord(current.data(), true, true); }), 9729);
    // The modify failed, so the test gives up the record lock itself instead of counting on the
    // call to have done so.
    cursor->UserWriteUnlockRecord(0);
    EXPECT_EQ(Files(), before);
}

// The root page of "ByCount" (not unique, so not searched by the key check)
// made unreadable: the append fails after the other keys went in.
void DamageByCountRoot(const std::filesystem::path& indexFile, std::int32_t root) {
    // Opening for both reading and writing keeps the existing contents; output mode alone would
    // empty the file.
    std::fstream file(indexFile, std::ios::binary | std::ios::in | std::ios::out);
    // The root pointer is used as a byte offset from the start of the index file, so the single
    // byte written lands on the first byte of that page.
    file.seekp(root);
    const char badType = 0x7F;
    file.write(&badType, 1);
}

TEST_F(RecordChangeTest, AFailedAppendLeavesTheFilesAsTheyWere) {
    std::int32_t root = 0;
    {
        auto cursor = Open();
        Append(*cursor, "Ann", 1);
        // Slot 2 is ByCount. The offset is read while the table is open, and the scope then closes
        // the cursor before the file is changed from outside.
        root = cursor->GetTable()->IndexFile().GetRootPtr(2);
    }
    DamageByCountRoot(FilePath(".IDX"), root);
    auto cursor = Open();
    // Taken after the damage, so the damaged byte is part of both sides of the comparison.
    const std::string before = Files();
    std::vector<std::uint8_t> record = Record(*cursor, "Bob", 2, "text");
    // Any error code will do; what matters here is the state after the failure.
    EXPECT_NE(EngineCode([&] { cursor->AppendRecord(record.data(), true); }), 0);
    cursor->FreeAllBlobs();
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(cursor->GetTable()->IndexFile().GetActualRecordCount(), 1);
    // The keys put in before the failure are gone: the name is free again.
    for (std::uint8_t slot : {0, 1, 31}) ExpectIndexComplete(*cursor->GetTable(), slot);
}

TEST_F(RecordChangeTest, AFailedExclusiveAppendIsUndoneStepByStep) {
    std::int32_t root = 0;
    {
        auto cursor = Open();
        Append(*cursor, "Ann", 1);
        root = cursor->GetTable()->IndexFile().GetRootPtr(2);
    }
    DamageByCountRoot(FilePath(".IDX"), root);
    // Exclusive this time. The test looks at the counters and keys through the open table and does
    // not compare file bytes as the shared case does.
    auto cursor = Open(true);
    std::vector<std::uint8_t> record = Record(*cursor, "Bob", 2);
    EXPECT_NE(EngineCode([&] { cursor->AppendRecord(record.data(), true); }), 0);
    engine::TDataTable& table = *cursor->GetTable();
    EXPECT_EQ(table.IndexFile().GetActualRecordCount(), 1);
    // The failed append had moved on to the next ID; a last ID of 1 shows that 2 was not used up.
    EXPECT_EQ(cursor->GetLastRecordID(), 1);
    // The slot prepared for Bob must not stay counted, or the data file would claim a second
    // record that has no keys.
    EXPECT_EQ(table.DataFile().GetPhysicalRecordsUsed(), 1);
    // The keys put in before the failure were taken out again.
    for (std::uint8_t slot : {0, 1, 31}) ExpectIndexComplete(table, slot);
}

TEST_F(RecordChangeTest, IDsWrapToTheNextUnusedOne) {
    auto cursor = Open();
    cursor->SetSuppressAutoIncValues(true);
    // With INT32_MAX in use, counting up cannot go on, so the search for an ID starts again from
    // the bottom. 1 and 2 are filled to make it step over IDs in use.
    for (const std::int32_t id : {INT32_MAX, 1, 2}) {
        // The names must differ, because ByName is unique, and must fit into ten characters.
        // INT32_MAX gives N47, where the full number would make eleven characters; the others give
        // N1 and N2.
        std::vector<std::uint8_t> record = Record(*cursor, "N" + std::to_string(id % 100), id);
        TDataCursor::PutRecordID(id, record.data());
        cursor->AppendRecord(record.data(), true);
    }
    cursor->SetSuppressAutoIncValues(false);
    std::vector<std::uint8_t> record = Record(*cursor, "Next", 0);
    cursor->AppendRecord(record.data(), true);
    // 1 and 2 are live: the ID given and the ID stored are both 3.
    EXPECT_EQ(TDataCursor::GetRecordID(record.data()), 3);
    EXPECT_EQ(TDataCursor::GetRecordID(cursor->GetCurrentRecordBuffer()), 3);
    // The last ID follows the one just given, even though that means going down from the largest
    // ID in the table.
    EXPECT_EQ(cursor->GetLastRecordID(), 3);
    ExpectIndexesComplete(*cursor);
}

TEST_F(RecordChangeTest, ModifyMaintainsChangedKeysOnly) {
    auto cursor = Open();
    Append(*cursor, "Ann", 1);
    Append(*cursor, "Bob", 2);
    engine::TDataTable& table = *cursor->GetTable();
    std::vector<std::uint8_t> current(cursor->GetRecordSize());
    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(current.data()), 0);

    // Only Notes changes: the index file keeps its stamp.
    ASSERT_EQ(cursor->GetCurrentRecord(current.data(), true), 0);
    ASSERT_EQ(cursor->OpenBlob(kNotes, current.data(), false, engine::bomReadWrite), 0);
    ASSERT_EQ(cursor->PutBlob(kNotes, current.data(), false, 3, "abc", 0), 0);
    // Both stamps are read after the memo was written into the buffer and right before the modify,
    // so a difference can come only from the modify itself.
    const std::int32_t indexStamp = table.GetLastIndexUpdateStamp();
    const std::int32_t dataStamp = table.GetLastDataUpdateStamp();
    cursor->ModifyRecord(current.data(), true, true);
    cursor->FreeAllBlobs();
    EXPECT_EQ(table.GetLastIndexUpdateStamp(), indexStamp);
    EXPECT_NE(table.GetLastDataUpdateStamp(), dataStamp);

    ASSERT_EQ(cursor->GetCurrentRecord(current.data(), false), 0);
    // The record is locked again for the second modify, and the buffer is filled anew so that it
    // starts from what the first modify stored. A delete with an outdated copy is refused with
    // 8708 in RecordLocksAndStaleCopies.
    ASSERT_EQ(cursor->GetCurrentRecord(current.data(), true), 0);
    cursor->PutField(kName, current.data(), false, "Zed");
    const std::int32_t count = 9;
    cursor->PutField(kCount, current.data(), false, &count);
    TDataCursor::PutRecordID(77, current.data());  // ignored: IDs never change
    cursor->ModifyRecord(current.data(), true, true);
    // Name and Count both have an index, so this time the index stamp has to move, unlike after
    // the change to Notes alone.
    EXPECT_NE(table.GetLastIndexUpdateStamp(), indexStamp);
    EXPECT_EQ(TDataCursor::GetRecordID(cursor->GetCurrentRecordBuffer()), 1);
    EXPECT_EQ(IntField(*cursor, cursor->GetCurrentRecordBuffer(), kCount), 9);
    ExpectIndexesComplete(*cursor);
}

TEST_F(RecordChangeTest, ModifyWithSuppressedIDsReplacesTheDeletedIndexKey) {
    auto cursor = Open();
    Append(*cursor, "Ann", 1);
    Append(*cursor, "Bob", 2);
    cursor->SetSuppressAutoIncValues(true);
    std::vector<std::uint8_t> current(cursor->GetRecordSize());
    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(current.data()), 0);
    ASSERT_EQ(cursor->GetCurrentRecord(current.data(), true), 0);
    // An ID another record has is refused before anything changes.
    TDataCursor::PutRecordID(2, current.data());
    const std::string before = Files();
    EXPECT_EQ(EngineCode([&] { cursor->ModifyRecord(current.data(), false, true); }), 9729);
    EXPECT_EQ(Files(), before);
    // 40 is unused, so it replaces Ann's 1. The last ID rises from 2 to 40, which is why Cy gets
    // 41 once automatic IDs are back.
    TDataCursor::PutRecordID(40, current.data());
    cursor->ModifyRecord(current.data(), true, true);
    EXPECT_EQ(cursor->GetLastRecordID(), 40);
    ExpectIndexesComplete(*cursor);
    cursor->SetSuppressAutoIncValues(false);
    EXPECT_EQ(Append(*cursor, "Cy", 3), 41);
}

TEST_F(RecordChangeTest, DeleteFreesKeysBlobsAndTheSlotForReuse) {
    auto cursor = Open();
    // 2000 bytes need at least four blocks of 512, so the delete has a chain to free and not just
    // a single block.
    Append(*cursor, "Ann", 1, std::string(2000, 'a'));
    Append(*cursor, "Bob", 2);
    engine::TDataTable& table = *cursor->GetTable();
    engine::TBlobFile* blobs = table.BlobFile();
    ASSERT_NE(blobs, nullptr);
    // A next free block equal to the file size means that no block inside the file is free and the
    // next one would be added at the end.
    EXPECT_EQ(blobs->GetNextFreeBlockPtr(), blobs->GetFileSize());
    std::vector<std::uint8_t> current(cursor->GetRecordSize());
    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(current.data()), 0);
    cursor->DeleteRecord(current.data(), true);
    EXPECT_EQ(table.IndexFile().GetActualRecordCount(), 1);
    // The memo's first block heads the free chain now.
    EXPECT_EQ(blobs->GetNextFreeBlockPtr() % 512, 0);
    EXPECT_LT(blobs->GetNextFreeBlockPtr(), blobs->GetFileSize());
    // The cursor stands on the remaining record.
    EXPECT_EQ(cursor->GetPhysicalRecordNumber(), 2);
    ExpectIndexesComplete(*cursor);

    // The freed slot is used again, with a new ID; the name is free again.
    EXPECT_EQ(Append(*cursor, "Ann", 5), 3);
    EXPECT_EQ(cursor->GetPhysicalRecordNumber(), 1);
    // Still 2: the data file did not grow for the third append.
    EXPECT_EQ(table.DataFile().GetPhysicalRecordsUsed(), 2);
    ExpectIndexesComplete(*cursor);
}

TEST_F(RecordChangeTest, DeleteWithADamagedBlobChainStillDeletesTheRecord) {
    std::int32_t first = 0;
    {
        auto cursor = Open();
        Append(*cursor, "Ann", 1, std::string(2000, 'a'));
        cursor->SetToBegin();
        std::vector<std::uint8_t> current(cursor->GetRecordSize());
        ASSERT_EQ(cursor->GetNextRecord(current.data()), 0);
        // The memo field holds its flag byte first and then the four-byte offset of the first
        // block, hence the 1 added to the field's offset.
        first = engine::le::GetI32(current.data(), cursor->GetFieldDefinition(kNotes).GetOffset() + 1u);
    }
    // The first block's next link points into the middle of a block.
    {
        std::fstream file(FilePath(".BLB"), std::ios::binary | std::ios::in | std::ios::out);
        // The link to the next block sits four bytes into a block.
        file.seekp(first + 4);
        // 777 is 512 + 265, so it is not a block boundary and cannot be the start of a block.
        const std::int32_t bad = 777;
        file.write(reinterpret_cast<const char*>(&bad), 4);
    }
    // Opened after the damage, so the delete works on the file as it was changed.
    auto cursor = Open();
    std::vector<std::uint8_t> current(cursor->GetRecordSize());
    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(current.data()), 0);
    cursor->DeleteRecord(current.data(), true);
    // The record and its keys must go even though the rest of its memo chain cannot be followed.
    EXPECT_EQ(cursor->GetTable()->IndexFile().GetActualRecordCount(), 0);
    ExpectIndexesComplete(*cursor);
    // Looks at record 1 in the data file directly, since a walk with the cursor passes over
    // deleted records.
    engine::TRecordHold record(cursor->GetTable()->DataFile(), 1);
    EXPECT_TRUE(record->GetIsDeleted());
}

// Changes without repositioning leave the cursor's stamps behind its own
// flushes; a change that then reads a block from disk must not take them
// for another writer's and give up half way (8708).
TEST_F(RecordChangeTest, AChangeReadingFromDiskAfterUnrepositionedChangesCompletes) {
    auto cursor = Open();
    Append(*cursor, "Ann", 1, std::string(2000, 'a'));
    std::vector<std::uint8_t> current(cursor->GetRecordSize());
    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(current.data()), 0);
    // The second argument is false, so the cursor is not repositioned and its stamps stay as they
    // were before this change.
    cursor->DeleteRecord(current.data(), false);
    // Ann's blocks head the free chain; the next value takes them from disk.
    cursor->GetTable()->FreeBuffers(false, false);
    // 1500 bytes need fewer blocks than the 2000 freed, so the value fits into the free chain.
    std::vector<std::uint8_t> record = Record(*cursor, "Bob", 2, std::string(1500, 'b'));
    cursor->AppendRecord(record.data(), false);
    cursor->FreeAllBlobs();
    ExpectIndexesComplete(*cursor);
    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(current.data()), 0);
    ASSERT_EQ(cursor->OpenBlob(kNotes, current.data(), false, engine::bomRead), 0);
    std::int32_t size = 0;
    ASSERT_EQ(cursor->GetBlobSize(kNotes, current.data(), false, size), 0);
    // The full length shows that the append ran to its end after reading the freed blocks.
    EXPECT_EQ(size, 1500);
}

TEST_F(RecordChangeTest, AFreeChainHeadThatIsALiveRecordIsNotReused) {
    auto cursor = Open();
    Append(*cursor, "Ann", 1);
    engine::TDataTable& table = *cursor->GetTable();
    // Makes the header name Ann's live record as the next free one. The change and its flush are
    // done under the table's write lock, so the append below starts from a header that is already
    // wrong.
    table.WriteLockTable();
    table.DataFile().SetNextFreeRecordNumber(1);
    table.FlushBuffers(false, true, false);
    table.WriteUnlockTable();
    Append(*cursor, "Bob", 2);
    // Bob goes into a new slot; taking record 1 would have overwritten Ann.
    EXPECT_EQ(cursor->GetPhysicalRecordNumber(), 2);
    // The bad chain is dropped as well: 0 means that there is no free record, so the next append
    // does not meet it again.
    EXPECT_EQ(table.DataFile().GetHeader().GetFirstFreeRecord(), 0);
    ExpectIndexesComplete(*cursor);
}

TEST_F(RecordChangeTest, RecordLocksAndStaleCopies) {
    auto first = Open();
    Append(*first, "Ann", 1);
    // Opened after the append, so both cursors start with the same current copy of Ann.
    auto second = Open();
    std::vector<std::uint8_t> mine(first->GetRecordSize());
    std::vector<std::uint8_t> theirs(first->GetRecordSize());
    first->SetToBegin();
    ASSERT_EQ(first->GetNextRecord(mine.data()), 0);
    second->SetToBegin();
    ASSERT_EQ(second->GetNextRecord(theirs.data()), 0);
    ASSERT_EQ(first->GetCurrentRecord(mine.data(), true), 0);
    // The same process holds it: refused at once.
    EXPECT_EQ(EngineCode([&] { second->GetCurrentRecord(theirs.data(), true); }), 10258);
    // A delete needs the record lock too and runs into the same refusal, although this caller did
    // not ask for a lock.
    EXPECT_EQ(EngineCode([&] { second->DeleteRecord(theirs.data(), true); }), 10258);
    const std::int32_t count = 5;
    first->PutField(kCount, mine.data(), false, &count);
    first->ModifyRecord(mine.data(), true, true);
    // The second cursor's copy is stale now.
    EXPECT_EQ(EngineCode([&] { second->DeleteRecord(theirs.data(), true); }), 8708);
    EXPECT_EQ(first->GetTable()->IndexFile().GetActualRecordCount(), 1);
}

TEST_F(RecordChangeTest, ReadOnlyCursorsCannotChangeRecords) {
    // Built by hand because Open has no read-only choice, and the setting has to be made before
    // OpenCursor.
    auto cursor = std::make_unique<TDataCursor>(directory);
    cursor->SetTableName("PEOPLE");
    cursor->SetReadOnly(true);
    cursor->OpenCursor();
    // Filling the buffer works on a read-only cursor, since nothing is stored yet; the refusal
    // comes from the append.
    std::vector<std::uint8_t> record = Record(*cursor, "Ann", 1);
    EXPECT_EQ(EngineCode([&] { cursor->AppendRecord(record.data(), true); }), 11013);
}

TEST_F(RecordChangeTest, DeleteAllBlobsEmptiesTheRecordsBlobsOnModify) {
    auto cursor = Open();
    Append(*cursor, "Ann", 1, std::string(1200, 'n'));
    engine::TBlobFile* blobs = cursor->GetTable()->BlobFile();
    ASSERT_NE(blobs, nullptr);
    std::vector<std::uint8_t> current(cursor->GetRecordSize());
    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(current.data()), 0);
    ASSERT_EQ(cursor->GetCurrentRecord(current.data(), true), 0);
    // Clears the memos through the record buffer; the modify that follows stores the result.
    cursor->DeleteAllBlobs(current.data());
    cursor->ModifyRecord(current.data(), true, true);
    cursor->FreeAllBlobs();
    // Starts as false, so the check below passes only if GetField really reports the field as
    // blank. The null pointer asks for that flag without a value.
    bool blank = false;
    cursor->GetField(kNotes, cursor->GetCurrentRecordBuffer(), blank, nullptr);
    EXPECT_TRUE(blank);
    // All three blocks are free again.
    EXPECT_LT(blobs->GetNextFreeBlockPtr(), blobs->GetFileSize());
    ExpectIndexesComplete(*cursor);
}

TEST_F(RecordChangeTest, BlobBuffersOfTwoRecordsAreNotFlushedTogether) {
    auto cursor = Open();
    Append(*cursor, "Ann", 1);
    Append(*cursor, "Bob", 2);
    std::vector<std::uint8_t> first(cursor->GetRecordSize());
    std::vector<std::uint8_t> second(cursor->GetRecordSize());
    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(first.data()), 0);
    ASSERT_EQ(cursor->GetNextRecord(second.data()), 0);
    // Both memos are written through one cursor, which leaves it with open blob buffers for two
    // different records.
    for (std::vector<std::uint8_t>* record : {&first, &second}) {
        ASSERT_EQ(cursor->OpenBlob(kNotes, record->data(), false, engine::bomReadWrite), 0);
        ASSERT_EQ(cursor->PutBlob(kNotes, record->data(), false, 2, "xy", 0), 0);
    }
    ASSERT_EQ(cursor->GetCurrentRecord(second.data(), false), 0);
    const std::string before = Files();
    // The read above replaced the contents of this buffer, so the memo is opened and written once
    // more. The memo of the first record has stayed open all the time.
    ASSERT_EQ(cursor->OpenBlob(kNotes, second.data(), false, engine::bomReadWrite), 0);
    ASSERT_EQ(cursor->PutBlob(kNotes, second.data(), false, 2, "xy", 0), 0);
    // Locks the current record without reading it again; GetCurrentRecord would lock it too, but
    // would overwrite the memo just put into the buffer.
    cursor->UserWriteLockRecord(0);
    // The first record's memo is still open in the cursor, so storing the second one is refused as
    // a whole instead of writing both or leaving one out.
    EXPECT_EQ(EngineCode([&] { cursor->ModifyRecord(second.data(), true, true); }), 8963);
    EXPECT_EQ(Files(), before);
}

TEST_F(RecordChangeTest, CallbacksAreKeptUntilCloseExceptTheUpgradeOnes) {
    auto cursor = Open();
    // Only the address matters: it lets the test recognise its own context in what the cursor
    // hands back.
    int context = 0;
    int calls = 0;
    // One lambda serves the repair, index, copy, optimize and restructure callbacks, which share a
    // signature. The upgrade progress callback gets a string and needs its own.
    const auto progress = [&calls](void*, std::int32_t, std::uint16_t) { ++calls; };
    const auto log = [&calls](void*, const std::string&) { ++calls; };
    cursor->SetRepairProgressCallback(&context, progress);
    cursor->SetRepairLogCallback(&context, log);
    cursor->SetUpgradeProgressCallback(&context, [&calls](void*, const std::string&, std::uint16_t) { ++calls; });
    cursor->SetUpgradeLogCallback(&context, log);
    cursor->SetIndexProgressCallback(&context, progress);
    cursor->SetCopyProgressCallback(&context, progress);
    cursor->SetOptimizeProgressCallback(&context, progress);
    cursor->SetRestructureProgressCallback(&context, progress);
    cursor->SetDataLostCallback(&context, [&calls](void*, engine::TDataLossCause, const std::string&,
                                                   bool&, bool&) { ++calls; });
    EXPECT_EQ(cursor->GetRepairLogCallback().context, &context);
    // Calls the stored function directly, so the count going from 0 to 1 shows that the getter
    // returns the one that was set.
    cursor->GetOptimizeProgressCallback().function(&context, 1, 50);
    EXPECT_EQ(calls, 1);
    cursor->CloseCursor(false);
    // An empty function converts to false, so these checks show which callbacks the close has
    // cleared and, at the end, that the two for upgrades are still set.
    EXPECT_FALSE(cursor->GetRepairProgressCallback().function);
    EXPECT_FALSE(cursor->GetDataLostCallback().function);
    EXPECT_EQ(cursor->GetIndexProgressCallback().context, nullptr);
    EXPECT_TRUE(cursor->GetUpgradeProgressCallback().function);
    EXPECT_TRUE(cursor->GetUpgradeLogCallback().function);
}

}  // namespace
}  // namespace veldor::test

namespace veldor::test {
namespace {

std::string CurrentName(engine::TDataCursor& cursor) {
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    if (cursor.GetCurrentRecord(record.data(), false) != 0) return "<none>";
    char name[32] = {};
    bool blank = false;
    cursor.GetField(2, record.data(), blank, name);  // Name
    return name;
}

// Walks from the start until GetNextRecord reports something other than 0, in the order of the
// active index and through an active filter. The cursor ends up behind the last record, so callers
// have to position it again.
std::vector<std::string> NamesInOrder(engine::TDataCursor& cursor) {
    std::vector<std::string> names;
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) {
        char name[32] = {};
        bool blank = false;
        cursor.GetField(2, record.data(), blank, name);  // Name
        names.emplace_back(name);
    }
    return names;
}

// Changes made while the cursor follows a secondary index leave it on the
// new or changed record in that index's order, and on the next one after a
// delete.
TEST_F(RecordChangeTest, ChangesUnderAnIndexRepositionInThatOrder) {
    auto cursor = Open();
    cursor->SetIndexName("ByName");
    // Appended out of order on purpose: Bob comes last but sorts second, so the step after it
    // leads to Mia and not to the end of the table.
    for (const char* name : {"Mia", "Ann", "Zoe", "Bob"}) Append(*cursor, name, 1);
    EXPECT_EQ(CurrentName(*cursor), "Bob");
    std::vector<std::uint8_t> record(cursor->GetRecordSize());
    ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
    EXPECT_EQ(CurrentName(*cursor), "Mia");
    EXPECT_EQ(NamesInOrder(*cursor), (std::vector<std::string>{"Ann", "Bob", "Mia", "Zoe"}));

    // Rename Ann to Pat: the cursor follows the record to its new place.
    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
    cursor->PutField(kName, record.data(), false, "Pat");
    // The order is now Bob, Mia, Pat, Zoe. If the cursor had stayed at Ann's old place, the next
    // step would give Bob or Mia and not Zoe.
    cursor->ModifyRecord(record.data(), false, true);
    EXPECT_EQ(CurrentName(*cursor), "Pat");
    ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
    EXPECT_EQ(CurrentName(*cursor), "Zoe");

    // Deleting Mia lands on the next name.
    cursor->SetToBegin();
    // Ann is Pat by now, so the first step gives Bob and the second gives Mia.
    ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
    ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
    ASSERT_EQ(CurrentName(*cursor), "Mia");
    cursor->DeleteRecord(record.data(), true);
    EXPECT_EQ(CurrentName(*cursor), "Pat");
    EXPECT_EQ(NamesInOrder(*cursor), (std::vector<std::string>{"Bob", "Pat", "Zoe"}));
    EXPECT_EQ(cursor->GetRecordCount(), 3);
    ExpectIndexesComplete(*cursor);
}

// A primary index with no secondary index beside it still orders the
// table, and deleted records are reused.
TEST_F(RecordChangeTest, APrimaryIndexAloneOrdersTheTableAndReusesDeletedRecords) {
    engine::TTableDefinition definition = PeopleTable();
    // Replaces all three indexes with a primary one on Name, so ExpectIndexesComplete, which looks
    // at slots 1 and 2 as well, does not fit this table.
    definition.indexes = {IndexOn("", kName, true)};
    Create("NAMES", definition);
    // Open is tied to PEOPLE, so the cursor for this second table is set up by hand.
    auto cursor = std::make_unique<engine::TDataCursor>(directory);
    cursor->SetTableName("NAMES");
    cursor->OpenCursor();
    for (const char* name : {"Mia", "Ann", "Zoe"}) Append(*cursor, name, 1);
    EXPECT_EQ(NamesInOrder(*cursor), (std::vector<std::string>{"Ann", "Mia", "Zoe"}));

    std::vector<std::uint8_t> record(cursor->GetRecordSize());
    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
    // Noted before the delete, because the delete moves the cursor on to another record.
    const std::int32_t annSlot = cursor->GetPhysicalRecordNumber();
    cursor->DeleteRecord(record.data(), true);
    Append(*cursor, "Bob", 1);
    // Bob sits in Ann's old slot but is still found by name order, which comes from the index and
    // not from the place in the file.
    EXPECT_EQ(cursor->GetPhysicalRecordNumber(), annSlot);
    EXPECT_EQ(NamesInOrder(*cursor), (std::vector<std::string>{"Bob", "Mia", "Zoe"}));
}

}  // namespace
}  // namespace veldor::test

namespace veldor::test {
namespace {

// What a transaction's commit wrote stays: the records, their keys and the
// count, read back after the table was closed and opened again.
TEST_F(RecordChangeTest, ACommittedTransactionKeepsItsAppends) {
    auto cursor = Open();
    std::vector<std::uint8_t> kept = Record(*cursor, "Kept", 2);
    directory->StartTransaction();
    cursor->AppendRecord(kept.data(), true);
    // Moving inside the transaction must not take our own changes for
    // another writer's.
    cursor->Refresh();
    cursor->SetToBegin();
    std::vector<std::uint8_t> read(cursor->GetRecordSize());
    EXPECT_EQ(cursor->GetNextRecord(read.data()), 0);
    // The uncommitted record already counts for the cursor inside the transaction.
    EXPECT_EQ(cursor->GetPhysicalRecordsUsed(), 1);
    directory->CommitTransaction(true);
    // Closed by name, because the assignment below opens the new cursor before it destroys the old
    // one; without this the table would stay open in between.
    cursor->CloseCursor(true);
    cursor = Open();
    EXPECT_EQ(cursor->GetRecordCount(), 1);
    std::vector<std::uint8_t> record(cursor->GetRecordSize());
    // Reads from the end backwards, which reaches the same single record as a walk from the start
    // would.
    cursor->SetToEnd();
    ASSERT_EQ(cursor->GetPriorRecord(record.data()), 0);
    char name[16] = {};
    bool blank = true;
    cursor->GetField(kName, record.data(), blank, name);
    EXPECT_STREQ(name, "Kept");
}

// Changes made without repositioning still reach the cursor's bitmaps: the
// filtered count and a walk right after them, with no refresh, see the
// appended, deleted and modified records. An exclusive cursor never
// detects changes, so nothing else would mend its view.
TEST_F(RecordChangeTest, UnrepositionedChangesKeepTheFilteredViewCurrent) {
    for (const bool exclusive : {false, true}) {
        SCOPED_TRACE(exclusive ? "exclusive" : "shared");
        // The second round uses the same table, where the records of the first are still stored.
        // The prefix keeps the names unique and lets the filter hide the other round's records.
        const std::string tag = exclusive ? "x" : "s";
        auto cursor = Open(exclusive);
        for (const auto& [name, count] : {std::pair{"a", 1}, {"b", 7}, {"c", 9}})
            Append(*cursor, tag + name, count);
        cursor->ActivateFilter(cursor->AddFilter(
            nullptr, "\"Count\" > 5 AND Name LIKE '" + tag + "%'", nullptr, true, nullptr, {}, false,
            false));
        // b with 7 and c with 9 pass; a with 1 does not.
        EXPECT_EQ(cursor->GetRecordCount(), 2);

        std::vector<std::uint8_t> record = Record(*cursor, tag + "d", 8);
        cursor->AppendRecord(record.data(), false);
        record = Record(*cursor, tag + "e", 2);
        cursor->AppendRecord(record.data(), false);
        // d with 8 joins the two, while e with 2 must stay out, so an append that simply adds one
        // to the count would give 4 and fail.
        EXPECT_EQ(cursor->GetRecordCount(), 3);

        cursor->SetToBegin();
        // a is filtered out, so the first record of the walk is b.
        ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
        ASSERT_EQ(CurrentName(*cursor), tag + "b");
        cursor->DeleteRecord(record.data(), false);
        EXPECT_EQ(cursor->GetRecordCount(), 2);

        cursor->SetToBegin();
        ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
        ASSERT_EQ(CurrentName(*cursor), tag + "c");
        const std::int32_t low = 1;
        cursor->PutField(kCount, record.data(), false, &low);
        cursor->ModifyRecord(record.data(), false, false);
        // c drops from 9 to 1 and leaves the filter without being deleted, so d is the only one
        // left.
        EXPECT_EQ(cursor->GetRecordCount(), 1);
        EXPECT_EQ(NamesInOrder(*cursor), (std::vector<std::string>{tag + "d"}));
        // The count is asked for again because the walk in between must not change it.
        EXPECT_EQ(cursor->GetRecordCount(), 1);
    }
}

}  // namespace
}  // namespace veldor::test

namespace veldor::test {
namespace {

// Appends through a cursor of a second session: to the first session's
// cursors that is another writer, seen only through the stamps.
void AppendFromAnotherSession(const std::string& path,
                              const std::function<void(engine::TDataCursor&)>& append) {
    // Kept so that it can be made current again at the end; the rest of the test goes on working
    // with this session.
    engine::TDataSession& mine = engine::GetCurrentDataSession();
    engine::TDataSession* other = nullptr;
    engine::StartDataSession(other);
    // The new session has to be current before its directory and cursor are opened and used.
    engine::SetCurrentDataSession(other);
    {
        engine::TDataDirectory* directory = other->OpenDataDirectory(path, path);
        engine::TDataCursor writer(directory);
        writer.SetTableName("PEOPLE");
        writer.OpenCursor();
        append(writer);
        // The cursor object lives until the end of the block, which is after the directory is
        // closed, so it is closed explicitly before that.
        writer.CloseCursor(false);
        other->CloseDataDirectory(directory);
    }
    engine::CloseDataSession(other);
    engine::SetCurrentDataSession(&mine);
}

// A change seen at a walk's first step rebuilds the bitmaps; the cursor
// must still start at the first record, in every order and both ways.
TEST_F(RecordChangeTest, AnotherWritersChangeSeenAtTheFirstStepSkipsNoRecord) {
    for (const char* index : {"", "ByName", "ByCount"}) {
        SCOPED_TRACE(index);
        // Each round starts from an empty table, the first one included, as SetUp has already
        // created it. The IDs begin at 1 again and no records of the round before are left.
        directory->DeleteDataTable("PEOPLE", false);
        Create("PEOPLE", PeopleTable());
        auto reader = Open();
        reader->SetIndexName(index);
        for (const auto& [name, count] : {std::pair{"a", 1}, {"b", 7}, {"c", 9}, {"d", 8}})
            Append(*reader, name, count);
        reader->ActivateFilter(reader->AddFilter(nullptr, "\"Count\" > 5", nullptr, true, nullptr,
                                                 {}, false, false));
        // The first full walk builds the filtered view of b, c and d, so that the writer's change
        // below finds it already in place.
        ASSERT_EQ(NamesInOrder(*reader).size(), 3u);

        AppendFromAnotherSession(dir.Path().string(),
                                 [this](engine::TDataCursor& writer) { Append(writer, "e", 6); });
        std::vector<std::string> names = NamesInOrder(*reader);
        // The walk order depends on the index: under ByCount it is e, b, d, c. Sorting makes one
        // expected list fit all three rounds. With its 6, e comes first there, so the walk has to
        // start on a record that was not in the old view.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"b", "c", "d", "e"}));

        // f comes last in each of the three orders, by ID, by name and by its count of 50, so the
        // walk backwards has to begin with the new record.
        AppendFromAnotherSession(dir.Path().string(),
                                 [this](engine::TDataCursor& writer) { Append(writer, "f", 50); });
        std::vector<std::uint8_t> record(reader->GetRecordSize());
        reader->SetToEnd();
        int backwards = 0;
        while (reader->GetPriorRecord(record.data()) == 0) ++backwards;
        // b, c, d, e and f; a first step that lost its place while the view was rebuilt would give
        // 4.
        EXPECT_EQ(backwards, 5);
        // The reader has to be gone before the next round deletes the table.
        reader.reset();
    }
}

}  // namespace
}  // namespace veldor::test
