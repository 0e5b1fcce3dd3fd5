// The leaf scans the cursors and filters use: the range walk that counts as
// it goes, the scans that follow a set of record numbers, and the marking
// of every record in a key range. Expectations are worked by hand over a
// leaf of keys 10..50 and a two-leaf tree.
#include "engine/cursor/records_bitmap.h"
#include "engine/storage/key_encoding.h"
#include "engine/storage/page.h"
#include "tests/storage/index_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace veldor::engine;
using namespace veldor::test;

namespace {

Bytes IntKey(std::int32_t value) {
    Bytes key(5);
    key[0] = 1;
    FlipIntegerBits(value, key.data() + 1);
    return key;
}

// Plain byte order, which is the order of the encoded integer keys.
class ByteCursor : public TIndexCursor {
public:
    std::uint8_t GetIndexPosition() const override { return 0; }
    int CompareKeys(const std::uint8_t* left, const std::uint8_t* right, std::uint32_t length) const override {
        const int order = std::memcmp(left, right, length);
        return (order > 0) - (order < 0);
    }
    bool StrictChangeDetection() const override { return false; }
    bool ReadLockTable() override { return true; }
};

// Keys 10, 20, 30, 40, 50 with records 5, 3, 9, 4, 7.
class LeafScanTest : public ::testing::Test {
protected:
    LeafScanTest() : page(nullptr) {
        page.Setup(TPageSettings{5, 0, false, true, icNone}, 4096);
        page.SetPageType(ptRootLeaf);
        const std::int32_t records[] = {5, 3, 9, 4, 7};
        for (std::uint16_t i = 0; i < 5; ++i)
            page.InsertKeyEntry(i, IntKey((i + 1) * 10).data(), records[i], 1);
        bits.SetNumOfBits(10);
        bits.ClearBits();
    }

    void Set(std::initializer_list<std::int32_t> records) {
        for (std::int32_t n : records) bits.SetBit(n);
    }

    void DamageRecord(std::uint16_t position, std::int32_t number) {
        page.SetCurrentPosition(position);
        page.SetRecordNumber(number);
    }

    ByteCursor cursor;
    TPage page;
    TRecordsBitmap bits;
};

struct FilterCase {
    std::initializer_list<std::int32_t> set;
    bool forward;
    std::uint16_t from;
    std::int32_t range;  // 0: no range key
    bool result;
    std::uint16_t stop;
    std::int64_t moved;
};

TEST_F(LeafScanTest, FilterScansStopOnSetRecordsAndAtTheEnds) {
    const FilterCase cases[] = {
        {{9, 7}, true, 0, 0, true, 3, 3},      // entry 3 has record 9
        {{9, 7}, true, 3, 0, true, 5, 2},      // strictly after the work entry
        {{9, 7}, true, 5, 0, false, 5, 0},     // already on the last entry
        {{}, true, 0, 0, false, 5, 5},         // empty: rests on the last entry
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, true, 0, 0, true, 1, 1},
        {{5}, false, 6, 0, true, 1, -5},       // from past the end, back to entry 1
        {{}, false, 3, 0, false, 1, -2},
        {{4, 3}, false, 6, 0, true, 4, -2},
        {{7}, false, 9, 0, true, 5, -4},       // a position further out counts as one past the end
        {{7}, true, 6, 0, false, 5, -1},       // forward from past the end: onto the last entry
        {{4}, true, 0, 35, false, 4, 4},       // entry 4 (key 40) is past the range
        {{9}, true, 0, 35, true, 3, 3},
        {{7}, true, 0, 50, true, 5, 5},        // range end on the last key
        {{}, true, 0, 99, false, 5, 5},        // range end after the page
        {{5}, false, 6, 25, false, 2, -4},     // key 20 is below the range start
        {{9}, false, 6, 25, true, 3, -3},
        {{5}, false, 6, 10, true, 1, -5},      // range start on the first key
    };
    for (const FilterCase& c : cases) {
        bits.ClearBits();
        Set(c.set);
        page.SetWorkPosition(c.from);
        std::int64_t count = 100;
        const Bytes range = IntKey(c.range);
        bool result = false;
        if (c.range == 0)
            result = c.forward ? page.FilterScanForward(count, bits) : page.FilterScanBackward(count, bits);
        else if (c.forward)
            result = page.FilterRangeScanForward(cursor, count, bits, range.data());
        else
            result = page.FilterRangeScanBackward(cursor, count, bits, range.data());
        SCOPED_TRACE(testing::Message() << (c.forward ? "forward" : "backward") << " from " << c.from
                                        << " range " << c.range);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(page.GetWorkPosition(), c.stop);
        EXPECT_EQ(count, 100 + c.moved);
    }
}

TEST_F(LeafScanTest, SetIndexedBitsMarksRecordsUpToTheKey) {
    struct Case {
        std::uint16_t from;
        std::int32_t key;
        bool result;
        std::vector<std::int32_t> marked;
    } cases[] = {
        {2, 35, false, {3, 9}},
        {1, 50, true, {3, 4, 5, 7, 9}},  // the last key equals: go on to the next page
        {1, 99, true, {3, 4, 5, 7, 9}},
        {1, 5, false, {}},
        {0, 10, false, {5}},
    };
    for (const Case& c : cases) {
        bits.ClearBits();
        page.SetWorkPosition(c.from);
        const Bytes key = IntKey(c.key);
        EXPECT_EQ(page.FilterSetIndexedBits(cursor, key.data(), bits), c.result) << c.key;
        std::vector<std::int32_t> marked;
        for (std::int32_t n = 1; n <= 10; ++n)
            if (bits.IsBitSet(n)) marked.push_back(n);
        EXPECT_EQ(marked, c.marked) << c.key;
    }
}

TEST_F(LeafScanTest, FindRangeScanWalksAndCountsOnALeaf) {
    struct Case {
        std::uint16_t from;
        std::int32_t key;
        bool exact;
        std::int32_t rangeEnd;
        bool result;
        std::uint16_t stop;
        std::int64_t added;
    } cases[] = {
        {1, 30, true, 99, true, 3, 2},
        {1, 30, false, 99, true, 4, 3},   // passes the equal key
        {1, 35, true, 99, false, 4, 3},
        {1, 40, true, 25, false, 3, 2},   // the range ends first
        {1, 30, true, 30, true, 3, 2},    // the key is the range end
        {1, 99, true, 99, false, 6, 5},   // runs off the page
        {3, 50, true, 99, true, 5, 2},    // walks on from the work position
        {0, 10, true, 99, true, 1, 0},
    };
    for (const Case& c : cases) {
        page.SetWorkPosition(c.from);
        std::int64_t count = 1;
        const Bytes key = IntKey(c.key);
        const Bytes end = IntKey(c.rangeEnd);
        SCOPED_TRACE(testing::Message() << "key " << c.key << " end " << c.rangeEnd << " exact " << c.exact);
        EXPECT_EQ(page.FindRangeScan(cursor, key.data(), c.exact, count, end.data()), c.result);
        EXPECT_EQ(page.GetWorkPosition(), c.stop);
        EXPECT_EQ(count, 1 + c.added);
    }
}

TEST_F(LeafScanTest, DamagedRecordNumbersAndPagesAreRefused) {
    const Bytes key = IntKey(99);
    std::int64_t count = 0;
    // A number past the bitmap is a record the set does not hold: skipped, never written.
    DamageRecord(2, 11);
    bits.SetBits();
    page.SetWorkPosition(0);
    EXPECT_TRUE(page.FilterScanForward(count, bits));
    EXPECT_EQ(page.GetWorkPosition(), 1);
    page.SetWorkPosition(1);
    EXPECT_TRUE(page.FilterScanForward(count, bits));
    EXPECT_EQ(page.GetWorkPosition(), 3);
    bits.ClearBits();
    page.SetWorkPosition(1);
    EXPECT_TRUE(page.FilterSetIndexedBits(cursor, key.data(), bits));
    EXPECT_EQ(bits.GetTotalBitsSet(), 4);
    // Record numbers start at 1: anything below is a damaged leaf.
    for (std::int32_t bad : {0, -1}) {
        DamageRecord(2, bad);
        page.SetWorkPosition(1);
        EXPECT_EQ(ErrorOf([&] { page.FilterScanForward(count, bits); }), 8965) << bad;
        page.SetWorkPosition(3);
        EXPECT_EQ(ErrorOf([&] { page.FilterRangeScanBackward(cursor, count, bits, IntKey(0).data()); }), 8965);
        page.SetWorkPosition(1);
        EXPECT_EQ(ErrorOf([&] { page.FilterSetIndexedBits(cursor, key.data(), bits); }), 8965);
    }
    // A page without entries, and a non-leaf, have no records to scan.
    TPage empty(nullptr);
    empty.Setup(TPageSettings{5, 0, false, true, icNone}, 8192);
    empty.SetPageType(ptLeaf);
    EXPECT_EQ(ErrorOf([&] { empty.FilterScanForward(count, bits); }), 8965);
    EXPECT_EQ(ErrorOf([&] { empty.FindRangeScan(cursor, key.data(), true, count, key.data()); }), 8965);
    page.SetPageType(ptRoot);
    EXPECT_EQ(ErrorOf([&] { page.FilterScanBackward(count, bits); }), 8965);
}

std::vector<TFieldDefinition> NumberFields() {
    return {MakeField("Num", fldInteger)};
}

// 400 keys 1..400 (record = key) split into two leaves under one root.
TEST(IndexFilterScanTree, ScansAcrossTwoLeaves) {
    IndexFixture t(NumberFields());
    t.Create({{"", {1}}});
    KeyCursor cursor(t.Keys(0));
    for (std::int32_t n = 1; n <= 400; ++n) ASSERT_TRUE(AddIndexKey(*t.file, cursor, IntKey(n).data(), n));
    TPage* raw = nullptr;
    ASSERT_TRUE(t.file->GetRootPage(cursor, raw));
    TPageHold root(*t.file, raw);
    ASSERT_EQ(root->GetNumberOfKeyEntries(), 2);
    ASSERT_FALSE(root->IsLeaf());
    const std::int32_t firstCount = root->GetLowerKeyEntryCount(1);
    std::int32_t secondFirst = 0;
    {
        TPage* leaf = nullptr;
        ASSERT_TRUE(t.file->GetPage(cursor, root->GetPointer(2), leaf));
        TPageHold hold(*t.file, leaf);
        secondFirst = leaf->GetPointer(1);
    }
    ASSERT_EQ(secondFirst, firstCount + 1);
    // On the root the walk picks the child that may hold the key.
    struct Case {
        std::int32_t key;
        std::uint16_t child;
        std::int64_t added;
    } cases[] = {{5, 1, 0}, {secondFirst, 2, firstCount}, {secondFirst + 3, 2, firstCount}, {999, 2, firstCount}};
    for (const Case& c : cases) {
        root->SetWorkPosition(1);
        std::int64_t count = 1;
        EXPECT_FALSE(root->FindRangeScan(cursor, IntKey(c.key).data(), true, count, IntKey(999).data()));
        EXPECT_EQ(root->GetWorkPosition(), c.child) << c.key;
        EXPECT_EQ(count, 1 + c.added) << c.key;
    }
    // Marking [first-2 .. first+1] of the second leaf: the first leaf asks to go on.
    TRecordsBitmap bits;
    bits.SetNumOfBits(400);
    bits.ClearBits();
    const Bytes high = IntKey(secondFirst + 1);
    for (std::uint16_t child = 1; child <= 2; ++child) {
        TPage* leaf = nullptr;
        ASSERT_TRUE(t.file->GetPage(cursor, root->GetPointer(child), leaf));
        TPageHold hold(*t.file, leaf);
        std::int64_t count = 1;
        leaf->SetWorkPosition(0);
        if (child == 1) leaf->FirstRangeScan(cursor, count, IntKey(secondFirst - 2).data());
        else leaf->SetWorkPosition(1);
        EXPECT_EQ(leaf->FilterSetIndexedBits(cursor, high.data(), bits), child == 1);
    }
    std::vector<std::int32_t> marked;
    for (std::int32_t n = 1; n <= 400; ++n)
        if (bits.IsBitSet(n)) marked.push_back(n);
    EXPECT_EQ(marked, (std::vector<std::int32_t>{secondFirst - 2, secondFirst - 1, secondFirst, secondFirst + 1}));
}

}  // namespace
