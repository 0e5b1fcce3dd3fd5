// Index navigation over damaged or changed indexes: entries naming records
// that are not stored, neighbour links that loop, and a current leaf that
// changed under the cursor.
#include "engine/storage/index_maintenance.h"
#include "engine/storage/key_encoding.h"
#include "tests/cursor/shapes_fixture.h"

using namespace veldor::engine;
using namespace veldor::test;

namespace {

class CursorIndexDamage : public CursorIndex {
protected:
    // Every record ID in primary (Code) order from the cursor's position.
    static std::vector<std::int32_t> Rest(TDataCursor& cursor) {
        std::vector<std::int32_t> ids;
        Bytes record(cursor.GetRecordSize(), 0);
        while (cursor.GetNextRecord(record.data()) == 0) ids.push_back(TDataCursor::GetRecordID(record.data()));
        return ids;
    }

    static Bytes PrimaryKey(std::int32_t code) {
        Bytes key(5, 1);
        FlipIntegerBits(code, key.data() + 1);
        return key;
    }

    TIndexKeys Primary(TDataTable& table) { return TableIndexKeys(table).front(); }
};

TEST_F(CursorIndexDamage, AnEntryNamingNoStoredRecordIs8965) {
    Build(0, 30, 41);
    auto cursor = OpenCursor("SHAPES");
    TDataTable& table = *cursor->GetTable();
    const TIndexKeys primary = Primary(table);
    TIndexKeysCursor keys(primary);
    // The next record number would mean "append" to the data file.
    const std::int32_t next = table.DataFile().GetHeader().GetNextRecord();
    ASSERT_TRUE(AddIndexKey(table.IndexFile(), keys, PrimaryKey(1 << 20).data(), next));
    cursor->SetIndexPos(0);
    Bytes record(cursor->GetRecordSize(), 0);
    cursor->SetToRecordNumber(1);
    EXPECT_EQ(EngineCode([&] { Rest(*cursor); }), ec::kIndexBuffersCorrupt);
    EXPECT_EQ(EngineCode([&] { cursor->SetToEnd(); }), ec::kIndexBuffersCorrupt);
    EXPECT_EQ(table.DataFile().GetHeader().GetNextRecord(), next);
}

TEST_F(CursorIndexDamage, ALoopingLeafLinkIs8965) {
    Build(0, 1200, 42);
    auto cursor = OpenCursor("SHAPES");
    cursor->SetIndexPos(0);
    TDataTable& table = *cursor->GetTable();
    const TIndexKeys primary = Primary(table);
    TIndexKeysCursor keys(primary);
    TIndexFile& file = table.IndexFile();
    // The last leaf's right link names the first leaf.
    std::vector<std::int32_t> leaves;
    ASSERT_TRUE(WalkIndexPages(file, keys, [&](std::size_t, const TPage& page) {
        if (page.IsLeaf()) leaves.push_back(page.GetPageOffset());
    }));
    ASSERT_GE(leaves.size(), 3u);
    TPage* raw = nullptr;
    ASSERT_TRUE(file.GetPage(keys, leaves.back(), raw));
    TPageHold last(file, raw);
    last->SetRightPageOffset(leaves.front());
    cursor->SetToRecordNumber(1);
    EXPECT_EQ(EngineCode([&] { Rest(*cursor); }), ec::kIndexBuffersCorrupt);
}

TEST_F(CursorIndexDamage, AChangedLeafIsFoundAgainByKey) {
    Build(0, 300, 43);
    auto cursor = OpenCursor("SHAPES");
    cursor->SetIndexPos(0);
    TDataTable& table = *cursor->GetTable();
    const std::vector<std::int32_t> order = Expected("");
    cursor->SetToRecordNumber(100);
    const std::int32_t code = [&] {
        for (const Row& row : rows_)
            if (row.id == order[99]) return row.code;
        return 0;
    }();
    // Keys land before the current one in its leaf, shifting its entry.
    for (std::int32_t below = 1; below <= 3; ++below)
        AppendIndexed(table, [&](std::uint8_t* record) {
            PutInteger(record, cursor->GetFieldDefinition(3), code - below);
        });
    EXPECT_EQ(Rest(*cursor), std::vector<std::int32_t>(order.begin() + 100, order.end()));
    // The current key itself removed: the next record is still the next.
    cursor->SetToRecordNumber(50);
    const std::int32_t current = order[49];
    Bytes record(cursor->GetRecordSize(), 0);
    ASSERT_EQ(cursor->GetCurrentRecord(record.data(), false), 0);
    const TIndexKeys primary = Primary(table);
    TIndexKeysCursor keys(primary);
    Bytes key(primary.GetKeySize(), 0);
    primary.GetKeyValues(record.data(), key.data());
    ASSERT_TRUE(RemoveIndexKey(table.IndexFile(), keys, key.data()));
    EXPECT_EQ(TDataCursor::GetRecordID(record.data()), current);
    ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
    EXPECT_EQ(TDataCursor::GetRecordID(record.data()), order[50]);
}

}  // namespace
