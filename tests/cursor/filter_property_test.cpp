// Random filters over random tables: the records a cursor shows (and its
// count) are the same with the indexes, with optimization off and by a
// plain evaluation in the test of what the filter says, with indexed terms
// that hold for most records also built from their complement (count
// first). Tables hold NULLs, the extreme values and deleted records;
// indexes include a descending index, a descending key field, a
// case-insensitive index and a language's collation.
// VELDOR_FILTER_PROPERTY_ROUNDS raises the number of filters per table and
// VELDOR_FILTER_PROPERTY_SEED picks other tables and filters.
#include "tests/cursor/filter_fixture.h"

#include "engine/text/collation.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>

using namespace veldor::engine;
using namespace veldor::test;

namespace {

// Applies to a table whose divisor is 1. With a divisor of 20 the same default gives 400 / 20 = 20
// filters.
constexpr int kDefaultRounds = 400;
// Every so many records, starting with the third, is deleted.
constexpr int kDeleteEvery = 7;

// The lists are short so that rows share keys and a constant drawn from the same list often lands
// exactly on a range's end.
const std::int64_t kQtyValues[] = {-2147483647, -5, -1, 0, 1, 2, 3, 5, 2147483647};
const std::int64_t kSmallValues[] = {-32768, -2, -1, 0, 1, 2, 32767};
const std::int64_t kCodeValues[] = {0, 1, 2, 3, 65534, 65535};
const std::int64_t kFreeValues[] = {0, 1, 2, 3};
// The empty string must stay first, because the LIKE branch of Leaf skips index 0 to get a prefix
// that is not empty. Text puts these between quotes without escaping, so a name must not contain a
// quote.
const char* const kNames[] = {"", "a", "ab", "abc", "b", "ba", "B", "Ab", "bb", "a b", "\xE9", "e"};

// atoi gives 0 for text that is no number, so an unset, unreadable, zero or negative value all end
// at the default.
int Rounds() {
    const char* text = std::getenv("VELDOR_FILTER_PROPERTY_ROUNDS");
    const int rounds = text != nullptr ? std::atoi(text) : 0;
    return rounds > 0 ? rounds : kDefaultRounds;
}

// A filter term, as text and as the test's own evaluation.
struct Term {
    std::string text;
    // Takes the row as generated, not the stored record. Leaf's closures may hold the generator's
    // address, so a term must not outlive its Generator.
    std::function<bool(const Row&)> holds;
};

// The fixed default makes a plain run repeatable. Text without digits gives seed 0, not the
// default.
std::uint32_t Seed() {
    const char* text = std::getenv("VELDOR_FILTER_PROPERTY_SEED");
    return text != nullptr ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10))
                           : 20261215u;
}

// One random engine serves rows and filters, so the order of calls is part of what a seed means:
// drawing one more row changes every filter after it. The language must be the one the table is
// built with, or string comparisons would disagree with the index.
class Generator {
public:
    Generator(std::uint32_t seed, TLanguageID language) : random_(seed), language_(language) {}

    // The positions are Qty, Name, Small, Code and Free, the same numbers that Leaf and Constant
    // use. A field left unset is NULL, which for Name differs from a stored empty string.
    Row MakeRow() {
        Row row(5);
        if (!Null()) row[0] = Value{Pick(kQtyValues)};
        if (!Null()) row[1] = Value{std::string(Pick(kNames))};
        if (!Null()) row[2] = Value{Pick(kSmallValues)};
        if (!Null()) row[3] = Value{Pick(kCodeValues)};
        if (!Null()) row[4] = Value{Pick(kFreeValues)};
        return row;
    }

    // Above depth 0 three choices in ten combine terms. At depth 0 the draw stops at 6, so the
    // result is a leaf and the recursion ends; depth 3 gives at most 8 leaves.
    Term MakeTerm(int depth) {
        const int choice = Below(depth > 0 ? 10 : 7);
        if (choice >= 7) return Combine(depth);
        return Leaf();
    }

private:
    template <typename T, std::size_t N>
    T Pick(const T (&values)[N]) {
        return values[Below(static_cast<int>(N))];
    }
    // Both ends of the distribution are inclusive, hence n - 1. n must be at least 1.
    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    bool Null() { return Below(6) == 0; }

    // Ordering sees a NULL as zero or the empty string.
    int CompareField(const Row& row, int column, const Value& constant) const {
        const std::optional<Value>& v = row[column];
        // The constant's type picks the comparison, and std::get throws if the field holds the
        // other type, so the constant has to come from Constant for the same column.
        if (const auto* text = std::get_if<std::string>(&constant)) {
            const std::string field = v ? std::get<std::string>(*v) : std::string();
            return CompareStrings(language_, 0, field, *text, 0, false);
        }
        const std::int64_t field = v ? std::get<std::int64_t>(*v) : 0;
        const std::int64_t c = std::get<std::int64_t>(constant);
        // Compares instead of subtracting, so a wide difference cannot be cut down to an int of
        // the wrong sign.
        return field < c ? -1 : (field > c ? 1 : 0);
    }

    // "=": two NULLs are equal, one NULL equals nothing.
    bool Equal(const Row& row, int column, const Value& constant) const {
        const auto* text = std::get_if<std::string>(&constant);
        // A NULL name equals '' while a stored empty string does not, although CompareField calls
        // both equal to ''.
        if (text != nullptr && text->empty()) return !row[column].has_value();
        // The NULL test must come first: CompareField reads a NULL Qty as 0, which would make "Qty
        // = 0" hold for it.
        return row[column] && CompareField(row, column, constant) == 0;
    }

    // Draws from the list that filled the column, which keeps the types matched and makes equal
    // values common.
    Value Constant(int column) {
        switch (column) {
        case 0:
            return Value{Pick(kQtyValues)};
        // The literal '' is the NULL string.
        case 1:
            return Value{std::string(Pick(kNames))};
        case 2:
            return Value{Pick(kSmallValues)};
        case 3:
            return Value{Pick(kCodeValues)};
        default:
            return Value{Pick(kFreeValues)};
        }
    }

    static std::string Text(const Value& v) {
        if (const auto* s = std::get_if<std::string>(&v)) return "'" + *s + "'";
        return std::to_string(std::get<std::int64_t>(v));
    }

    // Text and closure are built from the same draws, so they state the same condition. Shapes 4
    // to 6 are plain comparisons, and so is shape 3 for a column other than Name.
    Term Leaf() {
        static const char* const kColumns[] = {"Qty", "Name", "Small", "Code", "Free"};
        const int column = Below(5);
        const std::string name = kColumns[column];
        switch (Below(7)) {
        case 0: {
            const bool isNull = Below(2) == 0;
            return {name + (isNull ? " IS NULL" : " IS NOT NULL"),
                    [=](const Row& r) { return r[column].has_value() != isNull; }};
        }
        case 1: {
            std::vector<Value> list;
            // One to three constants; the same one may come twice.
            for (int i = Below(3) + 1; i > 0; --i) list.push_back(Constant(column));
            const bool negated = Below(2) == 0;
            std::string text = name + (negated ? " NOT IN (" : " IN (");
            for (std::size_t i = 0; i < list.size(); ++i) text += (i ? ", " : "") + Text(list[i]);
            return {text + ")", [=, this](const Row& r) {
                        bool found = false;
                        // NOT IN is the plain opposite of IN, with no third "unknown" result: a
                        // NULL Qty is not found in (1, 2) and therefore passes NOT IN (1, 2).
                        for (const Value& v : list) found = found || Equal(r, column, v);
                        return found != negated;
                    }};
        }
        case 2: {
            // The bounds are drawn independently, so low may lie above high. Then nothing is
            // inside and NOT BETWEEN holds for every row.
            const Value low = Constant(column);
            const Value high = Constant(column);
            const bool negated = Below(2) == 0;
            return {
                name + (negated ? " NOT BETWEEN " : " BETWEEN ") + Text(low) + " AND " + Text(high),
                [=, this](const Row& r) {
                    // A NULL takes part as zero or empty, so a NULL Qty lies between -1 and 1.
                    const bool inside =
                        CompareField(r, column, low) >= 0 && CompareField(r, column, high) <= 0;
                    return inside != negated;
                }};
        }
        case 3:
            if (column == 1) {
                // With 12 names this draws index 1 to 11. An empty prefix would leave the bare
                // pattern '%'.
                std::string prefix = kNames[Below(static_cast<int>(std::size(kNames)) - 1) + 1];
                return {"Name LIKE '" + prefix + "%'", [=, this](const Row& r) {
                            // Unlike the ordering operators, LIKE does not read a NULL as the
                            // empty string.
                            if (!r[1]) return false;
                            return LikeString(language_, 0, std::get<std::string>(*r[1]),
                                              prefix + "%");
                        }};
            }
            [[fallthrough]];
        default: {
            static const char* const kOps[] = {"=", "<>", "<", "<=", ">", ">="};
            const int op = Below(6);
            const Value c = Constant(column);
            const bool flipped = Below(4) == 0;
            // Lines up with kOps by position. Swapping the operands turns the sign around but does
            // not negate it: op 2 is "Qty < 5" or "5 > Qty".
            static const char* const kMirror[] = {"=", "<>", ">", ">=", "<", "<="};
            const std::string text = flipped ? Text(c) + " " + kMirror[op] + " " + name
                                             : name + " " + kOps[op] + " " + Text(c);
            return {text, [=, this](const Row& r) {
                        // Equality and order treat NULL differently, so they go separate ways. For
                        // a NULL Qty against 0, "=" fails while "<>", "<=" and ">=" hold.
                        if (op < 2) {
                            const bool equal = Equal(r, column, c);
                            return equal == (op == 0);
                        }
                        const int order = CompareField(r, column, c);
                        switch (op) {
                        case 2:
                            return order < 0;
                        case 3:
                            return order <= 0;
                        case 4:
                            return order > 0;
                        default:
                            return order >= 0;
                        }
                    }};
        }
        }
    }

    // One in three is a NOT of a single term, the rest are AND or OR. The parentheses keep the
    // text's grouping the same as the closure's, whatever the operators' precedence.
    Term Combine(int depth) {
        Term left = MakeTerm(depth - 1);
        if (Below(3) == 0)
            return {"NOT (" + left.text + ")", [l = left.holds](const Row& r) { return !l(r); }};
        // Drawn in its own statement after the left term, so that the sequence of random draws is
        // fixed.
        Term right = MakeTerm(depth - 1);
        const bool both = Below(2) == 0;
        return {"(" + left.text + (both ? ") AND (" : ") OR (") + right.text + ")",
                [l = left.holds, rt = right.holds, both](const Row& r) {
                    // The operands' functions are captured by value because left and right are
                    // gone once this method returns.
                    return both ? (l(r) && rt(r)) : (l(r) || rt(r));
                }};
    }

    std::mt19937 random_;
    TLanguageID language_;
};

// A table's language, its number of records (enough for several index
// levels in the larger one) and the share of the rounds it runs.
struct PropertyTable {
    std::int16_t language;
    int rows;
    // Divides the number of filters, not the rows; the test runs at least one filter whatever the
    // result.
    int roundsDivisor;
};

class FilterProperty : public FilterTest, public ::testing::WithParamInterface<PropertyTable> {};

// The caller's handle is replaced on each call, so it must start as null and stay with one cursor.
// Dropping the previous filter keeps the cursor's list from filling up over hundreds of rounds.
std::vector<std::int32_t> Shown(TDataCursor& cursor, TFilter*& filter, const std::string& text,
                                TFilterOptions options = {}) {
    if (filter != nullptr) cursor.DropFilter(filter);
    filter = cursor.AddFilter(nullptr, text, nullptr, true, nullptr, options, false, false);
    cursor.ActivateFilter(filter);
    std::vector<std::int32_t> seen;
    std::vector<std::uint8_t> record(cursor.GetRecordSize(), 0);
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0)
        seen.push_back(cursor.GetPhysicalRecordNumber());
    // The count and the walk must agree with each other before either is compared with the
    // expected rows.
    EXPECT_EQ(cursor.GetRecordCount(), static_cast<std::int32_t>(seen.size())) << text;
    return seen;
}

TEST_P(FilterProperty, IndexedUnoptimizedAndPlainAnswersAgree) {
    const std::int16_t language = GetParam().language;
    const int kRows = GetParam().rows;
    // Adding the language gives the two languages different data. Tables of one language share a
    // seed, so the first 60 rows of the large table are those of the small one.
    Generator generator(Seed() + static_cast<std::uint32_t>(language),
                        static_cast<TLanguageID>(language));
    std::vector<Row> rows;
    for (int i = 0; i < kRows; ++i) rows.push_back(generator.MakeRow());
    Build("ITEMS", rows, language);
    // Deleted records keep their slots (and bits) but have no keys left.
    std::vector<bool> deleted(kRows, false);
    {
        auto physical = OpenCursor("ITEMS");
        physical->SetIndexPos(kNoIndex);
        std::vector<std::uint8_t> record(physical->GetRecordSize(), 0);
        // For 60 rows this deletes 3, 10, 17 and so on up to 59, nine records in all.
        for (std::int32_t number = 3; number <= kRows; number += kDeleteEvery) {
            physical->GotoPhysicalRecordNumber(number);
            ASSERT_EQ(physical->GetCurrentRecord(record.data(), false), 0);
            physical->DeleteRecord(record.data(), false);
            deleted[number - 1] = true;
        }
    }
    // Each way of answering has its own cursor, so its settings and filter cannot affect the
    // others.
    auto indexed = OpenCursor("ITEMS");
    auto plain = OpenCursor("ITEMS");
    plain->SetFilterOptimization(false);
    auto counted = OpenCursor("ITEMS");
    TFilterOptions countFirst;
    countFirst.countFirst = true;
    TFilter* indexedFilter = nullptr;
    TFilter* plainFilter = nullptr;
    TFilter* countedFilter = nullptr;
    int optimized = 0;
    // A small setting such as 5 with a divisor of 20 gives 0, which the maximum raises to 1 so
    // that the test still checks something.
    const int rounds = std::max(1, Rounds() / GetParam().roundsDivisor);
    for (int round = 0; round < rounds; ++round) {
        const Term term = generator.MakeTerm(3);
        SCOPED_TRACE(term.text);
        // Row i is record i + 1. The list ascends and vectors compare in order, so the cursors
        // must also show records by ascending number.
        std::vector<std::int32_t> expected;
        for (int i = 0; i < kRows; ++i)
            if (!deleted[i] && term.holds(rows[i])) expected.push_back(i + 1);
        const auto withIndexes = Shown(*indexed, indexedFilter, term.text);
        const auto withoutIndexes = Shown(*plain, plainFilter, term.text);
        const auto countedFirst = Shown(*counted, countedFilter, term.text, countFirst);
        // The unoptimized answer is checked first: if it differs, the evaluation of the filter is
        // in doubt, not the use of indexes.
        ASSERT_EQ(withoutIndexes, expected);
        ASSERT_EQ(withIndexes, expected);
        ASSERT_EQ(countedFirst, expected);
        // Makes sure the comparison cursor really worked without indexes; otherwise two indexed
        // answers would be compared.
        ASSERT_EQ(plainFilter->GetOptimizeLevel(), olNone);
        // Partial use counts too. With 400 rounds the final check needs at least 134 such filters,
        // with 20 rounds at least 7.
        if (indexedFilter->GetOptimizeLevel() != olNone) ++optimized;
    }
    // Most filters use the indexes.
    EXPECT_GT(optimized, rounds / 3);
}

// Language 0 (byte order) and German (0x0407: collation, accents equal).
INSTANTIATE_TEST_SUITE_P(Tables, FilterProperty,
                         ::testing::Values(PropertyTable{0, 60, 1}, PropertyTable{0x0407, 60, 1},
                                           PropertyTable{0, 2500, 20},
                                           PropertyTable{0x0407, 2500, 20}));

}  // namespace
