// Filters through a cursor: the list and its errors, optimize levels,
// indexed ranges (descending keys, extreme keys, NULLs), upkeep after a
// record changes, and callback filters.
#include "tests/cursor/filter_fixture.h"

#include <algorithm>
#include <climits>

using namespace veldor::engine;
using namespace veldor::test;

namespace {

using Numbers = std::vector<std::int32_t>;

// An omitted Small or Code is NULL but an omitted Free is 0, so Item(8, "x") has two NULL fields.
// A name of "" is a stored empty string, not NULL.
Row Item(std::optional<std::int64_t> qty, std::optional<std::string> name,
         std::optional<std::int64_t> small = std::nullopt,
         std::optional<std::int64_t> code = std::nullopt, std::optional<std::int64_t> free = 0) {
    Row row(5);
    if (qty) row[0] = Value{*qty};
    if (name) row[1] = Value{*name};
    if (small) row[2] = Value{*small};
    if (code) row[3] = Value{*code};
    if (free) row[4] = Value{*free};
    return row;
}

// Returns an empty string when nothing is thrown, so comparing with a real message also proves
// that the call failed. Exceptions of other types pass through and fail the test.
std::string MessageOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const EVELDOREngineError& error) {
        return error.GetError(0).message;
    }
    return "";
}

class Filters : public FilterTest {
protected:
    // 1: Qty 5 'ab'  2: NULL 'b'  3: -3 NULL  4: 10 'B'  5: INT_MAX 'abc'  6: 0 ''
    Filters() {
        // Small runs 1, -1, NULL, 32767, -32768, 0 and Code runs 0, 65535, 7, 1, NULL, 65534. Free
        // is 1 in records 3, 4 and 6. The expected lists in the tests below follow from these
        // values.
        Build("ITEMS", {Item(5, "ab", 1, 0), Item(std::nullopt, "b", -1, 65535),
                        Item(-3, std::nullopt, std::nullopt, 7, 1), Item(10, "B", 32767, 1, 1),
                        Item(INT_MAX, "abc", -32768, std::nullopt), Item(0, "", 0, 65534, 1)});
    }

    // Opens a fresh cursor for each call, so no earlier filter narrows the answer. Optimization is
    // switched before the filter is added, since a filter already has its level when AddFilter
    // returns.
    Numbers Shown(const std::string& text, bool optimize = true) {
        auto cursor = OpenCursor("ITEMS");
        cursor->SetFilterOptimization(optimize);
        Filter(*cursor, text);
        const Numbers seen = Visible(*cursor);
        EXPECT_EQ(cursor->GetRecordCount(), static_cast<std::int32_t>(seen.size())) << text;
        return seen;
    }
};

TEST_F(Filters, AFilterShowsOnlyOnceActivatedAndFiltersCombine) {
    auto cursor = OpenCursor("ITEMS");
    TFilter* qty = cursor->AddFilter(nullptr, "Qty > 0", nullptr, true, nullptr, {}, false, false);
    // The filter is in the list but not active, so all six records still count.
    EXPECT_EQ(cursor->GetRecordCount(), 6);
    cursor->ActivateFilter(qty);
    EXPECT_EQ(Visible(*cursor), (Numbers{1, 4, 5}));
    TFilter* free =
        cursor->AddFilter(nullptr, "Free = 1", nullptr, true, nullptr, {}, false, false);
    // The cursor's level covers its whole list, active or not: one full and one unoptimized filter
    // make partial.
    EXPECT_EQ(cursor->GetFilterOptimizeLevel(), olPartial);
    EXPECT_EQ(qty->GetOptimizeLevel(), olFull);
    EXPECT_EQ(free->GetOptimizeLevel(), olNone);
    cursor->ActivateFilter(free);
    // Active filters combine as AND: {1, 4, 5} and {3, 4, 6} share only record 4.
    EXPECT_EQ(Visible(*cursor), (Numbers{4}));
    cursor->DeactivateFilter(qty);
    EXPECT_EQ(Visible(*cursor), (Numbers{3, 4, 6}));
    cursor->DropFilter(free);
    EXPECT_EQ(cursor->GetFilterCount(), 1u);
    // The Qty filter remains in the list but was deactivated earlier, so nothing narrows the
    // table.
    EXPECT_EQ(cursor->GetRecordCount(), 6);
    // A null handle stands for every filter of the cursor, here the one on Qty, and likewise for
    // the drop below.
    cursor->ActivateFilter(nullptr);
    EXPECT_EQ(cursor->GetRecordCount(), 3);
    cursor->DropFilter(nullptr);
    EXPECT_EQ(cursor->GetFilterOptimizeLevel(), olNone);
    EXPECT_EQ(cursor->GetRecordCount(), 6);
}

// A filter set before the order is chosen still applies in every order.
TEST_F(Filters, AnActiveFilterHoldsAcrossIndexChanges) {
    auto cursor = OpenCursor("ITEMS");
    Filter(*cursor, "Free = 1");
    cursor->SetIndexName("ByQty");
    // The same three records in key order: Qty is -3 for record 3, 0 for 6 and 10 for 4.
    EXPECT_EQ(Visible(*cursor), (Numbers{3, 6, 4}));
    EXPECT_EQ(cursor->GetRecordCount(), 3);
    cursor->SetIndexPos(kNoIndex);
    EXPECT_EQ(Visible(*cursor), (Numbers{3, 4, 6}));
    cursor->SetIndexPos(0);
    EXPECT_EQ(Visible(*cursor), (Numbers{3, 4, 6}));
    // The filter goes before the order changes, so the checks below show that no bitmap is left
    // behind to steer the new order.
    cursor->DropFilter(nullptr);
    cursor->SetIndexName("ByQty");
    EXPECT_FALSE(cursor->GetBitmapNavigation());
    EXPECT_EQ(cursor->GetRecordCount(), 6);
}

TEST_F(Filters, LimitsAndMessages) {
    auto cursor = OpenCursor("ITEMS");
    auto other = OpenCursor("ITEMS");
    // Fills the list to its limit of 64. None is activated, so inactive filters use up places too.
    for (int i = 0; i < 64; ++i)
        cursor->AddFilter(nullptr, "Qty > " + std::to_string(i), nullptr, true, nullptr, {}, false,
                          false);
    EXPECT_EQ(MessageOf([&] {
                  cursor->AddFilter(nullptr, "Qty > 1", nullptr, true, nullptr, {}, false, false);
              }),
              "Too many filters defined for table 'ITEMS.DAT'");
    // The limit belongs to a cursor, not to the table: this one accepts a filter while the first
    // is full. The handle is valid for its own cursor, so the three refusals below come from
    // ownership alone.
    TFilter* foreign =
        other->AddFilter(nullptr, "Qty > 1", nullptr, true, nullptr, {}, false, false);
    const std::string invalid = "Invalid filter handle specified for table 'ITEMS.DAT'";
    EXPECT_EQ(MessageOf([&] { cursor->ActivateFilter(foreign); }), invalid);
    EXPECT_EQ(MessageOf([&] { cursor->DeactivateFilter(foreign); }), invalid);
    EXPECT_EQ(MessageOf([&] { cursor->DropFilter(foreign); }), invalid);
    // Reset needs an active filter of this cursor.
    EXPECT_EQ(
        MessageOf([&] { other->ResetFilter(other->ParseFilter("Qty > 2").release(), foreign); }),
        invalid);
    // The text parses, but a bare string column gives no true or false.
    EXPECT_EQ(
        MessageOf(
            [&] { other->AddFilter(nullptr, "Name", nullptr, true, nullptr, {}, false, false); }),
        "Filter error for table 'ITEMS.DAT' - filter expression must be a boolean expression");
    // A single space counts as filter text and raises an error, unlike the empty string at the end
    // of this test, which counts as no text.
    const std::string empty = MessageOf(
        [&] { other->AddFilter(nullptr, " ", nullptr, true, nullptr, {}, false, false); });
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(empty.rfind("Filter error for table 'ITEMS.DAT' - ", 0), 0u) << empty;
    EXPECT_NE(empty.find("filter expression"), std::string::npos) << empty;
    // Only the foreign filter is left: the failed additions did not stay in the list.
    EXPECT_EQ(other->GetFilterCount(), 1u);
    // Neither text nor tree nor callback: nothing is added.
    EXPECT_EQ(other->AddFilter(nullptr, "", nullptr, true, nullptr, {}, false, false), nullptr);
}

// Order reads NULL as zero or empty and equality does not, so "Code < 1" gives records 1 and 5
// while "Code = 0" gives only 1. In language 0 capitals sort before small letters, which puts 'B'
// below 'ab' and inside "Name < 'b'".
TEST_F(Filters, IndexedAnswersEqualRecordByRecordOnes) {
    // Constant first, descending keys, the extreme keys, NULLs compared as zero or empty.
    const struct {
        const char* text;
        Numbers expected;
    } cases[] = {
        {"10 > Qty", {2, 3, 1, 6}},
        {"Qty < 10", {2, 3, 1, 6}},
        {"Qty <= 0", {2, 3, 6}},
        {"Qty > 0", {1, 4, 5}},
        {"Qty >= 2147483647", {5}},
        {"Qty <> 5", {2, 3, 4, 5, 6}},
        {"Qty = 5", {1}},
        {"Name < ''", {}},
        {"Name >= ''", {1, 2, 3, 4, 5, 6}},
        {"Name = ''", {3}},
        {"Name <> ''", {1, 2, 4, 5, 6}},
        {"Name IN ('', 'b')", {2, 3}},
        {"Name NOT IN ('', 'b')", {1, 4, 5, 6}},
        {"Qty IS NULL", {2}},
        {"Qty IS NOT NULL", {1, 3, 4, 5, 6}},
        {"Small > 0", {1, 4}},
        {"Small < 0", {2, 5}},
        {"Small >= -32768", {1, 2, 3, 4, 5, 6}},
        {"Small <= -32768", {5}},
        {"Small BETWEEN -1 AND 1", {1, 2, 3, 6}},
        {"Code = 0", {1}},
        {"Code = 65535", {2}},
        {"Code > 65534", {2}},
        {"Code >= 0", {1, 2, 3, 4, 5, 6}},
        {"Code < 1", {1, 5}},
        {"Code IN (0, 65535)", {1, 2}},
        {"Code NOT IN (0, 7)", {2, 4, 5, 6}},
        {"Name < 'b'", {1, 3, 4, 5, 6}},
        {"Name > 'ab'", {2, 5}},
        {"Name LIKE 'ab%'", {1, 5}},
        {"UPPER(Name) = 'AB'", {1}},
        {"Name NOT BETWEEN 'a' AND 'b'", {3, 4, 6}},
        {"Qty > 0 AND Free = 1", {4}},
        {"Qty > 0 OR Small < 0", {1, 2, 4, 5}},
        {"NOT (Qty > 0 OR Small < 0)", {3, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Numbers expected = c.expected;
        // The table above may list records in any order, but the cursor shows them by record
        // number.
        std::sort(expected.begin(), expected.end());
        // Checked without indexes first, so a wrong expectation shows up here before the indexed
        // answer is judged.
        EXPECT_EQ(Shown(c.text, false), expected);
        EXPECT_EQ(Shown(c.text, true), expected);
    }
}

// AND with one side lacking an index is partial, because the index narrows the records and the
// other side is evaluated on what remains. OR with such a side is none, because a record matching
// only that side cannot be found through the index. A pattern that starts with '%' has no fixed
// prefix to look up.
TEST_F(Filters, LevelsFollowTheIndexes) {
    auto cursor = OpenCursor("ITEMS");
    const struct {
        const char* text;
        TOptimizeLevel level;
    } cases[] = {
        {"Qty = 1", olFull},
        {"Free = 1", olNone},
        {"Qty = 1 AND Free = 1", olPartial},
        {"Qty = 1 OR Free = 1", olNone},
        {"Qty = 1 OR Small = 2", olFull},
        {"Qty IS NULL", olFull},
        {"Qty = 1.5", olNone},
        {"UPPER(Name) = 'ab'", olNone},
        {"Name = 'abcdefgh'", olNone},
        {"Name LIKE '%b'", olNone},
    };
    for (const auto& c : cases) {
        TFilter* filter =
            cursor->AddFilter(nullptr, c.text, nullptr, true, nullptr, {}, false, false);
        EXPECT_EQ(filter->GetOptimizeLevel(), c.level) << c.text;
        // Each filter is dropped again, so every case starts with an empty list.
        cursor->DropFilter(filter);
    }
}

TEST_F(Filters, TheCountCheckLeavesTermsMatchingMostOfTheTableToEvaluation) {
    auto cursor = OpenCursor("ITEMS");
    // Small >= -32768 holds for all 6 records (NULL as zero), more than 90 %.
    TFilter* filter = cursor->AddFilter(nullptr, "Small >= -32768 AND Qty = 5", nullptr, true,
                                        nullptr, {}, false, false);
    // Adding the filter did not apply the count check, so both sides still count as indexed.
    EXPECT_EQ(filter->GetOptimizeLevel(), olFull);
    // The const is cast away because the next call changes the tree: it sets levels and swaps the
    // two sides.
    auto* tree = const_cast<TExpToken*>(filter->GetExpression());
    // The last argument asks for the count check. Small matches 6 of 6 records and is left to
    // evaluation, Qty = 5 matches one and keeps its index, which together is partial.
    EXPECT_EQ(cursor->GetExpressionOptimizeLevel(eoNOTDEFINED, tree, true), olPartial);
    EXPECT_EQ(tree->Left->OptimizeLevel, olFull);  // the indexed side goes first
    EXPECT_EQ(tree->Right->OptimizeLevel, olNone);
    // At the top of the tree no count is checked.
    EXPECT_EQ(cursor->GetExpressionOptimizeLevel(eoNOTDEFINED, tree->Right, true), olFull);
}

TEST_F(Filters, UpkeepFollowsAppendsModificationsAndDeletes) {
    auto cursor = OpenCursor("ITEMS");
    Filter(*cursor, "Qty > 0");
    // With empty text the callback alone decides, here by record number. It removes record 4 from
    // the {1, 4, 5} that Qty > 0 leaves.
    TFilter* callback = cursor->AddFilter(
        nullptr, "", nullptr, false,
        [](void*, const std::uint8_t*, std::int32_t number) { return number != 4; }, {}, false,
        false);
    EXPECT_NE(callback, nullptr);
    cursor->ActivateFilter(callback);
    EXPECT_EQ(Visible(*cursor), (Numbers{1, 5}));
    TDataTable& table = *cursor->GetTable();
    // Record 7 appended with Qty 8: it shows without a rebuild.
    AppendRow(table, Item(8, "x"));
    std::vector<std::uint8_t> record(cursor->GetRecordSize(), 0);
    {
        // The hold lasts only for the copy. The image must be the stored one, since the bitmap
        // update evaluates the bytes it is given.
        TRecordHold hold(table.DataFile(), 7);
        std::memcpy(record.data(), hold->GetRecordBufferPtr(), table.DataFile().GetRecordSize());
    }
    // The row was appended through the table, not this cursor, so the cursor has to be told.
    // Record 7 passes both filters and the count goes from 2 to 3.
    cursor->UpdateRecordInBitmap(7, record.data());
    EXPECT_EQ(cursor->GetRecordCount(), 3);
    // Modified to Qty -8: it goes.
    std::int32_t value = -8;
    // Changes only the image in memory; the stored record keeps Qty 8. The count below therefore
    // follows the image passed in, not the file.
    cursor->PutField(kQty, record.data(), false, &value);
    cursor->UpdateRecordInBitmap(7, record.data());
    EXPECT_EQ(cursor->GetRecordCount(), 2);
    // Needs only the number and no image. The record itself stays in the table, yet it disappears
    // from both the count and the walk.
    cursor->DeleteRecordInBitmap(5);
    EXPECT_EQ(cursor->GetRecordCount(), 1);
    EXPECT_EQ(Visible(*cursor), (Numbers{1}));
}

}  // namespace
