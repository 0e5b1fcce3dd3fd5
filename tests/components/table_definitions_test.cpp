// Definitions between the platform's collections and the engine's records:
// what a table creation would pass, the index definitions read back at
// open, and the restructure lists with their checks.
#include "engine/components/component_messages.h"
#include "engine/components/veldor_field_mapping.h"
#include "engine/components/veldor_table.h"
#include "tests/components/table_fixture.h"

#include <gtest/gtest.h>

using namespace veldor::engine;
using namespace veldor::test;
using veldor::platform::EDatabaseError;
namespace pf = veldor::platform;

namespace {

// Runs the work and returns the text of the EDatabaseError it throws, so that a test can compare
// the exact message. Work that returns normally gives "(no error)", which turns a refusal that did
// not happen into a readable mismatch. An exception of another type is not caught here and fails
// the test.
std::string ErrorText(const std::function<void()>& work) {
    try {
        work();
    } catch (const EDatabaseError& error) {
        return error.what();
    }
    return "(no error)";
}

using TableDefinitions = DataSetTest;

TEST_F(TableDefinitions, CreateTableBuildsEngineDefinitions) {
    auto table = Table("NEWONE");
    table->FieldDefs().Add("Code", pf::ftAutoInc);
    // The last argument marks the field as required, which is read back from the engine's record
    // below.
    table->FieldDefs().Add("Title", pf::ftString, 40, true);
    // For a BCD field the size argument counts decimals: the 2 here must arrive as decimals 2 with
    // size 0.
    table->FieldDefs().Add("Cost", pf::ftBCD, 2);
    table->FieldDefs().Add("Cash", pf::ftCurrency);
    table->FieldDefs().Add("Text", pf::ftMemo);
    // Added ahead of the primary index on purpose, since the expected order below is the reverse
    // of this one.
    table->IndexDefs().Add("ByTitle", "Title", pf::ixCaseInsensitive | pf::ixDescending);
    table->IndexDefs().Add("", "Code", pf::ixPrimary | pf::ixUnique);
    const TTableDefinition definition = table->BuildTableDefinition();
    struct Expected { const char* name; std::uint8_t type, subtype, size, decimals; };
    // The columns are name, type, subtype, size and decimals; auto-increment, currency and memo
    // fields are told apart from their base type by the subtype alone.
    const Expected fields[] = {{"Code", fldInteger, fsbAutoInc, 0, 0}, {"Title", fldString, 0, 40, 0},
                               {"Cost", fldBCD, 0, 0, 2}, {"Cash", fldFloat, fsbMoney, 0, 0},
                               {"Text", fldBlob, fsbMemo, 0, 0}};
    // An assertion that ends the test, because the loop below indexes the definition's fields by
    // the length of the expected list.
    ASSERT_EQ(definition.data.fields.size(), std::size(fields));
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        const TFieldDefinition& field = definition.data.fields[i];
        EXPECT_EQ(field.GetName(), fields[i].name);
        EXPECT_EQ(field.GetType(), fields[i].type) << fields[i].name;
        EXPECT_EQ(field.GetSubtype(), fields[i].subtype) << fields[i].name;
        EXPECT_EQ(field.GetSize(), fields[i].size) << fields[i].name;
        EXPECT_EQ(field.GetDecimals(), fields[i].decimals) << fields[i].name;
    }
    EXPECT_TRUE(definition.data.fields[1].GetRequired());
    ASSERT_EQ(definition.indexes.size(), 2u);  // the primary index goes first
    // Index definitions name fields by position counted from 1, so Code is 1 and Title, below, is
    // 2.
    EXPECT_EQ(definition.indexes[0].GetField(0), 1);
    EXPECT_TRUE(definition.indexes[0].GetUnique());
    const TIndexDefinition& byTitle = definition.indexes[1];
    EXPECT_EQ(byTitle.GetName(), "ByTitle");
    EXPECT_TRUE(byTitle.GetCaseInsensitive() && byTitle.GetDescending() && !byTitle.GetUnique());
    // ixDescending is expected at position 15 as well, although the index has a single field.
    EXPECT_TRUE(byTitle.GetFieldDescending(15));
    EXPECT_EQ(byTitle.GetFieldCount(), 1);
    EXPECT_EQ(byTitle.GetField(0), 2);
    table->CreateTable();
    EXPECT_TRUE(table->Exists());
    // NEWONE exists by now, so getting the size message also shows that the field definitions are
    // checked before the existing table is noticed.
    table->FieldDefs().Add("Blank", pf::ftString, 0);
    EXPECT_EQ(ErrorText([&] { table->CreateTable(); }), "Invalid field size");
}

TEST_F(TableDefinitions, OpeningReadsTheIndexDefinitions) {
    auto table = Table();
    table->Open();
    ASSERT_EQ(table->IndexDefs().Count(), 3u);
    // The fixture stored field number 1; the dataset gives it back as a field name.
    EXPECT_EQ(table->IndexDefs().Items(0).Fields, "ID");
    EXPECT_EQ(table->IndexDefs().Items(0).Options, pf::ixPrimary | pf::ixUnique);
    EXPECT_EQ(table->IndexDefs().Items(1).Name, "ByName");
    EXPECT_EQ(table->IndexDefs().Items(1).Options, pf::ixUnique | pf::ixCaseInsensitive);
    // ByQty is neither unique, case-insensitive nor descending, so no option bit is set.
    EXPECT_EQ(table->IndexDefs().Items(2).Options, 0);
}

TEST_F(TableDefinitions, RestructureListsFromTheTable) {
    auto table = Table();  // closed: read through a temporary cursor
    TRestructureFieldDefs& fields = table->RestructureFieldDefs();
    ASSERT_EQ(fields.Count(), 6u);
    EXPECT_EQ(fields.Items(3).Name, "Price");
    // As in FieldDefs, the Size of a BCD field holds its decimals.
    EXPECT_EQ(fields.Items(3).Size, 2);
    EXPECT_EQ(fields.Items(3).Default, "1.5");
    // Half of the unsigned 32-bit range does not fit a signed 32-bit integer, so the field appears
    // as a large integer.
    EXPECT_EQ(fields.Items(4).DataType, pf::ftLargeint);
    const auto def = [](const char* name, pf::TFieldType type, int size) {
        TRestructureFieldDef definition;
        definition.Name = name;
        definition.DataType = type;
        definition.Size = size;
        return definition;
    };
    // Each entry breaks one rule: a name is needed, names are compared without regard to case, a
    // string holds at most 250 characters (251 fails, 250 is accepted below), 9 decimals are too
    // many for BCD, and an integer takes no size.
    const std::pair<TRestructureFieldDef, const char*> refused[] = {
        {def("", pf::ftString, 5), "Field name missing"},
        {def("price", pf::ftInteger, 0), "Duplicate field name 'price'"},
        {def("Long", pf::ftString, 251), "Invalid field size"},
        {def("Money", pf::ftBCD, 9), "Invalid field size"},
        {def("Count", pf::ftInteger, 4), "Invalid field size"}};
    for (const auto& [definition, message] : refused)
        EXPECT_EQ(ErrorText([&] { fields.Add(definition); }), message) << definition.Name;
    fields.Add(def("Extra", pf::ftString, 250));
    // The six original fields hold positions 0 to 5, so Extra is at 6 only if none of the refused
    // definitions was added.
    fields.Move(6, 0);
    EXPECT_EQ(fields.IndexOf("Extra"), 0);
    TRestructureIndexDefs& indexes = table->RestructureIndexDefs();
    ASSERT_EQ(indexes.Count(), 3u);
    // The lookup goes by the field list and ignores case, so "name" finds the index over Name.
    EXPECT_EQ(indexes.FindIndexForFields("name").Name, "ByName");
    EXPECT_EQ(ErrorText([&] { indexes.Add({"byqty", "Qty", 0, icNone}); }), "Duplicate index name 'byqty'");
    table->RestructureTable(0, 0, 0, 0, false, "", "", 512, -1);
    ASSERT_EQ(table->RestructureFieldDefs().Count(), 7u);  // read again from the table
    EXPECT_EQ(table->RestructureFieldDefs().Items(0).Name, "Extra");
    // Extra in front moves Price from position 3 to 4, and its default survives the rebuild.
    EXPECT_EQ(table->RestructureFieldDefs().Items(4).Default, "1.5");
}

}  // namespace
