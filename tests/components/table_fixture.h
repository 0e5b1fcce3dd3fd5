// Tables for the dataset tests: PARTS (ID auto-increment with the primary
// index, Name string(10) with the unique case-insensitive index "ByName",
// Qty integer with the index "ByQty", Price BCD(2) defaulting to 1.5, Big
// unsigned 32-bit, Notes memo) in a database of the default session.
#pragma once

#include "engine/components/veldor_database.h"
#include "engine/components/veldor_table.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_table.h"
#include "engine/storage/field_types.h"
#include "tests/storage/fake_table.h"
#include "tests/storage/table_test_util.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace veldor::test {

// Builds an index over one field. The field is its position in the table's field list counted from
// 1, while the slot it is stored in counts from 0: DataSetIndex("ByQty", 3, false) puts field 3,
// Qty, into slot 0.
inline engine::TIndexDefinition DataSetIndex(const std::string& name, std::uint16_t field, bool unique,
                                             bool caseInsensitive = false) {
    engine::TIndexDefinition index;
    index.SetName(name);
    index.SetFieldCount(1);
    index.SetField(0, field);
    index.SetUnique(unique);
    index.SetCaseInsensitive(caseInsensitive);
    return index;
}

inline engine::TTableDefinition PartsTable() {
    using namespace veldor::engine;
    TTableDefinition definition;
    // Built apart from the others because a default can only be added by a call on the finished
    // field.
    TFieldDefinition price = MakeField("Price", fldBCD, 0, 0, 2);
    price.SetDefault("1.5");
    definition.data.fields = {MakeField("ID", fldInteger, 0, fsbAutoInc), MakeField("Name", fldString, 10),
                              MakeField("Qty", fldInteger), price,
                              MakeField("Big", fldUnsignedInteger), MakeField("Notes", fldBlob, 0, fsbMemo)};
    // Runs once the list is complete; a field added after this call would not be laid out.
    LayOutFields(definition.data.fields);
    definition.data.blobBlockSize = 512;
    // The primary index is the one with the empty name. Tests rely on this order when they read
    // index definitions by position.
    definition.indexes = {DataSetIndex("", 1, true), DataSetIndex("ByName", 2, true, true),
                          DataSetIndex("ByQty", 3, false)};
    return definition;
}

class DataSetTest : public ::testing::Test {
public:
    // The order matters: the name and directory must be set before Open, and MakeTable needs the
    // handle of an open database.
    void SetUp() override {
        database.SetDatabaseName("Parts_DB");
        database.SetDirectory(dir.Path().string());
        database.Open();
        MakeTable("PARTS", PartsTable());
    }

    void MakeTable(const std::string& name, const engine::TTableDefinition& definition) {
        engine::TDataTable* table = nullptr;
        // The new table comes back open, so it is closed at once; otherwise it would count as open
        // elsewhere for the tests that need it to themselves.
        ASSERT_EQ(database.Handle()->CreateDataTable(name, definition, false, false, table), 0);
        ASSERT_EQ(database.Handle()->CloseDataTable(table, false), 0);
    }

    // Returns a closed dataset owned by the caller. It finds the database by the name "Parts_DB",
    // so it works only while the fixture's database exists.
    std::unique_ptr<engine::TVELDORTable> Table(const std::string& name = "PARTS") {
        auto table = std::make_unique<engine::TVELDORTable>();
        table->SetDatabaseName("Parts_DB");
        table->SetTableName(name);
        return table;
    }

    // Static, so that fixtures not derived from this class can use it too. ID is left to the
    // auto-increment, which numbers rows in the order they are added.
    static void Add(engine::TVELDORTable& table, const std::string& name, std::int32_t qty) {
        table.Append();
        table.FieldByName("Name").SetAsString(name);
        table.FieldByName("Qty").SetAsInteger(qty);
        table.Post();
    }

    // Names in the dataset's order from the first record.
    static std::string Names(engine::TVELDORTable& table) {
        std::string names;
        // Each name is followed by a comma, the last one too, and an empty table gives an empty
        // string. The dataset is left at its end.
        for (table.First(); !table.Eof(); table.Next()) names += table.FieldByName("Name").AsString() + ",";
        return names;
    }

    // Declared before the database so that it is destroyed after it, and the directory outlives
    // the database that uses it.
    TempDir dir;
    engine::TVELDORDatabase database;
};

}  // namespace veldor::test
