// Index navigation through a cursor: order against an independent sort of
// the live records for every index shape, on tables with and without a
// language; going to a record number; selecting indexes; bookmarks.
#include "engine/storage/index_header.h"
#include "engine/text/collation.h"
#include "engine/text/language_list.h"
#include "tests/cursor/cursor_fixture.h"
#include "tests/cursor/indexed_table.h"
#include "tests/storage/index_test_util.h"

#include <algorithm>
#include <cctype>
#include <random>

using namespace veldor::engine;
using namespace veldor::test;

namespace {


struct Row {
    std::int32_t id = 0;
    std::string name;  // empty = null
    std::int32_t code = 0;
    double price = 0;
    bool deleted = false;
};

// Fields: ID (auto-increment), Name string(8), Code integer, Price float.
// Primary on Code; ByName (compressed); ByNameCI (case-insensitive,
// descending); ByNameCode (Name, then Code descending; unique); ByPrice
// (descending).
TTableDefinition ShapesTable(std::int16_t language) {
    TTableDefinition definition;
    definition.data.languageId = language;
    definition.data.fields = {MakeField("ID", fldInteger, 0, fsbAutoInc),
                              MakeField("Name", fldString, 8), MakeField("Code", fldInteger),
                              MakeField("Price", fldFloat)};
    LayOutFields(definition.data.fields);
    definition.indexes.push_back(MakeIndex({"", {3}}));
    definition.indexes.push_back(MakeIndex({"ByName", {2}, false, false, false, icFull}));
    definition.indexes.push_back(MakeIndex({"ByNameCI", {2}, false, true, true}));
    definition.indexes.push_back(MakeIndex({"ByNameCode", {2, 3}, true, false, false, icNone, {false, true}}));
    definition.indexes.push_back(MakeIndex({"ByPrice", {4}, false, true}));
    return definition;
}

class CursorIndex : public CursorTest {
protected:
    void Build(std::int16_t language, int count, std::uint32_t seed) {
        language_ = language;
        Create("SHAPES", ShapesTable(language));
        TDataTable* table = Open("SHAPES");
        std::mt19937 random(seed);
        const std::string letters = "aAbBcC";
        std::vector<std::int32_t> codes(count);
        for (int i = 0; i < count; ++i) codes[i] = i * 7 - count;
        std::shuffle(codes.begin(), codes.end(), random);
        for (int i = 0; i < count; ++i) {
            Row row;
            const int length = static_cast<int>(random() % 4);
            for (int c = 0; c < length; ++c) row.name += letters[random() % letters.size()];
            row.code = codes[i];
            row.price = static_cast<double>(static_cast<int>(random() % 21) - 10) / 2;
            row.deleted = random() % 10 == 0;
            const auto& fields = table->DataFile();
            AppendIndexed(*table, [&](std::uint8_t* record) {
                row.id = TDataCursor::GetRecordID(record);
                PutString(record, fields.GetFieldDefinitionByPos(2), row.name);
                PutInteger(record, fields.GetFieldDefinitionByPos(3), row.code);
                PutFloat(record, fields.GetFieldDefinitionByPos(4), row.price);
            }, row.deleted);
            rows_.push_back(row);
        }
        table->FlushBuffers(false, true, true);
        ASSERT_EQ(directory->CloseDataTable(table, false), 0);
    }

    int CompareNames(const std::string& a, const std::string& b, bool noCase) const {
        if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? -1 : 1);
        if (language_ != 0) return CompareStrings(language_, 0, a, b, 0, noCase);
        std::string x = a;
        std::string y = b;
        if (noCase) {
            for (char& c : x) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            for (char& c : y) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return x < y ? -1 : (x > y ? 1 : 0);
    }

    static int Order(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

    // Record IDs of the live records in the order of index `name`, sorted
    // here without the engine's keys.
    std::vector<std::int32_t> Expected(const std::string& name) const {
        std::vector<Row> live;
        for (const Row& row : rows_)
            if (!row.deleted) live.push_back(row);
        const auto compare = [&](const Row& a, const Row& b) {
            int order = 0;
            bool descending = false;
            if (name.empty()) {
                order = Order(a.code, b.code);
            } else if (name == "ByName") {
                order = CompareNames(a.name, b.name, false);
            } else if (name == "ByNameCI") {
                order = CompareNames(a.name, b.name, true);
                descending = true;
            } else if (name == "ByNameCode") {
                order = CompareNames(a.name, b.name, false);
                if (order == 0) order = -Order(a.code, b.code);
            } else {
                order = Order(a.price, b.price);
                descending = true;
            }
            if (order == 0) order = Order(a.id, b.id);
            return descending ? order > 0 : order < 0;
        };
        std::stable_sort(live.begin(), live.end(), compare);
        std::vector<std::int32_t> ids;
        for (const Row& row : live) ids.push_back(row.id);
        return ids;
    }

    static std::vector<std::int32_t> Forward(TDataCursor& cursor) {
        std::vector<std::int32_t> ids;
        Bytes record(cursor.GetRecordSize(), 0);
        cursor.SetToBegin();
        while (cursor.GetNextRecord(record.data()) == 0) ids.push_back(TDataCursor::GetRecordID(record.data()));
        return ids;
    }

    static std::vector<std::int32_t> Backward(TDataCursor& cursor) {
        std::vector<std::int32_t> ids;
        Bytes record(cursor.GetRecordSize(), 0);
        cursor.SetToEnd();
        while (cursor.GetPriorRecord(record.data()) == 0) ids.push_back(TDataCursor::GetRecordID(record.data()));
        std::reverse(ids.begin(), ids.end());
        return ids;
    }

    static std::int32_t CurrentId(TDataCursor& cursor) {
        Bytes record(cursor.GetRecordSize(), 0);
        if (cursor.GetCurrentRecord(record.data(), false) != 0) return -1;
        return TDataCursor::GetRecordID(record.data());
    }

    std::int16_t language_ = 0;
    std::vector<Row> rows_;
};

const char* const kIndexNames[] = {"", "ByName", "ByNameCI", "ByNameCode", "ByPrice"};

class CursorIndexShapes : public CursorIndex, public ::testing::WithParamInterface<std::int16_t> {};

TEST_P(CursorIndexShapes, OrderMatchesAnIndependentSortBothWays) {
    Build(GetParam(), 1500, 17u + static_cast<std::uint32_t>(GetParam()));
    auto cursor = OpenCursor("SHAPES");
    for (const char* name : kIndexNames) {
        SCOPED_TRACE(std::string("index '") + name + "'");
        cursor->SetIndexPos(kNoIndex);
        cursor->SetIndexName(name);
        ASSERT_FALSE(cursor->IsPhysicalNavigation());
        const std::vector<std::int32_t> expected = Expected(name);
        EXPECT_EQ(cursor->GetRecordCount(), static_cast<std::int32_t>(expected.size()));
        EXPECT_EQ(Forward(*cursor), expected);
        EXPECT_EQ(Backward(*cursor), expected);
        // Every k-th record by descent, with its record number.
        for (std::size_t k : {std::size_t{1}, expected.size() / 3, expected.size() / 2 + 1, expected.size()}) {
            cursor->SetToRecordNumber(static_cast<std::int32_t>(k));
            EXPECT_EQ(CurrentId(*cursor), expected[k - 1]) << k;
            EXPECT_EQ(cursor->GetRecordNumber(), static_cast<std::int32_t>(k));
        }
        // Stepping keeps the record number in step.
        cursor->SetToRecordNumber(10);
        Bytes record(cursor->GetRecordSize(), 0);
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
    cursor->SetToRecordNumber(3);
    cursor->SetToRecordNumber(0);
    EXPECT_TRUE(cursor->GetAtBeginning());
    EXPECT_FALSE(cursor->GetAtEnd());
    Bytes record(cursor->GetRecordSize(), 0);
    ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
    EXPECT_EQ(TDataCursor::GetRecordID(record.data()), expected.front());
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
    EXPECT_EQ(EngineCode([&] { cursor->SetIndexName("Nothing"); }), ec::kInvalidIndexName);
    for (const char* name : kIndexNames) {
        cursor->SetIndexName(name);
        EXPECT_EQ(CurrentId(*cursor), id) << name;
        const std::vector<std::int32_t> expected = Expected(name);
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
    cursor->SetToRecordNumber(90);
    const Bytes later = cursor->GetBookmark();
    EXPECT_EQ(cursor->CompareBookmarks(mark.data(), later.data()), -1);
    EXPECT_TRUE(cursor->SetToBookmark(mark.data(), false, false));
    EXPECT_EQ(CurrentId(*cursor), id);
    EXPECT_EQ(cursor->GetRecordNumber(), 30);
}

}  // namespace
