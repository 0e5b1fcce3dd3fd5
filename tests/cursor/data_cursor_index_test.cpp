// Index navigation through a cursor: order against an independent sort of
// the live records for every index shape, on tables with and without a
// language; going to a record number; selecting indexes; bookmarks.
#include "tests/cursor/shapes_fixture.h"

using namespace veldor::engine;
using namespace veldor::test;

namespace {


// Each name goes both to SetIndexName and to Expected, so an entry added here must be known to the
// cursor and to the independent sort.
const char* const kIndexNames[] = {"", "ByName", "ByNameCI", "ByNameCode", "ByPrice"};

// The parameter is the language number handed to Build, so each test of this suite runs once per
// language.
class CursorIndexShapes : public CursorIndex, public ::testing::WithParamInterface<std::int16_t> {};

TEST_P(CursorIndexShapes, OrderMatchesAnIndependentSortBothWays) {
    Build(GetParam(), 1500, 17u + static_cast<std::uint32_t>(GetParam()));
    auto cursor = OpenCursor("SHAPES");
    for (const char* name : kIndexNames) {
        SCOPED_TRACE(std::string("index '") + name + "'");
        // Physical order is restored first. Otherwise the index of the previous round would still
        // be selected, and the check below would pass even if SetIndexName did nothing.
        cursor->SetIndexPos(kNoIndex);
        cursor->SetIndexName(name);
        ASSERT_FALSE(cursor->IsPhysicalNavigation());
        const std::vector<std::int32_t> expected = Expected(name);
        EXPECT_EQ(cursor->GetRecordCount(), static_cast<std::int32_t>(expected.size()));
        EXPECT_EQ(Forward(*cursor), expected);
        EXPECT_EQ(Backward(*cursor), expected);
        // Every k-th record by descent, with its record number.
        for (std::size_t k : {std::size_t{1}, expected.size() / 3, expected.size() / 2 + 1, expected.size()}) {
            // Record numbers count from 1 and the vector from 0, hence expected[k - 1]. With 1500
            // entries the loop would visit 1, 500, 751 and 1500, so both ends are covered.
            cursor->SetToRecordNumber(static_cast<std::int32_t>(k));
            EXPECT_EQ(CurrentId(*cursor), expected[k - 1]) << k;
            EXPECT_EQ(cursor->GetRecordNumber(), static_cast<std::int32_t>(k));
        }
        // Stepping keeps the record number in step.
        cursor->SetToRecordNumber(10);
        Bytes record(cursor->GetRecordSize(), 0);
        // One step from record number 10 must give 11, which is the element at index 10 of the
        // expected order.
        ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
        EXPECT_EQ(cursor->GetRecordNumber(), 11);
        EXPECT_EQ(TDataCursor::GetRecordID(record.data()), expected[10]);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, CursorIndexShapes,
                         ::testing::Values(std::int16_t{0}, static_cast<std::int16_t>(kLanguageUSEnglish)));

TEST_F(CursorIndex, RecordNumbersOutsideTheCountSetTheFlags) {
    Build(0, 40, 5);
    auto cursor = OpenCursor("SHAPES");
    cursor->SetIndexName("ByPrice");
    const std::vector<std::int32_t> expected = Expected("ByPrice");
    // A newly opened cursor is already at the beginning, so it is moved to record 3 first; going
    // to 0 then has to set the flag itself.
    cursor->SetToRecordNumber(3);
    cursor->SetToRecordNumber(0);
    EXPECT_TRUE(cursor->GetAtBeginning());
    EXPECT_FALSE(cursor->GetAtEnd());
    Bytes record(cursor->GetRecordSize(), 0);
    ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
    EXPECT_EQ(TDataCursor::GetRecordID(record.data()), expected.front());
    // Five past the count leaves the cursor behind the last record, not on it, so the step back
    // returns the last record and not the one before it.
    cursor->SetToRecordNumber(static_cast<std::int32_t>(expected.size()) + 5);
    EXPECT_TRUE(cursor->GetAtEnd());
    ASSERT_EQ(cursor->GetPriorRecord(record.data()), 0);
    EXPECT_EQ(TDataCursor::GetRecordID(record.data()), expected.back());
}

TEST_F(CursorIndex, EmptyIndexHasNoCurrentRecord) {
    Create("SHAPES", ShapesTable(0));
    auto cursor = OpenCursor("SHAPES");
    cursor->SetIndexName("ByName");
    Bytes record(cursor->GetRecordSize(), 0);
    EXPECT_EQ(cursor->GetRecordCount(), 0);
    EXPECT_EQ(cursor->GetNextRecord(record.data()), ec::kEof);
    EXPECT_EQ(cursor->GetPriorRecord(record.data()), ec::kBof);
    // There is no record 1 here. After this move the code is kNoCurrentRecord, not the kEof or
    // kBof that the two steps returned.
    cursor->SetToRecordNumber(1);
    EXPECT_EQ(cursor->GetCurrentRecord(record.data(), false), ec::kNoCurrentRecord);
}

TEST_F(CursorIndex, SelectingIndexesKeepsTheCurrentRecord) {
    Build(0, 200, 9);
    auto cursor = OpenCursor("SHAPES");
    cursor->SetIndexName("ByNameCode");
    cursor->SetToRecordNumber(50);
    const std::int32_t id = CurrentId(*cursor);
    // The same name in other letters changes nothing; an unknown one is 10022.
    cursor->SetIndexName("BYNAMECODE");
    EXPECT_EQ(cursor->GetRecordNumber(), 50);
    // The failed selection comes before the loop, so the first round also shows that it did not
    // lose the current record.
    EXPECT_EQ(EngineCode([&] { cursor->SetIndexName("Nothing"); }), ec::kInvalidIndexName);
    for (const char* name : kIndexNames) {
        cursor->SetIndexName(name);
        EXPECT_EQ(CurrentId(*cursor), id) << name;
        const std::vector<std::int32_t> expected = Expected(name);
        // The distance from the start counts from 0, so 1 is added to get a record number. An id
        // missing from the order would give one more than the count.
        const auto at = std::find(expected.begin(), expected.end(), id) - expected.begin() + 1;
        EXPECT_EQ(cursor->GetRecordNumber(), at) << name;
    }
    cursor->SetIndexPos(kNoIndex);
    EXPECT_TRUE(cursor->IsPhysicalNavigation());
    EXPECT_EQ(CurrentId(*cursor), id);
}

TEST_F(CursorIndex, BookmarksAreKeys) {
    Build(0, 120, 3);
    auto cursor = OpenCursor("SHAPES");
    cursor->SetIndexName("ByName");
    EXPECT_EQ(cursor->GetBookmarkSize(), 9 + 1 + 4);
    cursor->SetToRecordNumber(30);
    const Bytes mark = cursor->GetBookmark();
    const std::int32_t id = CurrentId(*cursor);
    // Moving on to 90 supplies a bookmark that sorts later, and makes SetToBookmark travel back to
    // reach record 30.
    cursor->SetToRecordNumber(90);
    const Bytes later = cursor->GetBookmark();
    EXPECT_EQ(cursor->CompareBookmarks(mark.data(), later.data()), -1);
    EXPECT_TRUE(cursor->SetToBookmark(mark.data(), false, false));
    EXPECT_EQ(CurrentId(*cursor), id);
    EXPECT_EQ(cursor->GetRecordNumber(), 30);
}

}  // namespace

namespace {

TEST_F(CursorIndex, OpensOnThePrimaryIndexAndClonesKeepIndexRangeAndRecord) {
    Build(0, 150, 11);
    auto cursor = OpenCursor("SHAPES");
    EXPECT_EQ(cursor->GetIndexPos(), 0);
    EXPECT_TRUE(cursor->GetAtBeginning());
    Bytes record(cursor->GetRecordSize(), 0);
    ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
    EXPECT_EQ(TDataCursor::GetRecordID(record.data()), Expected("").front());
    cursor->SetIndexName("ByPrice");
    Bytes low(cursor->GetRecordSize(), 0);
    // ByPrice runs from high prices to low ones, so the low bound carries the larger price: the
    // range goes from 4.0 down to 0.0.
    PutFloat(low.data(), cursor->GetFieldDefinition(4), 4.0);
    Bytes high(cursor->GetRecordSize(), 0);
    PutFloat(high.data(), cursor->GetFieldDefinition(4), 0.0);
    cursor->SetRange(false, low.data(), 0, high.data(), 0);
    // With a range set, the number counts within the range, so the clone must have the same range
    // to report 5 for the same record.
    cursor->SetToRecordNumber(5);
    auto clone = cursor->CloneCursor();
    EXPECT_EQ(clone->GetIndexName(), "ByPrice");
    EXPECT_EQ(clone->GetRecordCount(), cursor->GetRecordCount());
    EXPECT_EQ(clone->GetRecordNumber(), 5);
    EXPECT_EQ(CurrentId(*clone), CurrentId(*cursor));
}

}  // namespace
