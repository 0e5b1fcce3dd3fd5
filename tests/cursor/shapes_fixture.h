// A table with one index of every shape, filled with random records
// through the storage layer, and the order each index must give, sorted
// here without the engine's keys.
#pragma once

#include "engine/storage/index_header.h"
#include "engine/text/collation.h"
#include "engine/text/language_list.h"
#include "tests/cursor/cursor_fixture.h"
#include "tests/cursor/indexed_table.h"
#include "tests/storage/index_test_util.h"

#include <algorithm>
#include <cctype>
#include <random>

namespace veldor::test {

// Fills a table with random records and keeps a copy of what was written, so that a test can
// compare an index's order with one worked out independently. Build has to run first: it sets the
// language and the rows that Expected sorts. Forward and Backward walk a cursor and return record
// IDs in the same direction, so both results compare directly with Expected. Build closes the
// table when done, leaving a test to open its own cursors.
struct Row {
    std::int32_t id = 0;
    std::string name;  // empty = null
    std::int32_t code = 0;
    double price = 0;
    bool deleted = false;
};

// Fields: ID (auto-increment), Name string(8), Code integer, Price float.
// Primary on Code; ByName (compressed); ByNameCI (case-insensitive,
// descending); ByNameCode (Name, then Code descending; unique); ByPrice
// (descending).
inline engine::TTableDefinition ShapesTable(std::int16_t language) {
    using namespace veldor::engine;
    TTableDefinition definition;
    definition.data.languageId = language;
    definition.data.fields = {MakeField("ID", fldInteger, 0, fsbAutoInc),
                              MakeField("Name", fldString, 8), MakeField("Code", fldInteger),
                              MakeField("Price", fldFloat)};
    LayOutFields(definition.data.fields);
    definition.indexes.push_back(MakeIndex({"", {3}}));
    definition.indexes.push_back(MakeIndex({"ByName", {2}, false, false, false, icFull}));
    definition.indexes.push_back(MakeIndex({"ByNameCI", {2}, false, true, true}));
    definition.indexes.push_back(MakeIndex({"ByNameCode", {2, 3}, true, false, false, icNone, {false, true}}));
    definition.indexes.push_back(MakeIndex({"ByPrice", {4}, false, true}));
    return definition;
}

class CursorIndex : public CursorTest {
protected:
    using TDataCursor = engine::TDataCursor;
    using TDataTable = engine::TDataTable;

    void Build(std::int16_t language, int count, std::uint32_t seed) {
        using namespace veldor::engine;
        language_ = language;
        Create("SHAPES", ShapesTable(language));
        TDataTable* table = Open("SHAPES");
        std::mt19937 random(seed);
        const std::string letters = "aAbBcC";
        std::vector<std::int32_t> codes(count);
        // The codes differ by 7 and start at -count: for ten rows they run from -10 to 53. Being
        // distinct, they keep the unique Name and Code key free of duplicates even where names
        // repeat.
        for (int i = 0; i < count; ++i) codes[i] = i * 7 - count;
        // Shuffling keeps the code order from following the order of insertion.
        std::shuffle(codes.begin(), codes.end(), random);
        for (int i = 0; i < count; ++i) {
            Row row;
            // Lengths run from 0 to 3 over six letters, which gives nulls, repeated names and
            // names that differ only in case.
            const int length = static_cast<int>(random() % 4);
            for (int c = 0; c < length; ++c) row.name += letters[random() % letters.size()];
            row.code = codes[i];
            // Prices run from -5 to 5 in steps of 0.5, so there are negative values, fractions and
            // many ties.
            row.price = static_cast<double>(static_cast<int>(random() % 21) - 10) / 2;
            row.deleted = random() % 10 == 0;
            const auto& fields = table->DataFile();
            AppendIndexed(*table, [&](std::uint8_t* record) {
                // The ID is read from the record being appended, so the row must not be stored
                // until the append has run this function.
                row.id = TDataCursor::GetRecordID(record);
                PutString(record, fields.GetFieldDefinitionByPos(2), row.name);
                PutInteger(record, fields.GetFieldDefinitionByPos(3), row.code);
                PutFloat(record, fields.GetFieldDefinitionByPos(4), row.price);
            }, row.deleted);
            rows_.push_back(row);
        }
        table->FlushBuffers(false, true, true);
        ASSERT_EQ(directory->CloseDataTable(table, false), 0);
    }

    // A null sorts before a name and equals another null. Language 0 compares bytes, so "Ab"
    // precedes "aB", while ignoring case makes them equal; other languages use their collation.
    int CompareNames(const std::string& a, const std::string& b, bool noCase) const {
        if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? -1 : 1);
        if (language_ != 0) return engine::CompareStrings(language_, 0, a, b, 0, noCase);
        std::string x = a;
        std::string y = b;
        if (noCase) {
            // The cast matters for characters above 127: toupper is undefined for negative values
            // other than EOF.
            for (char& c : x) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            for (char& c : y) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return x < y ? -1 : (x > y ? 1 : 0);
    }

    static int Order(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

    // Record IDs of the live records in the order of index `name`, sorted
    // here without the engine's keys.
    std::vector<std::int32_t> Expected(const std::string& name) const {
        std::vector<Row> live;
        for (const Row& row : rows_)
            if (!row.deleted) live.push_back(row);
        const auto compare = [&](const Row& a, const Row& b) {
            int order = 0;
            bool descending = false;
            if (name.empty()) {
                order = Order(a.code, b.code);
            } else if (name == "ByName") {
                order = CompareNames(a.name, b.name, false);
            } else if (name == "ByNameCI") {
                order = CompareNames(a.name, b.name, true);
                descending = true;
            } else if (name == "ByNameCode") {
                order = CompareNames(a.name, b.name, false);
                // The minus turns round Code alone. The ID tie-break below still ascends for this
                // index.
                if (order == 0) order = -Order(a.code, b.code);
            } else {
                order = Order(a.price, b.price);
                descending = true;
            }
            // Equal keys are ordered by ID before the direction is applied. In a descending index
            // they therefore run from the highest ID down: two rows at price 2.5 with IDs 3 and 8
            // come out as 8, 3.
            if (order == 0) order = Order(a.id, b.id);
            return descending ? order > 0 : order < 0;
        };
        std::stable_sort(live.begin(), live.end(), compare);
        std::vector<std::int32_t> ids;
        for (const Row& row : live) ids.push_back(row.id);
        return ids;
    }

    static std::vector<std::int32_t> Forward(TDataCursor& cursor) {
        std::vector<std::int32_t> ids;
        Bytes record(cursor.GetRecordSize(), 0);
        cursor.SetToBegin();
        while (cursor.GetNextRecord(record.data()) == 0) ids.push_back(TDataCursor::GetRecordID(record.data()));
        return ids;
    }

    // Reads from the end and reverses the list, so a correct cursor gives the same result as
    // Forward.
    static std::vector<std::int32_t> Backward(TDataCursor& cursor) {
        std::vector<std::int32_t> ids;
        Bytes record(cursor.GetRecordSize(), 0);
        cursor.SetToEnd();
        while (cursor.GetPriorRecord(record.data()) == 0) ids.push_back(TDataCursor::GetRecordID(record.data()));
        std::reverse(ids.begin(), ids.end());
        return ids;
    }

    // Returns -1 when the cursor has no current record to read.
    static std::int32_t CurrentId(TDataCursor& cursor) {
        Bytes record(cursor.GetRecordSize(), 0);
        if (cursor.GetCurrentRecord(record.data(), false) != 0) return -1;
        return TDataCursor::GetRecordID(record.data());
    }

    std::int16_t language_ = 0;
    std::vector<Row> rows_;
};

}  // namespace veldor::test
