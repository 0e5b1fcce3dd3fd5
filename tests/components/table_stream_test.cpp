// In-memory tables saved into a stream and loaded back into another.
#include "engine/components/veldor_table.h"
#include "platform/data/stream.h"
#include "tests/components/table_fixture.h"

#include <gtest/gtest.h>

using namespace veldor::engine;
using namespace veldor::test;

namespace {

// Two empty in-memory tables with the PARTS definition, so that records can travel from one to the
// other.
class TableStream : public ::testing::Test {
protected:
    void SetUp() override {
        memory.SetDatabaseName("Mem_DB");
        memory.SetDirectory("MEMORY");
        memory.Open();
        for (const char* name : {"SOURCE", "TARGET"}) {
            TDataTable* table = nullptr;
            // The fourth argument is true here, unlike in the disk fixture: the tables are made in
            // memory. Closing them below does not discard them, as the tests open them by name.
            ASSERT_EQ(memory.Handle()->CreateDataTable(name, PartsTable(), false, true, table), 0);
            ASSERT_EQ(memory.Handle()->CloseDataTable(table, false), 0);
        }
    }
    std::unique_ptr<TVELDORTable> Table(const std::string& name) {
        auto table = std::make_unique<TVELDORTable>();
        table->SetDatabaseName("Mem_DB");
        table->SetTableName(name);
        table->SetInMemory(true);
        table->SetExclusive(true);
        return table;
    }
    TVELDORDatabase memory;
};

TEST_F(TableStream, SaveAndLoadAWholeInMemoryTable) {
    auto source = Table("SOURCE");
    source->Open();
    DataSetTest::Add(*source, "Nut", 3);
    DataSetTest::Add(*source, "Bolt", 4);
    veldor::platform::TMemoryStream stream;
    source->SaveToStream(stream);
    EXPECT_GT(stream.GetSize(), 0);
    auto target = Table("TARGET");
    target->Open();
    // The filter is set but not yet active, so the count after loading covers both records.
    target->SetFilter("Qty = 4");
    // Saving leaves the stream at its end, and loading has to start from the beginning.
    stream.SetPosition(0);
    target->LoadFromStream(stream);
    EXPECT_EQ(target->RecordCount(), 2);
    target->SetFiltered(true);
    // With the filter on, only the row with quantity 4 remains.
    EXPECT_EQ(target->FieldByName("Name").AsString(), "Bolt");
}

}  // namespace
