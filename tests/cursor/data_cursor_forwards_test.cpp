// The cursor's delegations to its table: the answers maintenance code reads
// through the cursor agree with the table's files.
#include "engine/storage/data_table.h"
#include "engine/storage/index_file.h"
#include "tests/cursor/record_changes_fixture.h"

#include <gtest/gtest.h>

namespace veldor::test {
namespace {

using engine::kNoIndex;

TEST_F(RecordChangeTest, ForwardersAnswerFromTheTablesFiles) {
    auto cursor = Open();
    Append(*cursor, "Bob", 2);
    Append(*cursor, "Ann", 1, "memo");
    std::vector<std::uint8_t> current(cursor->GetRecordSize());
    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(current.data()), 0);  // Bob, record 1
    cursor->DeleteRecord(current.data(), true);
    EXPECT_EQ(cursor->GetActualRecordCount(), 1);
    EXPECT_EQ(cursor->GetPhysicalRecordsUsed(), 2);
    EXPECT_EQ(cursor->GetNextFreeRecordNumber(), 1);
    EXPECT_EQ(cursor->GetIndexCount(), 2);  // the secondary indexes
    EXPECT_FALSE(cursor->GetNoPrimaryIndex());
    EXPECT_EQ(cursor->GetKeyFields(1), 1);
    EXPECT_EQ(cursor->GetIndexDefinition(1).GetName(), "ByName");
    // Physical order has no definition: all zero, never an error.
    const engine::TIndexDefinition none = cursor->GetIndexDefinition(kNoIndex);
    EXPECT_EQ(none.GetName(), "");
    EXPECT_EQ(none.GetFieldCount(), 0);
    EXPECT_EQ(cursor->GetPhysicalFieldDefinitionByName("COUNT").GetNumber(), kCount);
    EXPECT_THROW(cursor->GetPhysicalFieldDefinitionByNumber(99), engine::EVELDOREngineError);
    EXPECT_EQ(cursor->GetIndexFileSize(), cursor->GetTable()->IndexFile().GetFileSize());
    EXPECT_GT(cursor->GetBlobFileSize(), 0);
}

TEST_F(RecordChangeTest, FlushingThroughTheCursorIsNotAChangeByAnotherWriter) {
    auto cursor = Open();
    Append(*cursor, "Ann", 1);
    cursor->FlushBuffers(false, true, true);
    EXPECT_FALSE(cursor->PerformChangeDetection());
}

}  // namespace
}  // namespace veldor::test
