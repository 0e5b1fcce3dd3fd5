// Table and directory transactions: nothing reaches the disk before the
// commit, a rollback leaves the files byte for byte as they were, and an
// intermediate commit writes what was done so far and carries on.
#include "tests/storage/table_fixture_engine.h"

using namespace veldor::engine;
using namespace veldor::test;

namespace {

// A second session on the same files serves as the view from outside: what it counts has reached
// the disk, while `table` may also show uncommitted work.
class TableTransactions : public EngineTest {
protected:
    TableTransactions() {
        Make("BOOKS", 3, true);
        table = Open("BOOKS");
        other = OtherSession();
    }
    ~TableTransactions() override { CloseDataSession(other); }

    static TDataSession* OtherSession() {
        TDataSession* session = nullptr;
        StartDataSession(session);
        return session;
    }

    std::vector<FileImage> Files() const {
        return {FileContent(dir / "BOOKS.DAT"), FileContent(dir / "BOOKS.IDX"),
                FileContent(dir / "BOOKS.BLB")};
    }

    // What a second session sees on disk.
    std::int32_t RecordsSeenElsewhere() {
        // Opened afresh and closed again on each call, through its own session, so the count does
        // not come from what `table` keeps in memory.
        TDataDirectory* directory2 = other->OpenDataDirectory("d", dir.Path().string());
        TDataTable* seen = nullptr;
        EXPECT_EQ(directory2->OpenDataTable("BOOKS", seen, {}), 0);
        seen->PerformChangeDetection();
        const std::int32_t records = seen->DataFile().GetPhysicalRecordsUsed();
        EXPECT_EQ(directory2->CloseDataTable(seen, false), 0);
        other->CloseDataDirectory(directory2);
        return records;
    }

    // Touches several things that a rollback must undo: two new records (3 become 5), a byte
    // inside record 1 and the count in the index file. The flush is asked for here so that the
    // tests can show it has no effect on disk inside a transaction.
    void ChangeSomething() {
        table->WriteLockTable();
        AppendCount(*table, 900);
        AppendCount(*table, 1000);
        {
            // The hold ends with this block, before the flush.
            TRecordHold first(table->DataFile(), 1);
            first->GetRecordBufferPtr()[10] = 0x55;
            first->SetModified(true);
        }
        // Set by hand, since AppendCount works on the data file alone.
        table->IndexFile().SetActualRecordCount(5);
        table->FlushBuffers(false, true, true);
        table->WriteUnlockTable();
    }

    TDataTable* table = nullptr;
    TDataSession* other = nullptr;
};

TEST_F(TableTransactions, RollbackLeavesTheFilesByteForByte) {
    const std::vector<FileImage> before = Files();
    // An empty BLOB file would make its comparison say nothing.
    ASSERT_FALSE(before[2].empty());
    table->StartTransaction();
    EXPECT_TRUE(table->GetTransactionLockHeld());
    ChangeSomething();
    // Flushes inside the transaction write nothing.
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(RecordsSeenElsewhere(), 3);
    EXPECT_EQ(table->DataFile().GetPhysicalRecordsUsed(), 5);
    table->RollbackTransaction();
    EXPECT_FALSE(table->GetTransactionLockHeld());
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(table->DataFile().GetPhysicalRecordsUsed(), 3);
    // The byte changed in record 1 is undone in memory too, not just kept off the disk.
    EXPECT_EQ(CountOf(*table, 1), 100);
    EXPECT_EQ(table->IndexFile().GetActualRecordCount(), 0);
}

TEST_F(TableTransactions, CommitWritesEverythingWithNewStamps) {
    // Taken beforehand, as the commit must give both files a new stamp.
    const std::int32_t dataStamp = table->GetLastDataUpdateStamp();
    const std::int32_t indexStamp = table->GetLastIndexUpdateStamp();
    table->StartTransaction();
    ChangeSomething();
    table->CommitTransaction(true);
    EXPECT_FALSE(table->GetTransactionInProgress());
    EXPECT_FALSE(table->GetTransactionLockHeld());
    EXPECT_NE(table->GetLastDataUpdateStamp(), dataStamp);
    EXPECT_NE(table->GetLastIndexUpdateStamp(), indexStamp);
    EXPECT_EQ(RecordsSeenElsewhere(), 5);
}

TEST_F(TableTransactions, AnIntermediateCommitWritesAndCarriesOn) {
    table->StartTransaction();
    table->WriteLockTable();
    AppendCount(*table, 400);
    table->WriteUnlockTable();
    // No FlushBuffers came before, so the commit itself must write the fourth record.
    table->CommitTransaction(false);
    EXPECT_TRUE(table->GetTransactionInProgress());
    EXPECT_TRUE(table->GetTransactionLockHeld());
    EXPECT_EQ(RecordsSeenElsewhere(), 4);
    // The files as they are now become the baseline: the rollback below returns to four records,
    // not to the three at the start.
    const std::vector<FileImage> committed = Files();
    table->WriteLockTable();
    AppendCount(*table, 500);
    table->WriteUnlockTable();
    EXPECT_EQ(Files(), committed);
    table->RollbackTransaction();
    EXPECT_EQ(Files(), committed);
    EXPECT_EQ(table->DataFile().GetPhysicalRecordsUsed(), 4);
    EXPECT_EQ(CountOf(*table, 4), 400);
}

TEST_F(TableTransactions, DirectoryTransactionsSpanTheirTables) {
    Make("OTHER", 1);
    TDataTable* second = Open("OTHER");
    directory->StartTransaction();
    EXPECT_TRUE(table->GetTransactionInProgress());
    EXPECT_TRUE(second->GetTransactionInProgress());
    AppendCount(*table, 700);
    AppendCount(*second, 800);
    // A table closed during the transaction stays until it ends.
    ASSERT_EQ(directory->CloseDataTable(second, false), 0);
    EXPECT_EQ(directory->GetTableCount(), 2u);
    directory->CommitTransaction(true);
    EXPECT_FALSE(directory->GetInTransaction());
    // The commit lets go of the table closed earlier, so the count falls from two to one.
    EXPECT_EQ(directory->GetTableCount(), 1u);
    EXPECT_EQ(RecordsSeenElsewhere(), 4);

    directory->StartTransaction();
    AppendCount(*table, 701);
    directory->RollbackTransaction();
    // Still four: 700 was committed, 701 is gone.
    EXPECT_EQ(table->DataFile().GetPhysicalRecordsUsed(), 4);
}

}  // namespace
