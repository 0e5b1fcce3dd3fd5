// A table for the record-change tests: ID (auto-increment) with the primary
// index, Name string(10) with the unique index "ByName", Count integer with
// the non-unique index "ByCount", Notes memo.
#pragma once

#include "tests/cursor/cursor_fixture.h"
#include "tests/cursor/index_check.h"
#include "tests/storage/table_test_util.h"
#include "tests/support/temp_dir.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace veldor::test {

// Describes an index over a single field. The field number counts from 1 in the order of the
// table's field list, and an empty name makes the primary index.
inline engine::TIndexDefinition IndexOn(const std::string& name, std::uint16_t field, bool unique) {
    engine::TIndexDefinition index;
    index.SetName(name);
    index.SetFieldCount(1);
    index.SetField(0, field);
    index.SetUnique(unique);
    return index;
}

inline engine::TTableDefinition PeopleTable() {
    using namespace veldor::engine;
    TTableDefinition definition;
    definition.data.fields = {MakeField("ID", fldInteger, 0, fsbAutoInc),
                              MakeField("Name", fldString, 10), MakeField("Count", fldInteger),
                              MakeField("Notes", fldBlob, 0, fsbMemo)};
    LayOutFields(definition.data.fields);
    // The tests count on this size: the first memo block starts at byte 512 of the blob file, and
    // 1200 bytes of notes take three blocks.
    definition.data.blobBlockSize = 512;
    // The position in this list is the index's slot: 0 for the primary index, 1 for ByName, 2 for
    // ByCount. Tests use these numbers directly, so a new index belongs at the end.
    definition.indexes = {IndexOn("", 1, true), IndexOn("ByName", 2, true),
                          IndexOn("ByCount", 3, false)};
    return definition;
}

class RecordChangeTest : public CursorTest {
protected:
    // Positions in PeopleTable's field list, counted from 1; reordering the fields there means
    // changing these too.
    static constexpr std::uint16_t kID = 1, kName = 2, kCount = 3, kNotes = 4;

    void SetUp() override { Create("PEOPLE", PeopleTable()); }

    std::unique_ptr<engine::TDataCursor> Open(bool exclusive = false) {
        auto cursor = std::make_unique<engine::TDataCursor>(directory);
        cursor->SetTableName("PEOPLE");
        cursor->SetExclusive(exclusive);
        cursor->OpenCursor();
        return cursor;
    }

    // Fills a buffer without storing it and does not set an ID. Non-empty notes leave an open memo
    // in the buffer, so the caller calls FreeAllBlobs after the append, whether it succeeded or
    // failed.
    std::vector<std::uint8_t> Record(engine::TDataCursor& cursor, const std::string& name,
                                     std::int32_t count, const std::string& notes = {}) {
        std::vector<std::uint8_t> record(cursor.GetRecordSize(), 0);
        cursor.InitRecord(record.data());
        cursor.PutField(kName, record.data(), false, name.c_str());
        cursor.PutField(kCount, record.data(), false, &count);
        if (!notes.empty()) {
            EXPECT_EQ(cursor.OpenBlob(kNotes, record.data(), false, engine::bomReadWrite), 0);
            EXPECT_EQ(cursor.PutBlob(kNotes, record.data(), false,
                                     static_cast<std::int32_t>(notes.size()), notes.data(), 0),
                      0);
        }
        return record;
    }

    std::int32_t Append(engine::TDataCursor& cursor, const std::string& name, std::int32_t count,
                        const std::string& notes = {}) {
        std::vector<std::uint8_t> record = Record(cursor, name, count, notes);
        cursor.AppendRecord(record.data(), true);
        if (!notes.empty()) cursor.FreeAllBlobs();
        // AppendRecord writes the ID it assigned back into the caller's buffer, which is where
        // this result comes from.
        return engine::TDataCursor::GetRecordID(record.data());
    }

    std::filesystem::path FilePath(const char* extension) const {
        return dir.Path() / (std::string("PEOPLE") + extension);
    }

    std::string Files() const {
        std::string all;
        // The bar marks where each file ends in the joined string.
        for (const char* extension : {".DAT", ".IDX", ".BLB"}) all += ReadFile(FilePath(extension)) + "|";
        return all;
    }

    void ExpectIndexesComplete(engine::TDataCursor& cursor) {
        engine::TDataTable& table = *cursor.GetTable();
        // Slot 31 is not in the table's definition; it is checked along with the three defined
        // ones.
        for (std::uint8_t slot : {0, 1, 2, 31}) ExpectIndexComplete(table, slot);
    }

    std::int32_t IntField(engine::TDataCursor& cursor, const std::uint8_t* record,
                          std::uint16_t field) {
        bool blank = true;
        std::int32_t value = 0;
        cursor.GetField(field, record, blank, &value);
        return value;
    }
};

}  // namespace veldor::test
