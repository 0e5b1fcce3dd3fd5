// Table locks inside one process: flags, bitmaps, operations, semaphores,
// change detection, and two sessions excluding each other as processes do.
#include "tests/storage/table_fixture_engine.h"

using namespace veldor::engine;
using namespace veldor::test;
namespace fs = std::filesystem;

namespace {

class TableLocksTest : public EngineTest {
protected:
    TableLocksTest() {
        Make("BOOKS", 3);
        table = Open("BOOKS");
    }


    // Changes the data file behind the table's back: writes the low `width` bytes of `value` at
    // `offset`, low byte first, and alters the stamp in the file's first four bytes so that the
    // table can notice. For 1024 and width 4 the bytes are 0, 4, 0, 0.
    void PatchDataHeader(std::size_t offset, std::uint32_t value, int width) {
        std::fstream file(dir / "BOOKS.DAT", std::ios::in | std::ios::out | std::ios::binary);
        file.seekg(0);
        char stamp[4];
        file.read(stamp, 4);
        // Only the first byte moves, without a carry: 255 becomes 0, which still differs from the
        // stamp before.
        stamp[0] = static_cast<char>(stamp[0] + 1);
        file.seekp(0);
        file.write(stamp, 4);
        file.seekp(static_cast<std::streamoff>(offset));
        for (int i = 0; i < width; ++i) file.put(static_cast<char>(value >> (8 * i)));
    }

    TDataTable* table = nullptr;
};

TEST_F(TableLocksTest, SemaphoresTakeOnlyTheirNumbers) {
    // Valid numbers run from 1 to 1024; those just outside return false instead of throwing.
    EXPECT_FALSE(table->UserLockSemaphore(0));
    EXPECT_FALSE(table->UserLockSemaphore(1025));
    EXPECT_FALSE(table->UserUnlockSemaphore(0));
    EXPECT_TRUE(table->UserLockSemaphore(1024));
    const auto held = Held("BOOKS.DAT", 0, 0x80000000ULL);
    ASSERT_EQ(held.size(), 1u);
    // Semaphore n is the single byte at 2047483644 - n, so 1024 lies at 2047482620.
    EXPECT_EQ(held[0].start, 2047483644u - 1024u);
    EXPECT_EQ(held[0].length, 1u);
    EXPECT_TRUE(table->UserUnlockSemaphore(1024));
    EXPECT_FALSE(table->UserUnlockSemaphore(1024));
}

TEST_F(TableLocksTest, LockBitmapsGrowForRecordsBeyondTheirSize) {
    EXPECT_EQ(EngineCode([&] { table->UserWriteLockRecord(0); }), ec::kRecordInUse);
    EXPECT_EQ(EngineCode([&] { table->UserWriteUnlockRecord(0); }), ec::kCannotUnlock);
    // None of these records exists in a table of three: a lock is on a number, not on a stored
    // record.
    for (std::int32_t n : {8193, 20000, 5'000'000}) {
        table->UserWriteLockRecord(n);
        EXPECT_TRUE(table->CheckForRecordWriteLock(n)) << n;
        EXPECT_TRUE(table->RecordIsLocked(n)) << n;
        EXPECT_NO_THROW(table->UserWriteUnlockRecord(n)) << n;
        EXPECT_FALSE(table->CheckForRecordWriteLock(n)) << n;
    }
    table->AddCursorRecordWriteLock(30000);
    EXPECT_TRUE(table->CheckForCursorRecordWriteLock(30000));
    // Empty for two reasons: the loop gave back its record locks, and the cursor lock above is
    // kept in memory only.
    EXPECT_TRUE(Held("BOOKS.DAT", 0, 0x80000000ULL).empty());
}

TEST_F(TableLocksTest, AReadLockTakenInsideAnOperationEndsWithIt) {
    {
        TTableOperation operation(*table);
        table->UserWriteLockRecord(2);
        // The read lock before the record lock is still held here ...
        EXPECT_TRUE(table->GetReadLockHeld());
    }
    // ... and not after: no writer in another process is kept waiting.
    EXPECT_FALSE(table->GetReadLockHeld());
    // These 65535 bytes of the index file, 0x7FFF0000 to 0x7FFFFFFE, are where read locks lie.
    EXPECT_TRUE(Held("BOOKS.IDX", 0x7FFF0000, 65535).empty());
    table->UserWriteUnlockRecord(2);

    // A plain read lock of the table itself does not refuse its write lock.
    table->ReadLockTable();
    EXPECT_TRUE(table->GetReadLockHeld());
    table->WriteLockTable();
    // The write lock takes the place of the read lock, so no ReadUnlockTable follows.
    EXPECT_FALSE(table->GetReadLockHeld());
    EXPECT_TRUE(table->GetWriteLockHeld());
    table->WriteUnlockTable();
}

TEST_F(TableLocksTest, AfterThreeRestartsAnOperationHoldsTheReadLock) {
    {
        TTableOperation operation(*table);
        operation.Restart();
        operation.Restart();
        // Two restarts leave the operation without a lock; the third takes one, and the end of the
        // scope gives it back.
        EXPECT_FALSE(table->GetReadLockHeld());
        operation.Restart();
        EXPECT_TRUE(table->GetReadLockHeld());
        EXPECT_EQ(Held("BOOKS.IDX", 0x7FFF0000, 65535).size(), 1u);
    }
    EXPECT_FALSE(table->GetReadLockHeld());
}

TEST_F(TableLocksTest, ChangeDetectionDropsCachesButRefusesANewShape) {
    EXPECT_FALSE(table->PerformChangeDetection());
    PatchDataHeader(17, 42, 4);  // last record ID: a change of content
    EXPECT_TRUE(table->PerformChangeDetection());
    EXPECT_EQ(table->DataFile().GetLastRecordID(), 42);
    // Accepting a change also remembers it, so a second look finds nothing new.
    EXPECT_FALSE(table->PerformChangeDetection());
    PatchDataHeader(4, 1024, 4);  // BLOB block size: a change of shape
    EXPECT_EQ(EngineCode([&] { table->PerformChangeDetection(); }), ec::kHeaderCorrupt);
    // A refused change is not taken over: the same file is refused again rather than passing as
    // already seen.
    EXPECT_EQ(EngineCode([&] { table->PerformChangeDetection(); }), ec::kHeaderCorrupt);
}

TEST_F(TableLocksTest, ExclusiveAndReadOnlyTablesTakeNoFileLocks) {
    ASSERT_EQ(directory->CloseDataTable(table, false), 0);
    TOpenTableRequest exclusive;
    exclusive.exclusive = true;
    table = Open("BOOKS", exclusive);
    EXPECT_FALSE(table->ReadLockTable());
    EXPECT_FALSE(table->GetReadLockHeld());
    // With sole use of the files, the lock calls return normally without taking anything, and the
    // flags say so.
    table->UserWriteLockTable();
    EXPECT_FALSE(table->GetUserTableLockHeld());
    EXPECT_FALSE(table->TableIsLocked());
    ASSERT_EQ(directory->CloseDataTable(table, false), 0);

    TOpenTableRequest readOnly;
    readOnly.readOnly = true;
    table = Open("BOOKS", readOnly);
    table->UserWriteLockRecord(1);
    table->WriteLockTable();
    EXPECT_FALSE(table->GetWriteLockHeld());
    EXPECT_FALSE(table->CheckForRecordWriteLock(1));
    EXPECT_TRUE(table->UserLockSemaphore(3));
    // The one range held is the semaphore's: record and table write locks are skipped on a
    // read-only table, semaphores are not.
    EXPECT_EQ(Held("BOOKS.DAT", 0, 0x80000000ULL).size(), 1u);
}

TEST_F(TableLocksTest, TwoSessionsExcludeEachOtherAsTwoProcessesDo) {
    TDataSession* other = nullptr;
    StartDataSession(other);
    // Few and short retries make the refusals below come quickly.
    other->LockRetryCount = 2;
    other->LockWaitTime = 1;
    TDataDirectory* otherDirectory = other->OpenDataDirectory("d", dir.Path().string());
    TDataTable* second = nullptr;
    ASSERT_EQ(otherDirectory->OpenDataTable("BOOKS", second, {}), 0);
    ASSERT_NE(second, table);

    table->UserWriteLockRecord(2);
    EXPECT_EQ(EngineCode([&] { second->UserWriteLockTable(); }), ec::kTableLocked);
    EXPECT_EQ(EngineCode([&] { second->UserWriteLockRecord(2); }), ec::kRecordInUse);
    EXPECT_TRUE(second->RecordIsLocked(2));
    EXPECT_TRUE(second->TableIsLocked());
    table->UserWriteUnlockRecord(2);
    EXPECT_FALSE(second->TableIsLocked());
    second->UserWriteLockTable();
    // Nobody locked record 3 itself; the table lock covers the bytes of the records too.
    EXPECT_TRUE(table->RecordIsLocked(3));
    // Closing gives back every lock the table holds.
    ASSERT_EQ(otherDirectory->CloseDataTable(second, false), 0);
    EXPECT_FALSE(table->TableIsLocked());
    CloseDataSession(other);
}

}  // namespace
