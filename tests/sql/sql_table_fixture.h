// A directory with the table "items" for the SELECT execution tests, a
// statement working in it, and results read back as text.
//
// items: ID integer (primary index), Name string 10 (index "ByName"), Grp
// smallint, Qty integer, Price float, Code string 5. Row n (from 1) of
// RowCount() is given by ItemRow(n); Grp, Qty, Price and Code are NULL in
// some rows.
#pragma once

#include "engine/cursor/data_cursor.h"
#include "engine/sql/query_directory.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/field_types.h"
#include "tests/sql/sql_test_support.h"
#include "tests/storage/fake_table.h"
#include "tests/storage/index_test_util.h"
#include "tests/storage/table_fixture_engine.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace veldor::engine::sqltest {

// Creates and fills the items table through the engine, runs SELECTs on it and turns the result
// cursors into rows of strings. MakeItemRow computes a row from its number alone, so a test can
// work out the expected contents without reading the table. CreateItems writes those rows through
// a cursor; Run prepares and executes a statement, and Read walks the cursor it returns. An empty
// optional in a row stands for NULL. The member types must match the widths of the engine fields,
// because CreateItems passes their addresses to PutField.
struct ItemRow {
    std::int32_t id = 0;
    std::string name;
    std::optional<std::int16_t> grp;
    std::optional<std::int32_t> qty;
    std::optional<double> price;
    std::optional<std::string> code;
};

// Row 1 is fig1 with Grp 1, Qty 17, no Price and Code bx. The moduli differ from column to column,
// so NULLs fall in different combinations.
inline ItemRow MakeItemRow(int n) {
    ItemRow row;
    row.id = n;
    static const char* const kNames[] = {"apple", "Banana", "cherry", "date", "Elder", "fig", "grape"};
    row.name = kNames[(n * 5) % 7] + std::to_string(n % 4);
    // Grp runs from 0 to 4. Row 45 would have 0 but is NULL, so a test can tell group 0 from the
    // NULL group.
    if (n % 9 != 0) row.grp = static_cast<std::int16_t>(n % 5);
    // Qty lies between -20 and 80; row 2 gives 74 - 20 = 54.
    if (n % 7 != 3) row.qty = (n * 37) % 101 - 20;
    // Quarters are exact in binary, so sums of Price do not depend on the order of the additions.
    if (n % 6 != 1) row.price = static_cast<double>((n * 13) % 40) / 4.0;
    if (n % 4 != 2) row.code = std::string(1, static_cast<char>('a' + n % 3)) + "x";
    return row;
}

using Rows = std::vector<std::vector<std::string>>;

class SqlTableTest : public veldor::test::EngineTest {
protected:
    static constexpr int kRows = 60;

    void SetUp() override { CreateItems(kRows); }

    // The rows are numbered from 1, and fields are addressed by position, also from 1.
    void CreateItems(int rows, const std::string& name = "items") {
        TTableDefinition definition;
        definition.data.fields = {
            veldor::test::MakeField("ID", fldInteger),     veldor::test::MakeField("Name", fldString, 10),
            veldor::test::MakeField("Grp", fldSmallInt),   veldor::test::MakeField("Qty", fldInteger),
            veldor::test::MakeField("Price", fldFloat),    veldor::test::MakeField("Code", fldString, 5)};
        LayOutFields(definition.data.fields);
        // Key fields are given by position. Names repeat, with fig1 in rows 1 and 29, so ByName
        // has to accept equal keys.
        definition.indexes = {veldor::test::MakeIndex({"", {1}}),
                              veldor::test::MakeIndex({"ByName", {2}, false})};
        TDataTable* table = nullptr;
        ASSERT_EQ(directory->CreateDataTable(name, definition, false, false, table), 0);
        // The table object handed back by the creation is closed first; the rows go in through a
        // separate cursor.
        ASSERT_EQ(directory->CloseDataTable(table, false), 0);
        TDataCursor cursor(directory);
        cursor.SetTableName(name);
        cursor.OpenCursor();
        std::vector<std::uint8_t> record(cursor.GetRecordSize(), 0);
        for (int n = 1; n <= rows; ++n) {
            const ItemRow row = MakeItemRow(n);
            // The buffer is shared by all rows, so it is initialised again before the fields of
            // the next one are put in.
            cursor.InitRecord(record.data());
            cursor.PutField(1, record.data(), false, &row.id);
            cursor.PutField(2, record.data(), false, row.name.c_str());
            cursor.PutField(3, record.data(), false, row.grp ? &*row.grp : nullptr);
            cursor.PutField(4, record.data(), false, row.qty ? &*row.qty : nullptr);
            cursor.PutField(5, record.data(), false, row.price ? &*row.price : nullptr);
            cursor.PutField(6, record.data(), false, row.code ? row.code->c_str() : nullptr);
            cursor.AppendRecord(record.data(), false);
        }
    }

    // Prepares and runs `text`; the result cursor.
    TDataCursor& Run(const std::string& text) {
        // Both steps use the fixture's one statement, so read a result before calling Run again.
        statement.PrepareStatement(text);
        TDataCursor* cursor = statement.ExecuteStatement();
        EXPECT_NE(cursor, nullptr);
        return *cursor;
    }

    // Catches errors from preparing as well as from executing; an empty string means that neither
    // raised one.
    std::string RunError(const std::string& text) {
        return ErrorMessageOf([&] { Run(text); });
    }

    static std::vector<std::string> Names(TDataCursor& cursor) {
        std::vector<std::string> names;
        for (std::uint16_t i = 1; i <= cursor.GetFieldCount(); ++i)
            names.push_back(cursor.GetFieldDefinitionByPos(i).GetName());
        return names;
    }

    // One field as text: NULL, integers in decimal, floats with up to 6
    // significant places, strings as they are.
    static std::string FieldText(TDataCursor& cursor, std::uint16_t position,
                                 const std::uint8_t* record) {
        const TFieldDefinition& field = cursor.GetFieldDefinitionByPos(position);
        // Zeroed, so bytes that GetField leaves untouched end a string. The fixture's own strings
        // have at most 10 characters.
        std::uint8_t value[256] = {};
        bool blank = true;
        cursor.GetField(position, record, blank, value);
        if (blank) return "NULL";
        char text[64] = {};
        switch (field.GetType()) {
        case fldSmallInt:
            return std::to_string(le::GetI16(value, 0));
        case fldInteger:
            return std::to_string(le::GetI32(value, 0));
        case fldFloat:
            std::snprintf(text, sizeof text, "%.6g", le::GetF64(value, 0));
            return text;
        case fldString:
            return reinterpret_cast<const char*>(value);
        // A result column of another type shows up as a question mark instead of being decoded
        // wrongly.
        default:
            return "?";
        }
    }

    static Rows Read(TDataCursor& cursor) {
        Rows rows;
        std::vector<std::uint8_t> record(cursor.GetRecordSize(), 0);
        // Starts from the first record wherever the cursor stands, so a result can be read more
        // than once.
        cursor.SetToBegin();
        while (cursor.GetNextRecord(record.data()) == 0) {
            std::vector<std::string> row;
            for (std::uint16_t i = 1; i <= cursor.GetFieldCount(); ++i)
                row.push_back(FieldText(cursor, i, record.data()));
            rows.push_back(row);
        }
        return rows;
    }

    Rows Query(const std::string& text) { return Read(Run(text)); }

    // Needs directory to be set by the time the base class is constructed, not in SetUp. Declared
    // before statement, which keeps its address and is destroyed first.
    TEngineQueryDirectory sqlDirectory{*directory};
    TQueryStatement statement{&sqlDirectory};
};

}  // namespace veldor::engine::sqltest
