// Field access through a cursor against hand-computed record bytes.
#include "engine/cursor/cursor_field.h"
#include "engine/storage/field_values.h"
#include "engine/text/date_time_text.h"
#include "tests/cursor/cursor_fixture.h"

#include <cstring>

using namespace veldor::engine;
using namespace veldor::test;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes fields with PutField and compares the record buffer with slots worked out by hand, then
// covers lookups, options and field mappings of the same cursor. The constructor creates and opens
// table ALL and zeroes the buffer, so a test starts with an open cursor and null flags throughout.
// No test here stores the record; the buffer is where results are seen.
class CursorFields : public CursorTest {
protected:
    CursorFields() {
        Create("ALL", AllTypesTable());
        cursor = OpenCursor("ALL");
        record.assign(cursor->GetRecordSize(), 0);
    }

    // Copies length bytes from offset, which counts from the start of the record.
    Bytes Slot(std::size_t offset, std::size_t length) const {
        return {record.begin() + static_cast<std::ptrdiff_t>(offset),
                record.begin() + static_cast<std::ptrdiff_t>(offset + length)};
    }

    std::unique_ptr<TDataCursor> cursor;
    Bytes record;
};

// Each case writes a value, checks the raw slot, reads the value back and then writes null. A slot
// is a flag byte and the value, low byte first, except for field 1, whose four bytes have no flag.
// Strings have a test of their own below.
TEST_F(CursorFields, EveryTypeWritesAndReadsItsSlotBytes) {
    ASSERT_EQ(cursor->GetRecordSize(), 80u);
    ASSERT_EQ(cursor->GetFieldCount(), 13);
    const std::int32_t id = 0x01020304;
    const std::int32_t born = 0x000B2A1C;
    const std::uint16_t flag = 0x55;  // any non-zero word is true
    const std::int16_t small = -2;
    const std::int32_t count = 1000;
    const double price = 1.5;  // 3F F8 00.. little-endian
    const std::int64_t amount = 0x1122334455667788;
    const std::uint8_t raw[3] = {0xAA, 0x00, 0xBB};
    // 3600000 is 0x0036EE80, stored as 80 EE 36 00.
    const std::int32_t at = 3600000;
    const std::uint16_t qty = 0xFFFE;
    struct Case {
        std::uint16_t field;
        const void* value;
        std::size_t offset;
        Bytes slot;
    } cases[] = {
        {1, &id, 5, {0x04, 0x03, 0x02, 0x01}},
        {3, &born, 16, {1, 0x1C, 0x2A, 0x0B, 0x00}},
        {5, &flag, 30, {1, 0x01, 0x00}},
        {6, &small, 33, {1, 0xFE, 0xFF}},
        {7, &count, 36, {1, 0xE8, 0x03, 0, 0}},
        {8, &price, 41, {1, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
        {9, &amount, 50, {1, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}},
        {10, raw, 59, {1, 0xAA, 0x00, 0xBB}},
        {11, &at, 63, {1, 0x80, 0xEE, 0x36, 0x00}},
        {13, &qty, 77, {1, 0xFE, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        cursor->PutField(c.field, record.data(), false, c.value);
        EXPECT_EQ(Slot(c.offset, c.slot.size()), c.slot);
        std::uint8_t back[16] = {};
        bool blank = true;
        cursor->GetField(c.field, record.data(), blank, back);
        EXPECT_FALSE(blank);
        // The value is one byte shorter than the slot, except for field 1. The boolean reads back
        // as 1 and not as the 0x55 that was written.
        EXPECT_EQ(Bytes(back, back + c.slot.size() - (c.field == 1 ? 0 : 1)),
                  Bytes(c.slot.begin() + (c.field == 1 ? 0 : 1), c.slot.end()));
        // Null clears flag and value; the auto-increment field keeps its value.
        cursor->PutField(c.field, record.data(), false, nullptr);
        cursor->GetField(c.field, record.data(), blank, nullptr);
        EXPECT_EQ(blank, c.field != 1);
        if (c.field == 1) EXPECT_EQ(Slot(5, 4), c.slot);
        else EXPECT_EQ(Slot(c.offset, c.slot.size()), Bytes(c.slot.size(), 0));
    }
}

// The slot has 7 bytes: flag, five characters and a terminator. All cases share one record, so
// "ab" is written over "abcde" and must clear what is left of it.
TEST_F(CursorFields, StringsAreCutTrimmedAndEmptyIsNull) {
    struct Case {
        const char* text;
        Bytes slot;
    } cases[] = {
        {"abcdefgh", {1, 'a', 'b', 'c', 'd', 'e', 0}},  // at most the declared 5
        {"ab  ", {1, 'a', 'b', 0, 0, 0, 0}},
        {"     ", {0, 0, 0, 0, 0, 0, 0}},
        {"", {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        cursor->PutField(2, record.data(), false, c.text);
        EXPECT_EQ(Slot(9, 7), c.slot);
        bool blank = false;
        cursor->GetField(2, record.data(), blank, nullptr);
        EXPECT_EQ(blank, c.slot[0] == 0);
    }
    // A short caller string is read only up to its terminator: the byte
    // after it is never looked at (a sanitizer build catches a read).
    auto shortText = std::make_unique<char[]>(2);
    shortText[0] = 'x';
    shortText[1] = '\0';
    cursor->PutField(2, record.data(), false, shortText.get());
    EXPECT_EQ(Slot(9, 7), (Bytes{1, 'x', 0, 0, 0, 0, 0}));
}

// The definition is a copy, so a new case setting takes effect only once
// UpdateFieldDefinitionByPos has handed it back to the cursor. The text is already converted in
// the record after PutField, not just when it is read.
TEST_F(CursorFields, CharacterCaseFollowsTheField) {
    TFieldDefinition name = cursor->GetFieldDefinitionByPos(2);
    name.SetCharCase(fcUpperCase);
    cursor->UpdateFieldDefinitionByPos(2, name);
    cursor->PutField(2, record.data(), false, "abc");
    EXPECT_EQ(Slot(9, 5), (Bytes{1, 'A', 'B', 'C', 0}));
    name.SetCharCase(fcLowerCase);
    cursor->UpdateFieldDefinitionByPos(2, name);
    cursor->PutField(2, record.data(), false, "AbC");
    EXPECT_EQ(Slot(9, 5), (Bytes{1, 'a', 'b', 'c', 0}));
}

TEST_F(CursorFields, LookupsAndQualifiedNames) {
    // Names are matched without regard to case.
    EXPECT_EQ(cursor->GetFieldDefinitionByName("count").GetNumber(), 7);
    EXPECT_EQ(GetQualifiedName(cursor->GetFieldDefinitionByPos(7)), "ALL.Count");
    // Positions run from 1 to 13, so 14 is the first one refused at the upper end.
    EXPECT_EQ(EngineCode([&] { cursor->GetFieldDefinitionByPos(14); }), ec::kInvalidField);
    EXPECT_EQ(EngineCode([&] { cursor->GetFieldDefinitionByName("nope"); }), ec::kInvalidField);
    EXPECT_TRUE(cursor->GetHasAutoIncField());
    // The sort flag has its own byte; the name and expression never reach it.
    TFieldDefinition field = cursor->GetFieldDefinitionByPos(7);
    // Set before the long strings, so that an overrun into it would show. The 300 characters are
    // cut to 100 for the name and to 255 for the expression.
    SetSortFlag(field, true);
    SetQualifiedName(field, std::string(300, 'q'));
    SetCalculatedExpression(field, std::string(300, 'e'));
    EXPECT_TRUE(GetSortFlag(field));
    EXPECT_EQ(GetQualifiedName(field).size(), 100u);
    EXPECT_EQ(GetCalculatedExpression(field).size(), 255u);
}

TEST_F(CursorFields, OptionsAreRefusedWhileOpen) {
    EXPECT_EQ(EngineCode([&] { cursor->SetExclusive(true); }), ec::kTableInUse);
    EXPECT_EQ(EngineCode([&] { cursor->SetTableName("OTHER"); }), ec::kTableInUse);
    // A refused call leaves the option as it was.
    EXPECT_FALSE(cursor->GetExclusive());
    cursor->SetIsResultSet(true);
    cursor->CloseCursor(true);
    cursor->SetExclusive(true);
    cursor->SetTableName("ALL");
    // The table name is completed with the extension of the data file.
    EXPECT_EQ(cursor->GetTableName(), "ALL.DAT");
    cursor->OpenCursor();
    EXPECT_TRUE(cursor->GetIsOpen());
}

// SetFieldMapping puts a field the table doesn't have behind the stored ones, and
// ResetFieldMapping takes it away again. A mapping that grows too large is refused as a whole and
// leaves the record size unchanged.
TEST_F(CursorFields, CursorOnlyFieldsGrowTheRecordAndOverflowIs9477) {
    std::vector<TFieldDefinition> fields;
    for (std::uint16_t i = 1; i <= 13; ++i) fields.push_back(cursor->GetFieldDefinitionByPos(i));
    fields.push_back(MakeField("Extra", fldInteger));
    fields.back().UpdateFieldSize();
    cursor->SetFieldMapping(14, fields.data());
    // 80 stored bytes, a flag and a 4-byte integer.
    EXPECT_EQ(cursor->GetRecordSize(), 85u);
    EXPECT_EQ(cursor->GetFieldDefinitionByPos(14).GetOffset(), 80);
    cursor->ResetFieldMapping();
    EXPECT_EQ(cursor->GetRecordSize(), 80u);
    // 400 string fields of 250 (251 + 1 bytes each) pass 65535.
    std::vector<TFieldDefinition> wide = fields;
    wide.pop_back();
    // 80 + 259 * 252 = 65348 still fits; the 260th field brings the size to 65600.
    for (int i = 0; i < 400; ++i) {
        wide.push_back(MakeField("W", fldString, 250));
        wide.back().UpdateFieldSize();
    }
    EXPECT_EQ(EngineCode([&] {
                  cursor->SetFieldMapping(static_cast<std::uint16_t>(wide.size()), wide.data());
              }),
              ec::kMaxRecordSize);
    EXPECT_EQ(cursor->GetRecordSize(), 80u);
}

}  // namespace
