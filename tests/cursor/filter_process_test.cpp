// Filters with another process writing the table: its records reach the
// filtered count, and a writer that keeps changing the table cannot keep a
// bitmap rebuild starting over.
#include "tests/cursor/cursor_fixture.h"
#include "tests/support/child_process.h"

using namespace veldor::engine;
using namespace veldor::test;

namespace {

class FilterProcesses : public CursorTest {
protected:
    void OpenPeer(const std::string& table) {
        EXPECT_EQ(peer_.Ask("wait 200 5"), "ok");
        EXPECT_EQ(peer_.Ask("open " + dir.Path().string() + " " + table + " 0 0"), "ok");
    }
    ChildProcess peer_{{VELDOR_TABLE_PEER}};
};

TEST_F(FilterProcesses, AnotherProcesssRecordsReachTheFilteredCount) {
    Make("BOOKS", 5);
    OpenPeer("BOOKS");
    auto cursor = OpenCursor("BOOKS");
    // Record by record: the peer writes no keys.
    TFilter* filter =
        cursor->AddFilter(nullptr, "\"Count\" * 1 > 250", nullptr, true, nullptr, {}, false, false);
    cursor->ActivateFilter(filter);
    EXPECT_EQ(cursor->GetRecordCount(), 3);
    EXPECT_EQ(peer_.Ask("append 900"), "ok");
    EXPECT_EQ(peer_.Ask("append 100"), "ok");
    std::vector<std::uint8_t> record(cursor->GetRecordSize(), 0);
    cursor->SetToBegin();
    std::vector<std::int32_t> seen;
    while (cursor->GetNextRecord(record.data()) == 0)
        seen.push_back(cursor->GetPhysicalRecordNumber());
    EXPECT_EQ(seen, (std::vector<std::int32_t>{3, 4, 5, 6}));
    EXPECT_EQ(cursor->GetRecordCount(), 4);
}

TEST_F(FilterProcesses, ARebuildSeesAChangeOnceAndKeepsWritersOutUntilItEnds) {
    // More records than the cache holds, so the rebuild's reads miss it.
    constexpr int kRecords = 12000;
    Make("BOOKS", kRecords);
    OpenPeer("BOOKS");
    auto cursor = OpenCursor("BOOKS");
    // Record 1 in the cache: the rebuild reads it without a lock.
    std::vector<std::uint8_t> record(cursor->GetRecordSize(), 0);
    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
    int appended = 0;
    int refused = 0;
    // Every pass asks the peer to append when it reaches record 1: the
    // first pass sees that change at its next read and starts again, now
    // holding the read lock, so the second pass's append is refused.
    TFilter* filter = cursor->AddFilter(
        nullptr, "", nullptr, false,
        [&](void*, const std::uint8_t*, std::int32_t number) {
            if (number == 1 && refused == 0) (peer_.Ask("append 7") == "ok" ? appended : refused)++;
            return true;
        },
        {}, false, false);
    cursor->ActivateFilter(filter);
    EXPECT_EQ(appended, 1);
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(cursor->GetRecordCount(), kRecords + 1);
    EXPECT_FALSE(cursor->GetTable()->GetReadLockHeld());
    EXPECT_EQ(peer_.Ask("append 8"), "ok");
}

}  // namespace
