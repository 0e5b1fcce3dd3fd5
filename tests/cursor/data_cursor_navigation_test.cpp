// Physical navigation, the current record, bookmarks and change detection
// through a cursor, with another process writing the same table.
#include "tests/cursor/cursor_fixture.h"
#include "tests/support/child_process.h"

using namespace veldor::engine;
using namespace veldor::test;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The constructor prepares BOOKS on disk and closes it again, so a test starts with a cursor of
// its own. Record 2 keeps its physical place: physical numbers 1, 3, 4 and 5 are the logical
// numbers 1 to 4.
class CursorNavigation : public CursorTest {
protected:
    // BOOKS: Count = 100, 200, ... 500, record 2 deleted.
    CursorNavigation() {
        Make("BOOKS", 5);
        TDataTable* table = Open("BOOKS");
        TRecord* record = nullptr;
        // The record is fetched into the file's own TRecord, changed in place and handed back with
        // PutRecord; the changes are made between these two calls.
        table->DataFile().GetRecord(nullptr, 2, false, false, 1, record);
        record->SetIsDeleted(true);
        record->SetModified(true);
        table->DataFile().PutRecord(record);
        // The change is flushed and the table closed before a cursor opens it. The close is
        // checked with EXPECT, because a fatal ASSERT cannot be used in a constructor.
        table->FlushBuffers(false, true, true);
        EXPECT_EQ(directory->CloseDataTable(table, false), 0);
    }

    static std::int32_t Count(TDataCursor& cursor, const Bytes& record) {
        std::int32_t value = 0;
        // The flag starts as true, so a field that GetField leaves alone reads as blank. Blank
        // becomes -1, a value that no record of BOOKS holds.
        bool blank = true;
        cursor.GetField(1, record.data(), blank, &value);
        return blank ? -1 : value;
    }

    // Every Count from the cursor's position to the end.
    static std::vector<std::int32_t> Forward(TDataCursor& cursor) {
        std::vector<std::int32_t> seen;
        Bytes record(cursor.GetRecordSize(), 0);
        while (cursor.GetNextRecord(record.data()) == 0) seen.push_back(Count(cursor, record));
        // The loop ends at the first code other than 0, and it leaves the cursor past the last
        // record. Callers that want the whole table must therefore start from the beginning.
        return seen;
    }
};

TEST_F(CursorNavigation, DeletedRecordsAreSkippedBothWays) {
    auto cursor = OpenCursor("BOOKS");
    EXPECT_EQ(cursor->GetRecordCount(), 4);
    EXPECT_EQ(cursor->GetBookmarkSize(), 4);
    EXPECT_EQ(Forward(*cursor), (std::vector<std::int32_t>{100, 300, 400, 500}));
    // The buffer is filled with 0xEE so that the comparison with zeros proves that a failed read
    // clears it, and does not just leave it untouched.
    Bytes record(cursor->GetRecordSize(), 0xEE);
    EXPECT_EQ(cursor->GetCurrentRecord(record.data(), false), ec::kEof);
    EXPECT_EQ(record, Bytes(record.size(), 0));
    std::vector<std::int32_t> back;
    while (cursor->GetPriorRecord(record.data()) == 0) back.push_back(Count(*cursor, record));
    // The first step back from the end returns the last record, so 500 is seen again; no record is
    // lost at the turn.
    EXPECT_EQ(back, (std::vector<std::int32_t>{500, 400, 300, 100}));
    EXPECT_EQ(cursor->GetCurrentRecord(record.data(), false), ec::kBof);
    // Going to a deleted record lands on the next live one.
    cursor->GotoPhysicalRecordNumber(2);
    // Physical record 2 is deleted, so the cursor rests on 3, which is the second live record and
    // so has the logical number 2.
    EXPECT_EQ(cursor->GetPhysicalRecordNumber(), 3);
    EXPECT_EQ(cursor->GetRecordNumber(), 2);
    cursor->GotoLogicalRecordNumber(4);
    // The fourth live record is physical record 5, because the deleted one takes up a physical
    // number but no logical one.
    EXPECT_EQ(cursor->GetPhysicalRecordNumber(), 5);
    ASSERT_EQ(cursor->GetCurrentRecord(record.data(), false), 0);
    EXPECT_EQ(Count(*cursor, record), 500);
    EXPECT_EQ(TDataCursor::GetBlobRecord(record.data()), 5);
}

TEST_F(CursorNavigation, BookmarksGoAndComeBack) {
    auto cursor = OpenCursor("BOOKS");
    Bytes record(cursor->GetRecordSize(), 0);
    cursor->GetNextRecord(record.data());
    cursor->GetNextRecord(record.data());
    // Two steps from the start pass 1 and 3, skipping the deleted 2. The bookmark is that physical
    // number as four bytes, lowest byte first.
    const Bytes mark = cursor->GetBookmark();
    EXPECT_EQ(mark, (Bytes{3, 0, 0, 0}));
    cursor->SetToEnd();
    EXPECT_TRUE(cursor->SetToBookmark(mark.data(), false, false));
    ASSERT_EQ(cursor->GetCurrentRecord(record.data(), false), 0);
    EXPECT_EQ(Count(*cursor, record), 300);
    // A deleted record's bookmark finds only the nearest record.
    const Bytes deleted{2, 0, 0, 0};
    // The second argument asks for the nearest record. Without it a bookmark of a deleted record
    // fails; with it the same bookmark succeeds.
    EXPECT_FALSE(cursor->SetToBookmark(deleted.data(), false, false));
    EXPECT_TRUE(cursor->SetToBookmark(deleted.data(), true, false));
    // These bytes are 256 with the lowest byte first. Comparing byte by byte would put 3 above it,
    // so the checks show that bookmarks compare as numbers.
    const Bytes higher{0, 1, 0, 0};
    EXPECT_EQ(cursor->CompareBookmarks(mark.data(), higher.data()), -1);
    EXPECT_EQ(cursor->CompareBookmarks(higher.data(), mark.data()), 1);
    EXPECT_EQ(cursor->CompareBookmarks(mark.data(), mark.data()), 0);
    // A clone sits on the same record.
    cursor->SetToBookmark(mark.data(), false, false);
    auto clone = cursor->CloneCursor();
    EXPECT_EQ(clone->GetPhysicalRecordNumber(), 3);
    // The scan of the clone starts behind record 3, so 300 itself is not returned again.
    EXPECT_EQ(Forward(*clone), (std::vector<std::int32_t>{400, 500}));
}

TEST_F(CursorNavigation, AnEmptyTableHasNoCurrentRecord) {
    Make("EMPTY", 0);
    auto cursor = OpenCursor("EMPTY");
    Bytes record(cursor->GetRecordSize(), 0xEE);
    // With no records at all the answer is kNoCurrentRecord, not the kBof or kEof a cursor gives
    // at the ends of a filled table. The buffer is cleared here too.
    EXPECT_EQ(cursor->GetCurrentRecord(record.data(), false), ec::kNoCurrentRecord);
    EXPECT_EQ(record, Bytes(record.size(), 0));
    EXPECT_EQ(cursor->GetNextRecord(record.data()), ec::kEof);
    EXPECT_EQ(cursor->GetPhysicalRecordNumber(), 0);
    EXPECT_EQ(cursor->CloneCurrentRecord(record.data()), ec::kNoCurrentRecord);
}

TEST_F(CursorNavigation, ACloneOfTheCurrentRecordHasItsValuesButNoHeader) {
    auto cursor = OpenCursor("BOOKS");
    Bytes record(cursor->GetRecordSize(), 0);
    cursor->GetNextRecord(record.data());
    cursor->GetNextRecord(record.data());
    Bytes copy(cursor->GetRecordSize(), 0xEE);
    ASSERT_EQ(cursor->CloneCurrentRecord(copy.data()), 0);
    Bytes expected(record.size(), 0);
    // The first 9 bytes are the record header and must come out as zeros; the field data behind
    // them is copied as it is. The 0xEE fill of copy makes a header left unwritten show up.
    std::copy(record.begin() + 9, record.end(), expected.begin() + 9);
    EXPECT_EQ(copy, expected);
}

TEST_F(CursorNavigation, ADeletedRecordLeavesTheBitmapsOnce) {
    auto cursor = OpenCursor("BOOKS");
    ASSERT_EQ(cursor->GetFilteredRecordCount(), 4);
    // This touches the cursor's bitmaps and not the record, which stays in the table. The scan
    // below skips it because its bit is cleared.
    cursor->DeleteRecordInBitmap(3);
    EXPECT_FALSE(cursor->NavigationBitmap().IsBitSet(3));
    EXPECT_FALSE(cursor->LiveBitmap().IsBitSet(3));
    EXPECT_EQ(cursor->GetFilteredRecordCount(), 3);
    // Again, and for a record that was never visible: the count holds.
    cursor->DeleteRecordInBitmap(3);
    // Record 2 was deleted by the fixture and has no bit to lose. Lowering the count without
    // testing the bit first would give 1 here, not 3.
    cursor->DeleteRecordInBitmap(2);
    EXPECT_EQ(cursor->GetFilteredRecordCount(), 3);
    EXPECT_EQ(Forward(*cursor), (std::vector<std::int32_t>{100, 400, 500}));
    // A record put back shows again.
    Bytes record(cursor->GetRecordSize(), 0);
    cursor->UpdateRecordInBitmap(3, record.data());
    EXPECT_EQ(cursor->GetFilteredRecordCount(), 4);
}

class CursorProcesses : public CursorNavigation {
protected:
    // The base class has already written and closed BOOKS, and peer_ is constructed before this
    // body runs, so the other process can be asked to open the table at once.
    CursorProcesses() {
        EXPECT_EQ(peer_.Ask("wait 200 5"), "ok");
        EXPECT_EQ(peer_.Ask("open " + dir.Path().string() + " BOOKS 0 0"), "ok");
    }
    ChildProcess peer_{{VELDOR_TABLE_PEER}};
};

TEST_F(CursorProcesses, AnotherProcesssAppendShowsAtTheNextMove) {
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly);
        // The cursor is set up by hand because the read-only flag has to be set before OpenCursor.
        auto cursor = std::make_unique<TDataCursor>(directory);
        cursor->SetTableName("BOOKS");
        cursor->SetReadOnly(readOnly);
        cursor->OpenCursor();
        Bytes record(cursor->GetRecordSize(), 0);
        cursor->GetNextRecord(record.data());
        cursor->GetNextRecord(record.data());
        ASSERT_EQ(Count(*cursor, record), 300);
        // The count is taken anew in each round, as the record appended in the first round is
        // still there in the second: 4 grows to 5, then 5 to 6.
        const std::int32_t before = cursor->GetRecordCount();
        EXPECT_EQ(peer_.Ask("append 900"), "ok");
        // The current record stays; the new one is reached.
        ASSERT_EQ(cursor->GetCurrentRecord(record.data(), false), 0);
        EXPECT_EQ(Count(*cursor, record), 300);
        EXPECT_EQ(cursor->GetRecordCount(), before + 1);
        const std::vector<std::int32_t> rest = Forward(*cursor);
        ASSERT_FALSE(rest.empty());
        EXPECT_EQ(rest.front(), 400);
        EXPECT_EQ(rest.back(), 900);
        // A read lock taken for a record read ends with the read.
        EXPECT_FALSE(cursor->GetTable()->GetReadLockHeld());
    }
}

// Steps read the headers once per read-ahead window: another process's
// change shows at the next scan from either end, and within a window of
// steps in a scan that never reads from disk.
TEST_F(CursorProcesses, StepsSeeAnotherProcesssChangeAtTheNextScanOrWindow) {
    auto cursor = OpenCursor("BOOKS");
    Bytes record(cursor->GetRecordSize(), 0);
    EXPECT_EQ(Forward(*cursor), (std::vector<std::int32_t>{100, 300, 400, 500}));
    EXPECT_EQ(peer_.Ask("append 700"), "ok");
    // The first scan has run to the end, so going back to the start begins a new scan, which must
    // pick up the appended record.
    cursor->SetToBegin();
    EXPECT_EQ(Forward(*cursor), (std::vector<std::int32_t>{100, 300, 400, 500, 700}));

    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
    EXPECT_EQ(peer_.Ask("append 800"), "ok");
    // No window holds more steps than its bytes: back and forth, then on.
    for (int step = 0; step < 65535; step += 2) {
        ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
        ASSERT_EQ(cursor->GetPriorRecord(record.data()), 0);
    }
    const std::vector<std::int32_t> rest = Forward(*cursor);
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.back(), 800);
    // The four live records of the fixture and the two appended ones make 6.
    EXPECT_EQ(cursor->GetRecordCount(), 6);
}

TEST_F(CursorProcesses, StrictChangeDetectionReadsUnderTheTableLock) {
    // The setting is made before the cursor is opened, so that it holds from the first read on.
    Session().StrictChangeDetection = true;
    auto cursor = OpenCursor("BOOKS");
    Bytes record(cursor->GetRecordSize(), 0);
    cursor->GetNextRecord(record.data());
    EXPECT_FALSE(cursor->GetTable()->GetReadLockHeld());
    EXPECT_EQ(peer_.Ask("append 700"), "ok");
    // The cursor neither returns to the start nor uses up a window here, unlike in the test above;
    // the append must show in the scan already under way.
    EXPECT_EQ(Forward(*cursor), (std::vector<std::int32_t>{300, 400, 500, 700}));
    EXPECT_FALSE(cursor->GetTable()->GetReadLockHeld());
}

}  // namespace
