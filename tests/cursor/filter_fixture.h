// Tables for the filter tests: ITEMS with an index on most fields (one
// descending index, one descending key field, one case-insensitive index)
// and one field without an index, records and keys written through the
// storage layer.
#pragma once

#include "tests/cursor/cursor_fixture.h"

#include "engine/storage/data_file.h"
#include "engine/storage/index_keys_cursor.h"
#include "engine/storage/index_maintenance.h"
#include "engine/storage/little_endian.h"
#include "engine/storage/record.h"

#include <cstring>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace veldor::test {

using Value = std::variant<std::int64_t, std::string>;
using Row = std::vector<std::optional<Value>>;

// Fields 1..6: ID integer, Qty integer, Name string 6, Small smallint,
// Code word, Free integer. Row values are for fields 2..6.
constexpr std::uint16_t kQty = 2;
// These are positions in the field list of ItemsTable, counted from 1, and they must change
// together with that list.
constexpr std::uint16_t kName = 3;
constexpr std::uint16_t kSmall = 4;
constexpr std::uint16_t kCode = 5;
constexpr std::uint16_t kFree = 6;

// Builds a definition with a single key field. Direction can be reversed in two separate places,
// for the index as a whole or for its field, so that tests can cover both. An index without a name
// comes out unique.
inline engine::TIndexDefinition Index(const std::string& name, std::uint16_t field,
                                      bool descending = false, bool fieldDescending = false,
                                      bool caseInsensitive = false) {
    engine::TIndexDefinition d;
    d.SetName(name);
    d.SetUnique(name.empty());
    d.SetDescending(descending);
    d.SetCaseInsensitive(caseInsensitive);
    d.SetFieldCount(1);
    // Key fields are numbered from 0 within the index, while the field itself is given by its
    // position in the table, counted from 1.
    d.SetField(0, field);
    d.SetFieldDescending(0, fieldDescending);
    return d;
}

inline engine::TTableDefinition ItemsTable(std::int16_t language) {
    using namespace veldor::engine;
    TTableDefinition definition;
    definition.data.languageId = language;
    definition.data.fields = {MakeField("ID", fldInteger),     MakeField("Qty", fldInteger),
                              MakeField("Name", fldString, 6), MakeField("Small", fldSmallInt),
                              MakeField("Code", fldWord),      MakeField("Free", fldInteger)};
    // The layout is worked out after the list is complete; PutValue later writes at the offsets of
    // these fields.
    LayOutFields(definition.data.fields);
    // BySmall is descending as an index and ByCode through its key field. Free appears in no
    // index, so a filter on it has none to use.
    definition.indexes = {Index("", 1),
                          Index("ByQty", kQty),
                          Index("ByName", kName),
                          Index("ByNameCI", kName, false, false, true),
                          Index("BySmall", kSmall, true),
                          Index("ByCode", kCode, false, true)};
    return definition;
}

class FilterTest : public CursorTest {
protected:
    // Appends `row` as record `number` (the next one, its ID the same) of an
    // open table, with its keys in every index.
    static void AppendRow(engine::TDataTable& table, const Row& row) {
        using namespace veldor::engine;
        TDataFile& file = table.DataFile();
        // The number is read before the record is fetched and serves as physical number, record ID
        // and value of the ID field, so tests can use one number for all three.
        const std::int32_t number = file.GetHeader().GetNextRecord();
        TRecord* record = nullptr;
        file.GetRecord(nullptr, number, false, false, 1, record);
        record->Initialize(true);
        record->SetRecordID(number);
        file.SetNextFreeRecordID(number);
        std::uint8_t* bytes = record->GetRecordBufferPtr();
        PutValue(file, bytes, 1, std::int64_t{number});
        // Element i belongs to field i + 2, as field 1 is the ID: row[0] is Qty and row[4] is
        // Free. An element without a value is skipped, so its field keeps the state that
        // Initialize gave it.
        for (std::size_t i = 0; i < row.size(); ++i)
            if (row[i]) PutValue(file, bytes, static_cast<std::uint16_t>(i + 2), *row[i]);
        record->SetModified(true);
        // The bytes are copied before PutRecord hands the record back, because AddKeys still needs
        // them and the buffer is no longer ours after that call.
        std::vector<std::uint8_t> image(bytes, bytes + file.GetRecordSize());
        file.PutRecord(record);
        AddKeys(table, image.data(), number);
    }

    static void AddKeys(engine::TDataTable& table, const std::uint8_t* image, std::int32_t number) {
        using namespace veldor::engine;
        TIndexFile& index = table.IndexFile();
        // The last slot is included in the walk, and slots without key fields are passed over.
        for (std::uint8_t slot = 0; slot <= index.GetIndexCount(); ++slot) {
            const TIndexDefinition d = index.GetIndexDefinition(slot);
            if (d.GetFieldCount() == 0) continue;
            // Only the first key field is looked up, which is enough while the indexes of the
            // table have one field each. An index with more fields would need its whole list here.
            std::vector<TFieldDefinition> fields{*table.GetKeyField(d.GetField(0))};
            const TIndexKeys keys(d, slot, fields, table.DataFile().GetLanguageID(),
                                  table.DataFile().GetSortID());
            TIndexKeysCursor cursor(keys);
            std::vector<std::uint8_t> key(engine::kKeyBufferSize, 0);
            keys.GetKeyValues(image, key.data());
            // The value to add is the record's key in this index together with its number; a
            // refused key fails the test.
            EXPECT_TRUE(AddIndexKey(index, cursor, key.data(), number));
        }
        // The live record's "Sys Deleted" key, so that cursors can change it.
        const TIndexKeys deleted = TIndexKeys::DeletedIndex();
        TIndexKeysCursor deletedCursor(deleted);
        std::vector<std::uint8_t> key(engine::kKeyBufferSize, 0);
        TIndexKeys::GetDeletedKeyValues(image, key.data());
        EXPECT_TRUE(AddIndexKey(index, deletedCursor, key.data(), number));
        // The count is raised once for each record, after the loop, and not once for each key.
        index.IncActualRecordCount();
    }

    static void PutValue(engine::TDataFile& file, std::uint8_t* bytes, std::uint16_t field,
                         const Value& value) {
        using namespace veldor::engine;
        const TFieldDefinition& d = file.GetFieldDefinitionByPos(field);
        std::uint8_t* slot = bytes + d.GetOffset();
        // The first byte of a field marks it as filled and the value starts at the byte after it.
        // A field never passed to this method does not get the mark.
        slot[0] = 1;
        if (const auto* text = std::get_if<std::string>(&value)) {
            // A text longer than the field is cut, so abcdefgh is stored as abcdef in Name. A
            // shorter one leaves the remaining bytes of the field as they were.
            std::memcpy(slot + 1, text->data(), std::min<std::size_t>(text->size(), d.GetSize()));
            return;
        }
        const std::int64_t n = std::get<std::int64_t>(value);
        // Both 16-bit types are stored by their low 16 bits: -1 becomes 65535, and 70000 would
        // become 4464. A test must therefore keep its values within the field's range.
        if (d.GetType() == fldSmallInt || d.GetType() == fldWord)
            le::PutU16(slot, 1, static_cast<std::uint16_t>(n));
        else
            le::PutI32(slot, 1, static_cast<std::int32_t>(n));
    }

    // Creates the table, appends the rows in order, so that the first one becomes record 1, and
    // closes it again. The test then opens its own cursor on the stored data.
    void Build(const std::string& name, const std::vector<Row>& rows, std::int16_t language = 0) {
        Create(name, ItemsTable(language));
        engine::TDataTable* table = Open(name);
        for (const Row& row : rows) AppendRow(*table, row);
        table->FlushBuffers(false, true, true);
        EXPECT_EQ(directory->CloseDataTable(table, false), 0);
    }

    // Physical numbers of the visible records, in order.
    static std::vector<std::int32_t> Visible(engine::TDataCursor& cursor) {
        std::vector<std::int32_t> seen;
        std::vector<std::uint8_t> record(cursor.GetRecordSize(), 0);
        // Starting from the beginning makes the result independent of where the cursor stood, so
        // the method can be called again after a filter changes. It leaves the cursor at the end.
        cursor.SetToBegin();
        while (cursor.GetNextRecord(record.data()) == 0)
            seen.push_back(cursor.GetPhysicalRecordNumber());
        // The numbers are physical but follow the cursor's current navigation, so under an index
        // they come in key order and need not ascend.
        return seen;
    }

    static engine::TFilter* Filter(engine::TDataCursor& cursor, const std::string& text,
                                   engine::TFilterOptions options = {}) {
        // Adding a filter and activating it are two steps. Both are done here, so the filter is
        // already in force when the caller gets the pointer.
        engine::TFilter* filter =
            cursor.AddFilter(nullptr, text, nullptr, true, nullptr, options, false, false);
        cursor.ActivateFilter(filter);
        return filter;
    }
};

}  // namespace veldor::test
