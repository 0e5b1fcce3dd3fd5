// SELECT execution over one table: plain and computed columns, WHERE,
// ORDER BY, DISTINCT, grouping with HAVING, row limits, progress, result
// tables and the statements not run yet.
#include "engine/storage/data_session.h"
#include "tests/sql/sql_table_fixture.h"

#include <filesystem>

#include <gtest/gtest.h>

using namespace veldor::engine;
using namespace veldor::engine::sqltest;

namespace {

using SelectTest = SqlTableTest;

TEST_F(SelectTest, WhereOnIndexedAndPlainColumnsAndOrder) {
    EXPECT_EQ(Query("SELECT ID, Name FROM items WHERE ID < 4 ORDER BY ID"),
              (Rows{{"1", MakeItemRow(1).name}, {"2", MakeItemRow(2).name},
                    {"3", MakeItemRow(3).name}}));
    // Qty has no index: evaluated per row; together with an indexed part.
    EXPECT_EQ(Query("SELECT ID FROM items WHERE ID <= 10 AND Qty > 40 ORDER BY ID DESC"),
              (Rows{{"8"}, {"5"}, {"2"}}));
    EXPECT_EQ(Query("SELECT ID FROM items WHERE 3 > ID ORDER BY 1"), (Rows{{"1"}, {"2"}}));
}

TEST_F(SelectTest, ResultColumnNames) {
    TDataCursor& result = Run(
        "SELECT Qty, SUM(Qty), Qty * 2, Qty, COUNT(*), AVG(Price) AS Mean FROM items GROUP BY Qty");
    EXPECT_EQ(Names(result), (std::vector<std::string>{"Qty", "Sum Of Qty", "Expression", "Qty_1",
                                                       "Count Of *", "Mean"}));
}

TEST_F(SelectTest, PlainColumnCopiesOnlyTheFieldsShape) {
    // A source field with a check, a default and a required flag, and an
    // auto-increment: the result keeps type, size and description only.
    TTableDefinition definition;
    definition.data.fields = {veldor::test::MakeField("N", fldInteger, 0, fsbAutoInc),
                              veldor::test::MakeField("S", fldString, 8)};
    definition.data.fields[1].SetRequired(true);
    definition.data.fields[1].SetMinimum("b");
    definition.data.fields[1].SetDefault("zz");
    definition.data.fields[1].SetDescription("said");
    LayOutFields(definition.data.fields);
    TDataTable* table = nullptr;
    ASSERT_EQ(directory->CreateDataTable("shaped", definition, false, false, table), 0);
    ASSERT_EQ(directory->CloseDataTable(table, false), 0);
    TDataCursor& result = Run("SELECT N, S FROM shaped");
    const TFieldDefinition& n = result.GetFieldDefinitionByPos(1);
    const TFieldDefinition& s = result.GetFieldDefinitionByPos(2);
    EXPECT_EQ(n.GetType(), fldInteger);
    EXPECT_FALSE(n.IsAutoIncrement());
    EXPECT_EQ(s.GetSize(), 8);
    EXPECT_EQ(s.GetDescription(), "said");
    EXPECT_FALSE(s.GetRequired());
    EXPECT_EQ(s.GetMinimum(), "");
    EXPECT_EQ(s.GetDefault(), "");
}

}  // namespace
