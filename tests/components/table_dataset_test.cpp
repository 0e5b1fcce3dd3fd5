// The table dataset over a real table: field types and values in the
// record encoding, navigation, edits against another cursor, key search,
// ranges, locate and lookup, filters, BLOB fields and a closed table's answers.
#include "engine/components/veldor_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/little_endian.h"
#include "platform/data/stream.h"
#include "tests/components/table_fixture.h"

#include <gtest/gtest.h>

using namespace veldor::engine;
using namespace veldor::test;
using veldor::platform::EDatabaseError;
using veldor::platform::TVariant;
namespace pf = veldor::platform;

namespace {

// Exercises TVELDORTable on real files, checking what a caller sees through fields and, where the
// stored form matters, the raw record bytes read through the table's cursor. ErrorText returns the
// message of a raised EDatabaseError, while EngineCode is used where the engine's error number is
// expected. Tests on DataSet start with an empty table and add their own rows; those on
// KeyedDataSet begin with five rows chosen for index, range and filter work. Many steps depend on
// the current record, index or range left by the step before, so their order matters.
std::string ErrorText(const std::function<void()>& work) {
    try {
        work();
    } catch (const EDatabaseError& error) {
        return error.what();
    }
    return "(no error)";
}

using DataSet = DataSetTest;

TEST_F(DataSet, FieldTypesFollowTheEngineTypes) {
    auto table = Table();
    table->Open();
    const std::pair<const char*, pf::TFieldType> expected[] = {
        {"ID", pf::ftAutoInc}, {"Name", pf::ftString}, {"Qty", pf::ftInteger},
        {"Price", pf::ftBCD},  {"Big", pf::ftLargeint}, {"Notes", pf::ftMemo}};
    // Stops the test on a wrong count, because the loop indexes the table's fields by the expected
    // list.
    ASSERT_EQ(table->FieldCount(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(table->Fields(i).FieldName(), expected[i].first);
        EXPECT_EQ(table->Fields(i).DataType(), expected[i].second) << expected[i].first;
    }
    EXPECT_EQ(table->FieldByName("Name").DataSize(), 11);
    EXPECT_EQ(table->FieldDefs().Items(3).Size, 2);  // BCD decimals
    // The engine assigns this value, so the field does not accept edits.
    EXPECT_TRUE(table->FieldByName("ID").ReadOnly());
    EXPECT_EQ(ErrorText([&] { table->FieldByName("Nope"); }), "Field 'Nope' not found");
}

TEST_F(DataSet, NavigationOverAppendedRecords) {
    auto table = Table();
    table->Open();
    EXPECT_TRUE(table->IsEmpty());
    // With no records, both ends are reported at once.
    EXPECT_TRUE(table->Bof() && table->Eof());
    for (int i = 1; i <= 5; ++i) Add(*table, "P" + std::to_string(i), i * 10);
    EXPECT_EQ(Names(*table), "P1,P2,P3,P4,P5,");
    table->Last();
    // Last reports the end at once while P5 is still the current record.
    EXPECT_TRUE(table->Eof());
    EXPECT_EQ(table->RecNo(), table->RecordCount());
    EXPECT_EQ(table->RecordCount(), 5);
    table->Prior();
    EXPECT_EQ(table->FieldByName("Name").AsString(), "P4");
    // The first step goes from P4 to P5; the second finds no more records and only sets Eof. Prior
    // therefore returns P4: the end is not a position of its own after P5.
    table->Next();
    table->Next();  // past the end: stays on the last record
    EXPECT_TRUE(table->Eof());
    EXPECT_EQ(table->FieldByName("Name").AsString(), "P5");
    table->Prior();
    EXPECT_EQ(table->FieldByName("Name").AsString(), "P4");
    EXPECT_EQ(table->FieldByName("ID").AsInteger(), 4);
    EXPECT_EQ(table->FieldByName("Qty").AsString(), "40");
    // The bookmark must still lead back to P4 after First has moved the table away.
    const pf::TBookmark mark = table->GetBookmark();
    table->First();
    table->GotoBookmark(mark);
    EXPECT_EQ(table->FieldByName("Name").AsString(), "P4");
    // A field can be set only after Edit or Append; here the table is just browsing.
    EXPECT_EQ(ErrorText([&] { table->FieldByName("Qty").SetAsInteger(1); }), "Dataset not in edit or insert mode");
}

// sign x (|v| x 10^(d+1) + d): 1.5 with 2 decimals is 1500 + 2 = 1502.
TEST_F(DataSet, BcdValuesUseTheRecordEncoding) {
    auto table = Table();
    table->Open();
    Add(*table, "Default", 1);  // Price from its default
    table->Append();
    table->FieldByName("Name").SetAsString("Set");
    // With 2 decimals, 2.25 becomes 2.25 x 1000 + 2 = 2252, stored negated. Reading back, the last
    // digit 2 gives the decimals and the remaining 225 / 100 gives 2.25.
    table->FieldByName("Price").SetAsFloat(-2.25);
    table->Post();
    TDataCursor& cursor = *table->Handle();
    // The field starts with one byte, 1 for these filled values, and the eight value bytes follow
    // in little-endian order; hence the offset + 1 below.
    const std::uint16_t offset = cursor.GetFieldDefinitionByName("Price").GetOffset();
    const std::pair<const char*, std::array<std::uint8_t, 8>> stored[] = {
        {"Default", {0xDE, 0x05, 0, 0, 0, 0, 0, 0}},                        // 1502
        {"Set", {0x34, 0xF7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}};         // -(2250 + 2) = -2252
    for (const auto& [name, bytes] : stored) {
        // Locate makes the row current, and GetCurrentRecord then copies that row's bytes.
        ASSERT_TRUE(table->Locate("Name", {TVariant{std::string(name)}}, 0));
        std::vector<std::uint8_t> record(cursor.GetRecordSize());
        ASSERT_EQ(cursor.GetCurrentRecord(record.data(), false), 0);
        EXPECT_EQ(record[offset], 1) << name;
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), record.begin() + offset + 1)) << name;
    }
    ASSERT_TRUE(table->Locate("Name", {TVariant{std::string("Default")}}, 0));
    EXPECT_DOUBLE_EQ(table->FieldByName("Price").AsFloat(), 1.5);
    ASSERT_TRUE(table->Locate("Name", {TVariant{std::string("Set")}}, 0));
    EXPECT_DOUBLE_EQ(table->FieldByName("Price").AsFloat(), -2.25);
}

TEST_F(DataSet, UnsignedFieldsKeepValuesAbove31Bits) {
    auto table = Table();
    table->Open();
    table->Append();
    table->FieldByName("Name").SetAsString("Big");
    // The largest 32-bit value. Stored as FFFFFFFF, it would read back as -1 if the field were
    // taken as signed.
    table->FieldByName("Big").SetAsLargeInt(4294967295LL);
    table->Post();
    EXPECT_EQ(table->FieldByName("Big").AsLargeInt(), 4294967295LL);
    EXPECT_EQ(table->FieldByName("Big").AsString(), "4294967295");
    TDataCursor& cursor = *table->Handle();
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    ASSERT_EQ(cursor.GetCurrentRecord(record.data(), false), 0);
    EXPECT_EQ(le::GetU32(record.data(), cursor.GetFieldDefinitionByName("Big").GetOffset() + 1u), 0xFFFFFFFFu);
    table->Edit();
    // The negative value is refused, but the edit stays open: the next assignment belongs to the
    // same Edit.
    EXPECT_NE(ErrorText([&] { table->FieldByName("Big").SetAsLargeInt(-1); }), "(no error)");
    // 2147483648 is 2 to the power 31, the first value that a signed 32-bit number cannot hold.
    table->FieldByName("Big").SetAsLargeInt(2147483648LL);
    table->Post();
    EXPECT_EQ(table->FieldByName("Big").AsLargeInt(), 2147483648LL);
}

TEST_F(DataSet, EditSeesOtherCursorsChangesAndLocks) {
    auto mine = Table();
    auto other = Table();
    mine->Open();
    Add(*mine, "Bolt", 1);
    // Opened after the row was added, so it starts on Bolt with the same contents as mine.
    other->Open();
    // Another cursor changed the record since this one read it: Edit says so.
    other->Edit();
    other->FieldByName("Qty").SetAsInteger(2);
    other->Post();
    // mine still holds Qty 1 while the file has 2. Refusing the edit keeps it from writing its old
    // copy over the change; Refresh is what makes it current again.
    EXPECT_EQ(EngineCode([&] { mine->Edit(); }), 8708);
    mine->Refresh();
    EXPECT_EQ(mine->FieldByName("Qty").AsInteger(), 2);
    // A held edit locks the record; Cancel lets it go at once.
    mine->Edit();
    // This code tells a record locked by another cursor from the changed record above, which gives
    // 8708.
    EXPECT_EQ(EngineCode([&] { other->Edit(); }), 10258);
    mine->Cancel();
    other->Edit();
    other->FieldByName("Qty").SetAsInteger(3);
    other->Post();
    // The other cursor's post made this copy old again, so it is read anew before Delete.
    mine->Refresh();
    EXPECT_EQ(mine->FieldByName("Qty").AsInteger(), 3);
    mine->Delete();
    EXPECT_TRUE(mine->IsEmpty());
}

class KeyedDataSet : public DataSetTest {
protected:
    void SetUp() override {
        DataSetTest::SetUp();
        table = Table();
        table->Open();
        // The rows serve several tests: a lower-case bolt shows whether case counts, Screw and
        // Washer share 20 to give a duplicate key, and the order of adding gives the IDs 1 to 5
        // that later tests rely on.
        const std::pair<const char*, int> rows[] = {{"Nut", 30}, {"bolt", 10}, {"Screw", 20}, {"Washer", 20}, {"Pin", 50}};
        for (const auto& [name, qty] : rows) Add(*table, name, qty);
    }
    std::unique_ptr<TVELDORTable> table;
};

TEST_F(KeyedDataSet, IndexSelectionAndKeySearch) {
    table->SetIndexName("ByName");
    // The index ignores case; by character code, bolt would come last.
    EXPECT_EQ(Names(*table), "bolt,Nut,Pin,Screw,Washer,");
    EXPECT_TRUE(table->FindKey({TVariant{std::string("screw")}}));
    EXPECT_EQ(table->FieldByName("Qty").AsInteger(), 20);
    EXPECT_FALSE(table->FindKey({TVariant{std::string("Rivet")}}));
    EXPECT_EQ(table->FieldByName("Name").AsString(), "Screw");  // a miss stays put
    // Q is no key; the first key at or after it is Screw.
    table->FindNearest({TVariant{std::string("Q")}});
    EXPECT_EQ(table->FieldByName("Name").AsString(), "Screw");
    // From here, assignments fill the search key and not the record, so only fields of the current
    // index are accepted. Qty is not part of ByName.
    table->SetKey();
    EXPECT_EQ(ErrorText([&] { table->FieldByName("Qty").SetAsInteger(1); }),
              "Field 'Qty' is not indexed and cannot be modified");
    table->FieldByName("Name").SetAsString("PIN");
    // Searches with the key just filled in, again without regard to case, and returns to browsing.
    EXPECT_TRUE(table->GotoKey());
    EXPECT_EQ(table->FieldByName("Qty").AsInteger(), 50);
    table->SetIndexFieldNames("Qty");
    // Choosing an index by its fields clears the name set before.
    EXPECT_EQ(table->GetIndexName(), "");
    // Order by Qty is 10, 20, 20, 30, 50; the equal keys keep the order in which they were added.
    EXPECT_EQ(Names(*table), "bolt,Screw,Washer,Nut,Pin,");
}

TEST_F(KeyedDataSet, RangesFromKeyBuffers) {
    table->SetIndexName("ByQty");
    // Opens the key buffer for the lower bound; the Qty set next goes there and no record changes.
    table->SetRangeStart();
    table->FieldByName("Qty").SetAsInteger(20);
    table->ApplyRange();  // no end: from the key to the end of the index
    EXPECT_EQ(Names(*table), "Screw,Washer,Nut,Pin,");
    // The count covers the range only: bolt, with 10, is left out.
    EXPECT_EQ(table->RecordCount(), 4);
    // Both bounds are included, so 20 and 30 are each in the result.
    table->SetRange({TVariant{std::int64_t{20}}}, {TVariant{std::int64_t{30}}});
    EXPECT_EQ(Names(*table), "Screw,Washer,Nut,");
    // Locate on an unindexed field takes the filter path and keeps the range.
    ASSERT_TRUE(table->Locate("Name", {TVariant{std::string("NUT")}}, pf::loCaseInsensitive));
    EXPECT_EQ(table->FieldByName("Qty").AsInteger(), 30);
    EXPECT_EQ(table->RecordCount(), 3);
    // Pin is in the table, but its Qty of 50 lies outside the range, so it is not found.
    EXPECT_FALSE(table->Locate("Name", {TVariant{std::string("Pin")}}, 0));
    table->CancelRange();
    EXPECT_EQ(table->RecordCount(), 5);
}

TEST_F(KeyedDataSet, LocateAndLookup) {
    table->SetIndexName("ByQty");
    // By the current index, by another index's clone, and by a filter.
    ASSERT_TRUE(table->Locate("Qty", {TVariant{std::int64_t{50}}}, 0));
    EXPECT_EQ(table->FieldByName("Name").AsString(), "Pin");
    // With both options, the start of a name is enough and case is ignored, so "was" finds Washer.
    ASSERT_TRUE(table->Locate("Name", {TVariant{std::string("was")}}, pf::loCaseInsensitive | pf::loPartialKey));
    EXPECT_EQ(table->FieldByName("Name").AsString(), "Washer");
    ASSERT_TRUE(table->Locate("Name;Qty", {TVariant{std::string("Nut")}, TVariant{std::int64_t{30}}}, 0));
    EXPECT_EQ(table->FieldByName("Name").AsString(), "Nut");
    // All listed fields have to match. The name alone is not enough, and the failed search leaves
    // the table on Nut.
    EXPECT_FALSE(table->Locate("Name;Qty", {TVariant{std::string("Nut")}, TVariant{std::int64_t{31}}}, 0));
    EXPECT_EQ(table->FieldByName("Name").AsString(), "Nut");
    table->First();
    const auto found = table->Lookup("Name", {TVariant{std::string("Screw")}}, "Qty;ID");
    // Values come in the order asked for: Qty 20, then ID 3, as Screw was the third row added.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], TVariant{std::int64_t{20}});
    EXPECT_EQ(found[1], TVariant{std::int64_t{3}});
    EXPECT_EQ(table->FieldByName("Name").AsString(), "bolt");  // Lookup does not move
    // A miss yields an empty value, which a caller can tell from a real one.
    EXPECT_EQ(table->Lookup("Name", {TVariant{std::string("Rivet")}}, "Qty")[0], TVariant{});
}

TEST_F(KeyedDataSet, FiltersAndTheirOptimizeLevel) {
    table->SetFilter("Qty = 20");
    table->SetFiltered(true);
    EXPECT_EQ(Names(*table), "Screw,Washer,");
    // The index on Qty can answer this condition completely.
    EXPECT_EQ(table->FilterOptimizeLevel(), foFull);
    // Replacing the text while filtering is on takes effect at once. This condition gets no help
    // from an index, although ByName is on the same field.
    table->SetFilter("Name = 'Pin'");
    EXPECT_EQ(table->FilterOptimizeLevel(), foNone);
    EXPECT_EQ(Names(*table), "Pin,");
    // Clears the expression, so that the handler alone decides.
    table->SetFilter("");
    table->SetOnFilterRecord([](pf::TDataSet& dataSet, bool& accept) {
        accept = dataSet.FieldByName("Qty").AsInteger() > 25;
    });
    EXPECT_EQ(Names(*table), "Nut,Pin,");
    table->SetFiltered(false);
    EXPECT_EQ(table->RecordCount(), 5);
    // Find* uses the filters even while they are off.
    EXPECT_TRUE(table->FindFirst());
    EXPECT_EQ(table->FieldByName("Name").AsString(), "Nut");
    EXPECT_TRUE(table->FindNext());
    EXPECT_EQ(table->FieldByName("Name").AsString(), "Pin");
    // There is no match after Pin: the call returns false and the table stays there.
    EXPECT_FALSE(table->FindNext());
    EXPECT_EQ(table->FieldByName("Name").AsString(), "Pin");
    // The text is parsed when it is set, so a syntax error shows at once even with filtering off.
    EXPECT_EQ(EngineCode([&] { table->SetFilter("Qty = = 1"); }), 10051);
}

// A filter made while a range is active runs over the range's records,
// whichever comes on first; on the index the records were appended under
// too (the range's records were not marked then).
TEST_F(KeyedDataSet, FiltersUnderARange) {
    const auto noWasher = [](pf::TDataSet& dataSet, bool& accept) {
        accept = dataSet.FieldByName("Name").AsString() != "Washer";
    };
    // No index has been chosen, so the range runs over ID: 2 to 4 are bolt, Screw and Washer.
    table->SetRange({TVariant{std::int64_t{2}}}, {TVariant{std::int64_t{4}}});
    table->SetFiltered(true);
    table->SetOnFilterRecord(noWasher);
    EXPECT_EQ(Names(*table), "bolt,Screw,");
    table->SetOnFilterRecord(nullptr);
    table->SetFiltered(false);
    // The same range with an expression in place of the handler: bolt's 10 fails, and Nut and Pin
    // pass the condition but lie outside the range.
    table->SetFilter("Qty > 10");
    table->SetFiltered(true);
    EXPECT_EQ(Names(*table), "Screw,Washer,");
    table->SetFiltered(false);
    table->SetFilter("");
    table->SetIndexName("ByQty");
    // On Qty, 20 to 50 holds Screw, Washer, Nut and Pin; the handler takes Washer out, leaving a
    // count of 3.
    table->SetRange({TVariant{std::int64_t{20}}}, {TVariant{std::int64_t{50}}});
    table->SetFiltered(true);
    table->SetOnFilterRecord(noWasher);
    EXPECT_EQ(Names(*table), "Screw,Nut,Pin,");
    EXPECT_EQ(table->RecordCount(), 3);
    table->SetFiltered(false);
    table->SetOnFilterRecord(nullptr);
    // Switching the filter off brings Washer back but not bolt, so the range itself is still
    // active.
    EXPECT_EQ(Names(*table), "Screw,Washer,Nut,Pin,");
    // Now the handler is set before filtering is switched on, the reverse of the earlier order,
    // and the result must be the same.
    table->SetOnFilterRecord(noWasher);
    table->SetFiltered(true);
    EXPECT_EQ(Names(*table), "Screw,Nut,Pin,");
    // The range changes while the filter stays on. Screw and Washer both have 20, and the handler
    // still drops Washer.
    table->SetRange({TVariant{std::int64_t{20}}}, {TVariant{std::int64_t{20}}});
    EXPECT_EQ(Names(*table), "Screw,");
}

TEST_F(DataSet, MemoFieldsThroughBlobStreams) {
    auto table = Table();
    table->Open();
    // Longer than the 512-byte BLOB block of this table, so the text has to be stored across
    // several blocks.
    const std::string text(3000, 'x');
    table->Append();
    table->FieldByName("Name").SetAsString("Doc");
    table->FieldByName("Notes").SetAsString(text);
    table->Post();
    // Reopening makes the next read come from the stored table and not from what the edit left in
    // memory.
    table->Close();
    table->Open();
    EXPECT_EQ(table->FieldByName("Notes").AsString(), text);
    pf::TMemoryStream stream;
    table->FieldByName("Notes").SaveToStream(stream);
    // The stream holds exactly the text, with no terminator or header added.
    EXPECT_EQ(stream.GetSize(), 3000);
    // Writing needs an edit, whereas reading through SaveToStream just worked without one.
    EXPECT_EQ(ErrorText([&] { table->CreateBlobStream(table->FieldByName("Notes"), pf::bmWrite); }),
              "Dataset not in edit or insert mode");
    table->Edit();
    table->FieldByName("Notes").SetAsString("short");
    table->Post();
    // Nothing of the longer old text may remain behind the new value.
    EXPECT_EQ(table->FieldByName("Notes").AsString(), "short");
}

TEST_F(DataSet, ClosedTableAnswersThroughATemporaryCursor) {
    auto table = Table();
    // Nothing here calls Open. A missing table is answered with false, not with an error.
    EXPECT_TRUE(table->Exists());
    EXPECT_EQ(table->GetBlobBlockSize(), 512u);  // a closed table answers through a temporary cursor
    EXPECT_FALSE(Table("MISSING")->Exists());
}

}  // namespace
