// A detail table following its master's record through the master link.
#include "engine/components/veldor_table.h"
#include "tests/components/table_fixture.h"

#include <gtest/gtest.h>

using namespace veldor::engine;
using namespace veldor::test;

namespace {

// The detail table numbers its own orders and has a second index on PartID, its second field,
// which is the one the link needs. The test sets the link up in order: index, master source, then
// master field. From then on, moving in parts alone changes which orders are seen.
TTableDefinition OrdersTable() {
    TTableDefinition definition;
    definition.data.fields = {MakeField("OrderNo", fldInteger, 0, fsbAutoInc), MakeField("PartID", fldInteger)};
    LayOutFields(definition.data.fields);
    definition.indexes = {DataSetIndex("", 1, true), DataSetIndex("ByPart", 2, false)};
    return definition;
}

using MasterDetail = DataSetTest;

TEST_F(MasterDetail, DetailRangeFollowsTheMasterRecord) {
    MakeTable("ORDERS", OrdersTable());
    auto parts = Table();
    parts->Open();
    for (const char* name : {"Nut", "Bolt", "Pin"}) Add(*parts, name, 1);
    auto orders = Table("ORDERS");
    orders->Open();
    // Orders 1 to 5 get these parts in turn, so part 1 owns orders 1, 3 and 5.
    for (int part : {1, 2, 1, 3, 1}) {
        orders->Append();
        orders->FieldByName("PartID").SetAsInteger(part);
        orders->Post();
    }
    orders->SetIndexName("ByPart");
    veldor::platform::TDataSource source(parts.get());
    orders->SetMasterSource(&source);
    orders->SetMasterFields("ID");
    // Walks the detail's current range; it never moves the master.
    const auto orderNumbers = [&] {
        std::string numbers;
        for (orders->First(); !orders->Eof(); orders->Next()) numbers += orders->FieldByName("OrderNo").AsString() + ",";
        return numbers;
    };
    parts->First();
    EXPECT_EQ(orderNumbers(), "1,3,5,");
    parts->Next();
    EXPECT_EQ(orderNumbers(), "2,");
    parts->Last();
    EXPECT_EQ(orderNumbers(), "4,");
    parts->Close();  // the link lets go of the range
    EXPECT_EQ(orders->RecordCount(), 5);
}

}  // namespace
