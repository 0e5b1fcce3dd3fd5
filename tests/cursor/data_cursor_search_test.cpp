// Key searches and ranges on the current index of a cursor, checked against
// the order sorted independently from the records.
#include "tests/cursor/shapes_fixture.h"

using namespace veldor::engine;
using namespace veldor::test;

namespace {

class CursorSearch : public CursorIndex {
protected:
    // A record image holding the given key fields, for searches and ranges.
    Bytes Record(TDataCursor& cursor, const std::string& name, std::int32_t code = 0,
                 double price = 0) {
        // Name, code and price are written in each call, even when left at their defaults; the
        // selected index decides which of them take part in the key.
        Bytes record(cursor.GetRecordSize(), 0);
        PutString(record.data(), cursor.GetFieldDefinition(2), name);
        PutInteger(record.data(), cursor.GetFieldDefinition(3), code);
        PutFloat(record.data(), cursor.GetFieldDefinition(4), price);
        return record;
    }

    const Row& RowOf(std::int32_t id) const {
        // The id must belong to a row in rows_, because the result of the search is dereferenced
        // directly. The reference points into rows_ and lasts only as long as that row stays in
        // place.
        return *std::find_if(rows_.begin(), rows_.end(), [id](const Row& row) { return row.id == id; });
    }

    // The expected order of `index` restricted to the rows `keep` accepts.
    template <typename Keep>
    std::vector<std::int32_t> ExpectedWhere(const std::string& index, Keep keep) const {
        // Walking the full expected order and dropping rows keeps the remaining ids in index
        // order, so no second sort is needed.
        std::vector<std::int32_t> ids;
        for (std::int32_t id : Expected(index))
            if (keep(RowOf(id))) ids.push_back(id);
        return ids;
    }
};

TEST_F(CursorSearch, FindOnAUniqueKeyExactAndNearest) {
    Build(0, 300, 21);
    auto cursor = OpenCursor("SHAPES");
    cursor->SetIndexPos(0);
    const std::vector<std::int32_t> order = Expected("");
    const Row& row = RowOf(order[100]);
    Bytes out(cursor->GetRecordSize(), 0);
    // The temporary record lives until the end of the whole call, so its data pointer stays valid
    // while Find runs.
    EXPECT_TRUE(cursor->Find(false, Record(*cursor, "", row.code).data(), 0, false, 0, out.data()));
    EXPECT_EQ(TDataCursor::GetRecordID(out.data()), row.id);
    // order[100] is the 101st entry, as record numbers count from 1.
    EXPECT_EQ(cursor->GetRecordNumber(), 101);
    // A missing code: not found leaves the position, nearest takes the next.
    EXPECT_FALSE(cursor->Find(false, Record(*cursor, "", row.code + 1).data(), 0, false, 0, out.data()));
    // The test relies on no row having the code row.code + 1. A failed exact search must leave the
    // cursor at 101.
    EXPECT_EQ(cursor->GetRecordNumber(), 101);
    // The nearest search still returns false, since the key itself was not found, but it moves the
    // cursor and fills the buffer with the following record.
    EXPECT_FALSE(cursor->Find(false, Record(*cursor, "", row.code + 1).data(), 0, true, 0, out.data()));
    EXPECT_EQ(TDataCursor::GetRecordID(out.data()), order[101]);
    // Past the last key the cursor rests on the last record.
    EXPECT_FALSE(cursor->Find(false, Record(*cursor, "", 1 << 30).data(), 0, true, 0, out.data()));
    EXPECT_EQ(TDataCursor::GetRecordID(out.data()), order.back());
    EXPECT_FALSE(cursor->GetAtEnd());
    // Physical order has no keys.
    cursor->SetIndexPos(kNoIndex);
    // The code does exist, so the false result comes from the missing index and not from a missing
    // key.
    EXPECT_FALSE(cursor->Find(false, Record(*cursor, "", row.code).data(), 0, false, 0, out.data()));
}

TEST_F(CursorSearch, FindOnPartOfTheKey) {
    Build(0, 400, 22);
    auto cursor = OpenCursor("SHAPES");
    Bytes out(cursor->GetRecordSize(), 0);
    // One field of two finds the first record with that name.
    cursor->SetIndexName("ByNameCode");
    const auto named = ExpectedWhere("ByNameCode", [](const Row& r) { return r.name == "bA"; });
    // An empty list would make front() invalid, so the test stops here if the generated rows hold
    // no such name.
    ASSERT_FALSE(named.empty());
    // The third argument limits the search to the first key field. The code 0 in the record image
    // therefore plays no part in the match.
    EXPECT_TRUE(cursor->Find(false, Record(*cursor, "bA", 0).data(), 1, false, 0, out.data()));
    EXPECT_EQ(TDataCursor::GetRecordID(out.data()), named.front());
    // Two characters of the first field, on a non-unique index.
    cursor->SetIndexName("ByName");
    const auto prefixed = ExpectedWhere("ByName", [](const Row& r) { return r.name.rfind("cA", 0) == 0; });
    ASSERT_FALSE(prefixed.empty());
    // With a partial length of 2 only cA is compared and the x is ignored, so the first name
    // starting with cA is found.
    EXPECT_TRUE(cursor->Find(false, Record(*cursor, "cAx").data(), 0, false, 2, out.data()));
    EXPECT_EQ(TDataCursor::GetRecordID(out.data()), prefixed.front());
    // A partial length beyond the field is the whole field; beyond the last
    // key field it is ignored.
    const std::string whole = RowOf(prefixed.front()).name;
    const auto exact = ExpectedWhere("ByName", [&](const Row& r) { return r.name == whole; });
    EXPECT_TRUE(cursor->Find(false, Record(*cursor, whole).data(), 0, false, 300, out.data()));
    EXPECT_EQ(TDataCursor::GetRecordID(out.data()), exact.front());
    // A field count of 1 covers the whole of this one-field key, so it gives the same record as
    // the count 0 above.
    EXPECT_TRUE(cursor->Find(false, Record(*cursor, whole).data(), 1, false, 300, out.data()));
    EXPECT_EQ(TDataCursor::GetRecordID(out.data()), exact.front());
    cursor->SetIndexName("ByNameCode");
    // Both fields are given in full, so the key is that of named[0] itself, and the length of 300
    // must not disturb the match.
    EXPECT_TRUE(cursor->Find(false, Record(*cursor, "bA", RowOf(named[0]).code).data(), 2, false,
                             300, out.data()));
    EXPECT_EQ(TDataCursor::GetRecordID(out.data()), named.front());
    // FindExact: a record with that key (a non-unique index ignores the ID).
    cursor->SetIndexName("ByName");
    EXPECT_TRUE(cursor->FindExact(Record(*cursor, whole).data(), out.data()));
    // Several records may share this name and FindExact may return any of them, so the name is
    // checked and not the record ID.
    EXPECT_EQ(RowOf(TDataCursor::GetRecordID(out.data())).name, whole);
    EXPECT_FALSE(cursor->FindExact(Record(*cursor, "zz").data(), out.data()));
}

TEST_F(CursorSearch, BeforeTheFirstRecordStaysThereWhenTheKeyIsFirst) {
    Build(0, 50, 23);
    auto cursor = OpenCursor("SHAPES");
    cursor->SetIndexPos(0);
    cursor->SetToBegin();
    const std::vector<std::int32_t> order = Expected("");
    Bytes key(cursor->GetKeySize(), 0);
    // FindIndexKey takes a finished key, so the key is built from a record image first, in a
    // buffer of the cursor's key size.
    cursor->GetKeyValues(Record(*cursor, "", RowOf(order[0]).code).data(), key.data());
    // The key is found, yet the cursor stays before the first record. If it moved onto that
    // record, the next step would return order[1] and a reader would miss order[0].
    EXPECT_TRUE(cursor->FindIndexKey(key.data(), true, true));
    EXPECT_TRUE(cursor->GetAtBeginning());
    Bytes record(cursor->GetRecordSize(), 0);
    ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
    EXPECT_EQ(TDataCursor::GetRecordID(record.data()), order[0]);
}

class CursorRanges : public CursorSearch, public ::testing::WithParamInterface<std::int16_t> {};

TEST_P(CursorRanges, NonUniqueRangesHoldEveryRecordOfTheirBounds) {
    Build(GetParam(), 600, 31);
    auto cursor = OpenCursor("SHAPES");
    cursor->SetIndexName("ByName");
    // Both bounds belong to the range. Empty names are left out before the comparisons, so the
    // expected list never contains them.
    const auto inside = ExpectedWhere("ByName", [&](const Row& r) {
        return !r.name.empty() && CompareNames(r.name, "a", false) >= 0 && CompareNames(r.name, "b", false) <= 0;
    });
    cursor->SetRange(false, Record(*cursor, "a").data(), 0, Record(*cursor, "b").data(), 0);
    EXPECT_EQ(cursor->GetRecordCount(), static_cast<std::int32_t>(inside.size()));
    EXPECT_EQ(Forward(*cursor), inside);
    EXPECT_EQ(Backward(*cursor), inside);
    cursor->SetToRecordNumber(3);
    // Inside a range, record numbers start again at 1 from its first record, so number 3 is
    // inside[2].
    EXPECT_EQ(CurrentId(*cursor), inside[2]);
    EXPECT_EQ(cursor->GetRecordNumber(), 3);
    cursor->SetToRecordNumber(static_cast<std::int32_t>(inside.size()) + 1);
    EXPECT_TRUE(cursor->GetAtEnd());
    // A search outside the range lands on its edge.
    Bytes out(cursor->GetRecordSize(), 0);
    // The key c sorts above the high bound b. The nearest record is therefore the last one in the
    // range, not the next one in the index.
    EXPECT_FALSE(cursor->Find(false, Record(*cursor, "c").data(), 0, true, 0, out.data()));
    EXPECT_EQ(TDataCursor::GetRecordID(out.data()), inside.back());
    cursor->ResetRange();
    EXPECT_EQ(Forward(*cursor), Expected("ByName"));
}

INSTANTIATE_TEST_SUITE_P(Languages, CursorRanges,
                         ::testing::Values(std::int16_t{0}, static_cast<std::int16_t>(kLanguageUSEnglish)));

TEST_F(CursorSearch, DescendingAndEmptyRanges) {
    Build(0, 300, 32);
    auto cursor = OpenCursor("SHAPES");
    cursor->SetIndexName("ByPrice");
    // In index order the larger price comes first.
    const auto inside = ExpectedWhere("ByPrice", [](const Row& r) { return r.price >= -1 && r.price <= 2; });
    // The low bound is the one that comes first in the index. As prices descend, it holds 2.0 and
    // the high bound -1.0.
    cursor->SetRange(false, Record(*cursor, "", 0, 2.0).data(), 0, Record(*cursor, "", 0, -1.0).data(), 0);
    EXPECT_EQ(Forward(*cursor), inside);
    // Low above high, or between two keys: nothing.
    cursor->SetRange(false, Record(*cursor, "", 0, -1.0).data(), 0, Record(*cursor, "", 0, 2.0).data(), 0);
    EXPECT_EQ(cursor->GetRecordCount(), 0);
    // These bounds are in the right order, 0.25 before 0.2, so the range is empty only because no
    // row has a price between them.
    cursor->SetRange(false, Record(*cursor, "", 0, 0.25).data(), 0, Record(*cursor, "", 0, 0.2).data(), 0);
    EXPECT_EQ(cursor->GetRecordCount(), 0);
    Bytes record(cursor->GetRecordSize(), 0);
    EXPECT_EQ(cursor->GetNextRecord(record.data()), ec::kEof);
    EXPECT_EQ(cursor->GetCurrentRecord(record.data(), false), ec::kNoCurrentRecord);
    // Only a high bound.
    const auto upTo = ExpectedWhere("ByPrice", [](const Row& r) { return r.price >= 3; });
    // A null low bound leaves the range open at the start of the index, where the highest prices
    // are, so it takes in prices from 3 upwards.
    cursor->SetRange(false, nullptr, 0, Record(*cursor, "", 0, 3.0).data(), 0);
    EXPECT_EQ(Forward(*cursor), upTo);
}

TEST_F(CursorSearch, AnAppendedRecordInsideTheRangeIsMarked) {
    Build(0, 60, 33);
    auto cursor = OpenCursor("SHAPES");
    cursor->SetIndexName("ByName");
    cursor->SetRange(false, Record(*cursor, "a").data(), 0, Record(*cursor, "b").data(), 0);
    TDataTable* table = cursor->GetTable();
    Bytes image;
    // The code is raised before each use, so the new records get 100001 and 100002. They must not
    // repeat a code already in the table, as the primary index is unique.
    std::int32_t code = 100000;
    const auto append = [&](const std::string& name) {
        return AppendIndexed(*table, [&](std::uint8_t* record) {
            PutString(record, cursor->GetFieldDefinition(2), name);
            PutInteger(record, cursor->GetFieldDefinition(3), ++code);
            // The image is copied after both fields are written, because UpdateRecordInBitmap
            // needs the finished record to compare its name with the range.
            image.assign(record, record + cursor->GetRecordSize());
        });
    };
    const std::int32_t in = append("aB");
    // The append goes through the table and not the cursor, so the cursor is told of the new
    // record by hand.
    cursor->UpdateRecordInBitmap(in, image.data());
    EXPECT_TRUE(cursor->RangeBitmap().IsBitSet(in));
    const std::int32_t out = append("cc");
    cursor->UpdateRecordInBitmap(out, image.data());
    EXPECT_FALSE(cursor->RangeBitmap().IsBitSet(out));
}

}  // namespace
