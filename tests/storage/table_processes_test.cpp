// Tables shared between real processes: this test process and table_peer
// programs, each with its own engine over the same files.
#include "tests/storage/table_fixture_engine.h"
#include "tests/support/child_process.h"

#include <future>

using namespace veldor::engine;
using namespace veldor::test;

namespace {

// Two peers stand ready in each test, and the table in this process makes a third party. The peers
// give up a refused user lock at once (no retries), but wait for the internal table locks up to
// 200 times 5 ms, about a second.
class TableProcesses : public EngineTest {
protected:
    TableProcesses() {
        Make("BOOKS", 2);
        for (ChildProcess* peer : {&peer_, &third_}) {
            EXPECT_EQ(peer->Ask("wait 200 5"), "ok");
            EXPECT_EQ(peer->Ask("session 0 1"), "ok");
        }
    }

    // The peer splits its command at blanks, so the path must hold none. The last field,
    // read-only, stays 0.
    std::string OpenIn(ChildProcess& peer, bool exclusive = false) {
        return peer.Ask("open " + dir.Path().string() + " BOOKS " + (exclusive ? "1" : "0") + " 0");
    }


    // Members are destroyed before the base class, so both peers have ended by the time
    // EngineTest's destructor runs.
    ChildProcess peer_{{VELDOR_TABLE_PEER}};
    ChildProcess third_{{VELDOR_TABLE_PEER}};
};

TEST_F(TableProcesses, ExclusiveAndSharedOpensExcludeEachOther) {
    TOpenTableRequest exclusive;
    exclusive.exclusive = true;
    TDataTable* table = Open("BOOKS", exclusive);
    // OpenDataTable returns a failure as a negative code; the peer prints it with the sign turned.
    EXPECT_EQ(OpenIn(peer_), "error 11013");
    ASSERT_EQ(directory->CloseDataTable(table, false), 0);
    EXPECT_EQ(OpenIn(peer_), "ok");
    TDataTable* refused = nullptr;
    // The other way round: the peer's shared open keeps an exclusive one out, while a shared one
    // still gets in.
    EXPECT_EQ(directory->OpenDataTable("BOOKS", refused, exclusive), -ec::kAccessDenied);
    EXPECT_NE(Open("BOOKS"), nullptr);
}

TEST_F(TableProcesses, ARecordLockRefusesTheUserTableLockUntilItGoes) {
    ASSERT_EQ(OpenIn(peer_), "ok");
    TDataTable* table = Open("BOOKS");
    Session().LockRetryCount = 3;
    Session().LockWaitTime = 10;
    EXPECT_EQ(peer_.Ask("lockrecord 5"), "ok");
    EXPECT_EQ(EngineCode([&] { table->UserWriteLockTable(); }), ec::kTableLocked);
    EXPECT_EQ(EngineCode([&] { table->UserWriteLockRecord(5); }), ec::kRecordInUse);
    EXPECT_TRUE(table->RecordIsLocked(5));
    EXPECT_FALSE(table->RecordIsLocked(4));
    EXPECT_EQ(peer_.Ask("unlockrecord 5"), "ok");
    table->UserWriteLockTable();
    EXPECT_TRUE(table->GetUserTableLockHeld());
    EXPECT_EQ(peer_.Ask("lockrecord 1"), "error 10258");
    EXPECT_EQ(peer_.Ask("locktable"), "error 10241");
}

TEST_F(TableProcesses, AWriterWaitsForEveryReader) {
    ASSERT_EQ(OpenIn(peer_), "ok");
    ASSERT_EQ(OpenIn(third_), "ok");
    TDataTable* table = Open("BOOKS");
    EXPECT_EQ(peer_.Ask("readlock"), "ok");
    EXPECT_EQ(third_.Ask("readlock"), "ok");
    // 20 tries of 5 ms, about a tenth of a second, are enough for a refusal that is certain while
    // both readers stay.
    SetInternalLockWaitForTesting({20, 5});
    EXPECT_EQ(EngineCode([&] { table->WriteLockTable(); }), ec::kLockFailure);
    EXPECT_FALSE(table->GetWriteLockHeld());
    // With the full wait the writer gets through once both readers let go.
    SetInternalLockWaitForTesting({2000, 5});
    // The writer needs its own thread because the peers are told to let go from this one while it
    // waits. Until writer.get() returns, only that thread touches the table; the outcome is the
    // same if the readers leave before its first try.
    auto writer = std::async(std::launch::async, [&] { return EngineCode([&] { table->WriteLockTable(); }); });
    EXPECT_EQ(peer_.Ask("readunlock"), "ok");
    EXPECT_EQ(third_.Ask("readunlock"), "ok");
    EXPECT_EQ(writer.get(), 0);
    EXPECT_TRUE(table->GetWriteLockHeld());
    EXPECT_EQ(peer_.Ask("readlock"), "error 10249");
    table->WriteUnlockTable();
    EXPECT_EQ(peer_.Ask("readlock"), "ok");
}

TEST_F(TableProcesses, UnlocksInsideATransactionWaitForItsEnd) {
    ASSERT_EQ(OpenIn(peer_), "ok");
    TDataTable* table = Open("BOOKS");
    table->StartTransaction();
    table->UserWriteLockRecord(1);
    table->UserWriteLockRecord(2);
    // Only marks the lock for release: giving it up now would let the peer build on data that may
    // yet be rolled back.
    table->UserWriteUnlockRecord(1);
    EXPECT_TRUE(table->GetRecordDeferred(1));
    EXPECT_EQ(peer_.Ask("lockrecord 1"), "error 10258");
    table->CommitTransaction(false);
    // An intermediate commit lets the deferred record go; the transaction
    // and the other record lock stay.
    // (The peer sees the committed change as it takes the lock.)
    EXPECT_EQ(peer_.Ask("lockrecord 1"), "changed");
    EXPECT_EQ(peer_.Ask("lockrecord 2"), "error 10258");
    EXPECT_TRUE(table->GetTransactionInProgress());
    table->UserWriteUnlockRecord(2);
    EXPECT_EQ(peer_.Ask("lockrecord 2"), "error 10258");
    table->RollbackTransaction();
    // A rollback releases deferred records as well. The answer is "ok" and not "changed" because
    // it wrote nothing to the files.
    EXPECT_EQ(peer_.Ask("lockrecord 2"), "ok");
}

// The commit releases adjacent deferred records together; records locked
// again, or never unlocked, stay locked for the other process.
TEST_F(TableProcesses, ACommitReleasesEveryDeferredRecordAndNoOther) {
    ASSERT_EQ(OpenIn(peer_), "ok");
    TDataTable* table = Open("BOOKS");
    table->StartTransaction();
    for (std::int32_t n = 1; n <= 9; ++n) table->UserWriteLockRecord(n);
    for (std::int32_t n : {1, 2, 3, 5, 6, 7, 8, 9}) table->UserWriteUnlockRecord(n);
    // Taking record 8 again withdraws its pending unlock. At the commit 1 to 3, 5 to 7 and 9 go,
    // while 4 and 8 stay.
    table->UserWriteLockRecord(8);
    table->CommitTransaction(true);
    for (std::int32_t n = 1; n <= 10; ++n) {
        SCOPED_TRACE(n);
        const bool held = n == 4 || n == 8;
        // The first lock the peer gets may report the commit as a change and later ones not, so
        // both answers count as success.
        const std::string reply = peer_.Ask("lockrecord " + std::to_string(n));
        if (held) EXPECT_EQ(reply, "error 10258");
        else EXPECT_TRUE(reply == "ok" || reply == "changed") << reply;
        EXPECT_EQ(table->CheckForRecordWriteLock(n), held);
    }
    for (std::int32_t n : {4, 8}) table->UserWriteUnlockRecord(n);
    EXPECT_EQ(peer_.Ask("lockrecord 4"), "ok");
    EXPECT_EQ(peer_.Ask("lockrecord 8"), "ok");
}

TEST_F(TableProcesses, AChangeIsSeenAtTheNextRead) {
    ASSERT_EQ(OpenIn(peer_), "ok");
    TDataTable* table = Open("BOOKS");
    EXPECT_EQ(CountOf(*table, 2), 200);
    EXPECT_EQ(peer_.Ask("append 300"), "ok");
    EXPECT_TRUE(table->ReadLockTable());
    EXPECT_EQ(table->DataFile().GetPhysicalRecordsUsed(), 3);
    EXPECT_EQ(CountOf(*table, 3), 300);
    table->ReadUnlockTable();

    table->WriteLockTable();
    AppendCount(*table, 400);
    // AppendCount leaves the record in memory; it has to be written while the write lock still
    // stands.
    table->FlushBuffers(false, false, false);
    table->WriteUnlockTable();
    EXPECT_EQ(peer_.Ask("count"), "4");
    EXPECT_EQ(peer_.Ask("value 4"), "400");
}

TEST_F(TableProcesses, AKilledProcessLeavesNoLocks) {
    ASSERT_EQ(OpenIn(peer_), "ok");
    TDataTable* table = Open("BOOKS");
    EXPECT_EQ(peer_.Ask("lockrecord 2"), "ok");
    EXPECT_EQ(peer_.Ask("start"), "ok");
    EXPECT_EQ(peer_.Ask("readlock"), "ok");
    // Two ranges for three commands: the read lock lies in the index file.
    EXPECT_EQ(Held("BOOKS.DAT", 0, 0x80000000ULL).size(), 2u);
    // Kill returns only after the process is reaped, so the system has already dropped its locks.
    peer_.Kill();
    EXPECT_TRUE(Held("BOOKS.DAT", 0, 0x80000000ULL).empty());
    EXPECT_TRUE(Held("BOOKS.IDX", 0, 0x80000000ULL).empty());
    // With no retries, a record lock left behind would show at once.
    Session().LockRetryCount = 0;
    EXPECT_NO_THROW(table->UserWriteLockRecord(2));
    EXPECT_NO_THROW(table->WriteLockTable());
}

TEST_F(TableProcesses, TheLockBytesLieAtTheirOffsets) {
    ASSERT_EQ(OpenIn(peer_), "ok");
    EXPECT_EQ(peer_.Ask("writelock"), "ok");
    auto data = Held("BOOKS.DAT", 0, 0x80000000ULL);
    ASSERT_EQ(data.size(), 1u);
    // The table write lock is two ranges: the last byte below 2 GiB in the data file, and the
    // whole reader range in the index file, which cannot be had while a reader holds a byte of it.
    EXPECT_EQ(data[0].start, 0x7FFFFFFFu);
    EXPECT_EQ(data[0].length, 1u);
    auto index = Held("BOOKS.IDX", 0, 0x80000000ULL);
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index[0].start, 0x7FFF0000u);
    EXPECT_EQ(index[0].length, 65535u);
    EXPECT_EQ(peer_.Ask("writeunlock"), "ok");

    EXPECT_EQ(peer_.Ask("lockrecord 5"), "ok");
    EXPECT_EQ(peer_.Ask("semaphore 1"), "ok");
    data = Held("BOOKS.DAT", 0, 0x80000000ULL);
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[0].start, 2047483643u);          // semaphore 1
    EXPECT_EQ(data[1].start, 2147483646u - 5u);     // record 5
    EXPECT_TRUE(data[1].exclusive);
    EXPECT_EQ(peer_.Ask("unlockrecord 5"), "ok");
    EXPECT_EQ(peer_.Ask("locktable"), "ok");
    // Record n lies at 2147483646 - n, so record 1 is the last byte of this range, 2147483645, and
    // record 100000001 the first, 2047483645. The table lock thus meets the record locks in that
    // span, but not the semaphores, the highest of which lies at 2047483643.
    data = Held("BOOKS.DAT", 2047483645, 100000001);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].start, 2047483645u);
    EXPECT_EQ(data[0].length, 100000001u);
    EXPECT_EQ(peer_.Ask("unlocktable"), "ok");

    EXPECT_EQ(peer_.Ask("readlock"), "ok");
    index = Held("BOOKS.IDX", 0, 0x80000000ULL);
    ASSERT_EQ(index.size(), 1u);
    // A reader takes a single byte somewhere in the range, which leaves room for other readers.
    EXPECT_GE(index[0].start, 0x7FFF0000u);
    EXPECT_LE(index[0].start, 0x7FFFFFFEu);
    EXPECT_EQ(index[0].length, 1u);
}

// A rename that fails part way (another process holds the BLOB file open)
// puts back what it moved: the table is never split across two names.
TEST_F(TableProcesses, AFailedRenameMovesEverythingBack) {
    Make("DOCS", 1, true);
    ChildProcess holder{{VELDOR_FILE_LAYER_HELPER}};
    ASSERT_EQ(holder.Ask("open 1 " + (dir / "DOCS.BLB").string() + " 0"), "ok");
    EXPECT_EQ(directory->RenameDataTable("DOCS", "MOVED", false, false), -ec::kAccessDenied);
    for (const char* name : {"DOCS.DAT", "DOCS.IDX", "DOCS.BLB"})
        EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
    for (const char* name : {"MOVED.DAT", "MOVED.IDX", "MOVED.BLB"})
        EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
    ASSERT_EQ(holder.Ask("close 1"), "ok");
    EXPECT_EQ(directory->RenameDataTable("DOCS", "MOVED", false, false), 0);
    EXPECT_NE(Open("MOVED"), nullptr);
}

// A missing index file is made only under the table write lock, so two
// processes opening the table at once never both build it.
TEST_F(TableProcesses, AMissingIndexIsMadeUnderTheTableWriteLock) {
    std::filesystem::remove(dir / "BOOKS.IDX");
    ChildProcess holder{{VELDOR_FILE_LAYER_HELPER}};
    ASSERT_EQ(holder.Ask("open 1 " + (dir / "BOOKS.DAT").string() + " 0"), "ok");
    // Offset 2147483647 is 0x7FFFFFFF, the data file's table write lock byte: the holder plays a
    // process that is busy with the table. The peer gives up after about a second and must not
    // have made the index.
    ASSERT_EQ(holder.Ask("lock 1 2147483647 1"), "ok");
    EXPECT_EQ(OpenIn(peer_), "error 10249");
    EXPECT_FALSE(std::filesystem::exists(dir / "BOOKS.IDX"));
    ASSERT_EQ(holder.Ask("unlock 1 2147483647 1"), "ok");
    EXPECT_EQ(OpenIn(peer_), "ok");
    EXPECT_EQ(std::filesystem::file_size(dir / "BOOKS.IDX"), 4096u);
    TDataTable* table = Open("BOOKS");
    ASSERT_NE(table, nullptr);
    EXPECT_FALSE(table->GetIndexMissing());
}

}  // namespace
