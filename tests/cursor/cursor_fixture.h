// A cursor's tables: every field type in one table, and open cursors on
// tables of the storage tests.
#pragma once

#include "engine/cursor/data_cursor.h"
#include "engine/storage/field_types.h"
#include "tests/storage/fake_table.h"
#include "tests/storage/table_fixture_engine.h"

#include <memory>

namespace veldor::test {

// Slots (offset: flag, value): ID auto-increment 5; Name string 5 at 9
// (6 bytes); Born date 16; Notes memo 21 (reference, signature); Flag
// boolean 30; Small smallint 33; Count integer 36; Price float 41; Amount
// BCD(2) 50; Raw bytes 3 at 59; At time 63; Stamp timestamp 68; Qty word
// 77. Record size 80.
inline engine::TTableDefinition AllTypesTable() {
    using namespace veldor::engine;
    TTableDefinition definition;
    definition.data.fields = {
        MakeField("ID", fldInteger, 0, fsbAutoInc), MakeField("Name", fldString, 5),
        MakeField("Born", fldDate),                 MakeField("Notes", fldBlob, 0, fsbMemo),
        MakeField("Flag", fldBoolean),              MakeField("Small", fldSmallInt),
        MakeField("Count", fldInteger),             MakeField("Price", fldFloat),
        MakeField("Amount", fldBCD, 0, 0, 2),       MakeField("Raw", fldBytes, 3),
        MakeField("At", fldTime),                   MakeField("Stamp", fldTimeStamp),
        MakeField("Qty", fldWord)};
    LayOutFields(definition.data.fields);
    definition.data.blobBlockSize = 512;
    return definition;
}

class CursorTest : public EngineTest {
protected:
    void Create(const std::string& name, const engine::TTableDefinition& definition) {
        engine::TDataTable* table = nullptr;
        ASSERT_EQ(directory->CreateDataTable(name, definition, false, false, table), 0);
        ASSERT_EQ(directory->CloseDataTable(table, false), 0);
    }

    std::unique_ptr<engine::TDataCursor> OpenCursor(const std::string& name) {
        auto cursor = std::make_unique<engine::TDataCursor>(directory);
        cursor->SetTableName(name);
        cursor->OpenCursor();
        return cursor;
    }
};

}  // namespace veldor::test
