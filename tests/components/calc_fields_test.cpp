// Calculated fields of the dataset (OnCalcFields, AutoCalcFields) and new
// records that start as copies of the current one (CopyOnAppend).
#include "engine/components/veldor_table.h"
#include "tests/components/table_fixture.h"

#include <gtest/gtest.h>

using namespace veldor::engine;
using namespace veldor::test;
using veldor::platform::EDatabaseError;
namespace pf = veldor::platform;

namespace {

// Each test starts from a closed table with two rows, Nut with 30 and Bolt with 10, and two
// calculated fields that the handler derives from Qty and Name. The tests open it and watch when
// the handler's results appear: on reading, on editing and on appending. Definitions are added
// while the table is closed and are tried at the next Open, which is why a bad one fails there and
// not at Add.
class CalcFields : public DataSetTest {
protected:
    void SetUp() override {
        DataSetTest::SetUp();
        table = Table();
        table->Open();
        Add(*table, "Nut", 30);
        Add(*table, "Bolt", 10);
        table->Close();
        table->CalcFieldDefs().Add("Double", pf::ftInteger);
        table->CalcFieldDefs().Add("Label", pf::ftString, 20);
        table->OnCalcFields = [this](pf::TDataSet& dataSet) {
            ++calculations;
            // A record without Qty leaves both calculated fields null; the append test below
            // relies on this.
            if (dataSet.FieldByName("Qty").IsNull()) return;
            dataSet.FieldByName("Double").SetAsInteger(dataSet.FieldByName("Qty").AsInteger() * 2);
            dataSet.FieldByName("Label").SetAsString(dataSet.FieldByName("Name").AsString() + "!");
        };
    }
    std::unique_ptr<TVELDORTable> table;
    int calculations = 0;
};

TEST_F(CalcFields, ComputedForEveryRecordRead) {
    table->Open();
    // Six stored fields and the two calculated ones.
    ASSERT_EQ(table->FieldCount(), 8u);
    EXPECT_TRUE(table->FieldByName("Double").Calculated());
    EXPECT_EQ(table->FieldByName("Double").AsInteger(), 60);
    EXPECT_EQ(table->FieldByName("Label").AsString(), "Nut!");
    table->Next();
    EXPECT_EQ(table->FieldByName("Double").AsInteger(), 20);
    EXPECT_EQ(table->FieldByName("Label").AsString(), "Bolt!");
    table->Prior();
    EXPECT_EQ(table->FieldByName("Label").AsString(), "Nut!");
    // Only the calculation writes them, and it writes nothing else.
    EXPECT_THROW(table->FieldByName("Double").SetAsInteger(1), EDatabaseError);
    // This handler writes a stored field instead. Refresh runs it and passes the error on, and the
    // dataset must still end up browsing.
    table->OnCalcFields = [](pf::TDataSet& dataSet) { dataSet.FieldByName("Qty").SetAsInteger(1); };
    EXPECT_THROW(table->Refresh(), EDatabaseError);
    EXPECT_EQ(table->State(), pf::dsBrowse);
}

TEST_F(CalcFields, AutoCalcFieldsFollowEditsAtOnce) {
    table->Open();
    table->Edit();
    table->FieldByName("Qty").SetAsInteger(7);
    // 7 * 2, seen before any Post; Cancel brings back 30 and with it 60.
    EXPECT_EQ(table->FieldByName("Double").AsInteger(), 14);
    table->Cancel();
    EXPECT_EQ(table->FieldByName("Double").AsInteger(), 60);
    table->Append();  // calculated at once, yet nothing changed
    EXPECT_FALSE(table->Modified());
    // Qty is null in the new record, so the handler returns before it writes Double.
    EXPECT_TRUE(table->FieldByName("Double").IsNull());
    table->Cancel();

    table->SetAutoCalcFields(false);
    table->Edit();
    table->FieldByName("Qty").SetAsInteger(7);
    EXPECT_EQ(table->FieldByName("Double").AsInteger(), 60);  // not until the record is read again
    // Post brings the calculation up to date even with AutoCalcFields off: 7 * 2 = 14.
    table->Post();
    EXPECT_EQ(table->FieldByName("Double").AsInteger(), 14);
}

TEST_F(CalcFields, DefinitionsThatCannotBeMade) {
    // Differs from the stored Qty only in case, which is enough for the names to clash.
    table->CalcFieldDefs().Add("qty", pf::ftInteger);
    EXPECT_THROW(table->Open(), EDatabaseError);
    EXPECT_FALSE(table->GetActive());
    // Clears all the definitions, so the BLOB type is the only thing left for the second Open to
    // refuse.
    table->CalcFieldDefs().Clear();
    table->CalcFieldDefs().Add("Picture", pf::ftBlob);
    EXPECT_THROW(table->Open(), EDatabaseError);
}

TEST_F(CalcFields, CopyOnAppendStartsFromTheCurrentRecord) {
    table->Open();
    // With CopyOnAppend still off, a new record starts empty.
    table->Append();
    EXPECT_TRUE(table->FieldByName("Name").IsNull());
    table->Cancel();
    table->SetCopyOnAppend(true);
    table->First();
    table->Edit();
    // Gives the current record a BLOB, so that the null Notes in the copy proves something.
    table->FieldByName("Notes").SetAsString("memo");
    table->Post();
    table->Append();
    EXPECT_EQ(table->FieldByName("Name").AsString(), "Nut");
    EXPECT_EQ(table->FieldByName("Qty").AsInteger(), 30);
    // Calculated from the copied Qty, 30 * 2.
    EXPECT_EQ(table->FieldByName("Double").AsInteger(), 60);
    EXPECT_NE(table->FieldByName("ID").AsInteger(), 1);  // the engine gives the ID
    EXPECT_TRUE(table->FieldByName("Notes").IsNull());  // BLOBs are not shared
    table->FieldByName("Name").SetAsString("Nut2");
    table->Post();
    // The two rows hold 1 and 2; the append cancelled earlier used up no number.
    EXPECT_EQ(table->FieldByName("ID").AsInteger(), 3);
    EXPECT_EQ(table->FieldByName("Qty").AsInteger(), 30);
    EXPECT_EQ(table->RecordCount(), 3);
}

}  // namespace
