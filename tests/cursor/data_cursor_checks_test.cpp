// Defaults, validity checks, passwords and BLOB buffers through a cursor.
#include "engine/expr/exp_token.h"
#include "engine/text/date_time_text.h"
#include "tests/cursor/cursor_fixture.h"

#include <cstring>

using namespace veldor::engine;
using namespace veldor::test;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Drives a cursor through raw record buffers: defaults, validity checks, the password loop of
// OpenCursor, BLOB buffers and calculated fields. Each test builds its own tables, opens or
// queries a cursor on them and compares error codes or record bytes. A field's slot is a null
// flag, 1 for a value, and then the value, low byte first. The fixed offsets in the defaults test
// come from AllTypesTable and must follow any change to its layout.
class CursorChecks : public CursorTest {};

// Indexes into f count from 0, so f[6] is Count, which PutField and the checks know as field 7.
TEST_F(CursorChecks, DefaultsFillANewRecord) {
    TTableDefinition definition = AllTypesTable();
    auto& f = definition.data.fields;
    f[1].SetDefault("hi  ");
    f[2].SetDefault("date");
    f[4].SetDefault("TRUE");
    f[5].SetDefault("-7");
    f[6].SetDefault("42");
    f[7].SetDefault("2.5");
    f[10].SetDefault("Time");
    f[11].SetDefault("now");
    f[12].SetDefault("65535");
    Create("DEF", definition);
    auto cursor = OpenCursor("DEF");
    EXPECT_TRUE(cursor->GetHasDefaults());
    // A filler other than 0 proves that InitRecord clears the buffer itself, null flags included.
    Bytes record(cursor->GetRecordSize(), 0xEE);
    // Taken before InitRecord, so midnight may pass in between; the checks below accept today or
    // the day after.
    const std::int32_t today = CurrentDate();
    cursor->InitRecord(record.data());
    // The ID's four bytes at 5 stay 0: no number is handed out when a record is only initialised.
    EXPECT_EQ(Bytes(record.begin(), record.begin() + 9), Bytes(9, 0));
    EXPECT_EQ(Bytes(record.begin() + 9, record.begin() + 13), (Bytes{1, 'h', 'i', 0}));
    EXPECT_EQ(record[16], 1);
    EXPECT_LE(today, le::GetI32(record.data(), 17));
    EXPECT_LE(le::GetI32(record.data(), 17), today + 1);
    EXPECT_EQ(Bytes(record.begin() + 30, record.begin() + 33), (Bytes{1, 1, 0}));
    EXPECT_EQ(Bytes(record.begin() + 33, record.begin() + 36), (Bytes{1, 0xF9, 0xFF}));
    EXPECT_EQ(le::GetI32(record.data(), 37), 42);
    EXPECT_EQ(le::GetF64(record.data(), 42), 2.5);
    EXPECT_EQ(record[63], 1);
    // The stamp is a double in milliseconds, so the day number times the milliseconds of a day is
    // the least value it can have.
    const double stamp = le::GetF64(record.data(), 69);
    EXPECT_GE(stamp, static_cast<double>(today) * kMillisecondsPerDay);
    EXPECT_EQ(Bytes(record.begin() + 77, record.begin() + 80), (Bytes{1, 0xFF, 0xFF}));
    // Fields without a default stay null.
    EXPECT_EQ(record[21], 0);
    EXPECT_EQ(record[50], 0);
}

// Minimum and maximum are both 10, so 9, 10 and 11 try both sides and show that the limits
// themselves are allowed.
TEST_F(CursorChecks, RequiredMinimumAndMaximum) {
    TTableDefinition definition = AllTypesTable();
    auto& f = definition.data.fields;
    f[1].SetRequired(true);
    f[6].SetMinimum("10");
    f[6].SetMaximum("10");
    f[12].SetRequired(true);
    Create("CHK", definition);
    auto cursor = OpenCursor("CHK");
    // With zero flags Name and Qty are both null, so two required fields could be reported.
    Bytes record(cursor->GetRecordSize(), 0);
    // The first failure in position order wins: Name before Qty.
    EXPECT_EQ(EngineCode([&] { cursor->CheckRecordValidity(record.data()); }), ec::kValueRequired);
    EXPECT_EQ(GetErrorContext(kContextField), "Name");
    cursor->PutField(2, record.data(), false, "x");
    const std::uint16_t qty = 1;
    cursor->PutField(13, record.data(), false, &qty);
    const std::pair<int, std::uint16_t> cases[] = {
        {9, ec::kBelowMinimum}, {10, 0}, {11, ec::kAboveMaximum}};
    for (const auto& [value, code] : cases) {
        const std::int32_t count = value;
        cursor->PutField(7, record.data(), false, &count);
        EXPECT_EQ(EngineCode([&] { cursor->CheckRecordValidity(record.data()); }), code) << value;
    }
}

// OpenCursor asks again only if the callback returned true and the session has gained a password
// since the last try. A bare true therefore ends in the same error as having no callback.
TEST_F(CursorChecks, PasswordsAreAskedForOnlyWhileTheAnswerChangesSomething) {
    TTableDefinition definition = CountTable();
    definition.data.encrypted = true;
    definition.data.password = "Secret";
    Create("LOCKED", definition);
    TDataCursor cursor(directory);
    cursor.SetTableName("LOCKED");
    EXPECT_EQ(EngineCode([&] { cursor.OpenCursor(); }), ec::kPasswordRequired);
    EXPECT_FALSE(cursor.GetIsOpen());
    // Yes without a password: refused, not asked for ever.
    int asked = 0;
    // The limit of 1000 lets the test fail by count instead of hanging if the cursor kept asking.
    cursor.SetPasswordCallback(nullptr, [&](void*) { return ++asked < 1000; });
    EXPECT_EQ(EngineCode([&] { cursor.OpenCursor(); }), ec::kPasswordRequired);
    EXPECT_EQ(asked, 1);
    // A wrong password, then the right one.
    const char* answers[] = {"wrong", "Secret"};
    // The counter now also picks the answer, so it must start from 0 again.
    asked = 0;
    cursor.SetPasswordCallback(nullptr, [&](void*) {
        Session().AddPassword(answers[asked++]);
        return true;
    });
    cursor.OpenCursor();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(cursor.GetIsOpen());
}

// A closed cursor answers from the header on disk; an encrypted table
// still wants its password first.
TEST_F(CursorChecks, ClosedCursorsAnswerTablePropertiesFromTheHeader) {
    TTableDefinition definition = AllTypesTable();
    definition.data.blobBlockSize = 1024;
    definition.data.description = "Stock list";
    definition.data.userMajorVersion = 3;
    definition.data.userMinorVersion = 7;
    Create("PROPS", definition);
    TDataCursor cursor(directory);
    cursor.SetTableName("PROPS");
    EXPECT_EQ(cursor.GetDescription(), "Stock list");
    EXPECT_EQ(cursor.GetUserMajorVersion(), 3);
    EXPECT_EQ(cursor.GetUserMinorVersion(), 7);
    EXPECT_EQ(cursor.GetBlobBlockSize(), 1024u);
    // Each block holds 18 bytes less than its size: 1024 - 18 = 1006.
    EXPECT_EQ(cursor.GetBlobBlockBufferSize(), 1006u);
    EXPECT_EQ(cursor.GetVersionNum(), "2.00");
    EXPECT_FALSE(cursor.GetEncrypted());
    EXPECT_EQ(cursor.GetPassword(), "");
    EXPECT_FALSE(cursor.GetIsOpen());

    TTableDefinition locked = CountTable();
    locked.data.encrypted = true;
    locked.data.password = "Secret";
    Create("SEALED", locked);
    TDataCursor sealed(directory);
    sealed.SetTableName("SEALED");
    // This must come before AddPassword, since the session then holds the password for the later
    // calls.
    EXPECT_EQ(EngineCode([&] { sealed.GetDescription(); }), ec::kPasswordRequired);
    Session().AddPassword("Secret");
    EXPECT_EQ(sealed.GetPassword(), "Secret");
    EXPECT_TRUE(sealed.GetEncrypted());
}

// Opening a BLOB puts a negative handle into the record's reference, and later calls find the
// buffer through it. The record must keep these bytes until FreeBlob.
TEST_F(CursorChecks, BlobBuffersOpenWriteReadAndAreLimitedTo64) {
    Make("NOTES", 0, true);
    auto cursor = OpenCursor("NOTES");
    Bytes record(cursor->GetRecordSize(), 0);
    EXPECT_EQ(cursor->OpenBlob(1, record.data(), false, bomReadWrite), ec::kInvalidBlobField);
    ASSERT_EQ(cursor->OpenBlob(2, record.data(), false, bomReadWrite), 0);
    // The offset is that of the null flag; the reference follows it, hence the + 1.
    const std::uint16_t offset = cursor->GetFieldDefinitionByPos(2).GetOffset();
    const std::int32_t handle = le::GetI32(record.data(), offset + 1u);
    EXPECT_LT(handle, 0);
    EXPECT_TRUE(cursor->ValidBlobHandle(2, record.data(), false));
    bool blank = false;
    cursor->GetField(2, record.data(), blank, nullptr);
    EXPECT_TRUE(blank);  // an open, empty buffer
    EXPECT_EQ(cursor->PutBlob(2, record.data(), false, 5, "hello", 0), 0);
    EXPECT_EQ(record[offset], 1);
    cursor->GetField(2, record.data(), blank, nullptr);
    EXPECT_FALSE(blank);
    char out[8] = {};
    std::int32_t read = 0;
    // Eight bytes are asked for from position 2 of 5: three are copied, and the code reports the
    // short read.
    EXPECT_EQ(cursor->GetBlob(2, record.data(), false, read, 8, out, 2), ec::kEndOfBlob);
    EXPECT_EQ(read, 3);
    EXPECT_EQ(std::string(out, 3), "llo");
    EXPECT_EQ(cursor->TruncateBlob(2, record.data(), false, 2), 0);
    std::int32_t size = 0;
    EXPECT_EQ(cursor->GetBlobSize(2, record.data(), false, size), 0);
    EXPECT_EQ(size, 2);
    // Truncating and growing keep what lies before the cut or the write.
    EXPECT_EQ(cursor->PutBlob(2, record.data(), false, 2, "XY", 4), 0);
    char kept[6] = {};
    EXPECT_EQ(cursor->GetBlob(2, record.data(), false, read, 6, kept, 0), 0);
    // The value was cut to 2 bytes, so the write at 4 leaves a gap at 2 and 3, which is filled
    // with zeros.
    EXPECT_EQ(std::string(kept, 6), std::string("he\0\0XY", 6));
    // A negative reference that is no open buffer.
    Bytes stale = record;
    le::PutI32(stale.data(), offset + 1u, handle - 100);
    EXPECT_EQ(cursor->OpenBlob(2, stale.data(), false, bomRead), ec::kInvalidBlobOffset);
    EXPECT_EQ(cursor->FreeBlob(2, stale.data(), false), ec::kInvalidBlobHandle);
    // 63 more, then the 65th is refused; freeing one makes room.
    std::vector<Bytes> records(64, Bytes(cursor->GetRecordSize(), 0));
    // The buffer of record is still open, so 63 more make 64.
    for (int i = 0; i < 63; ++i)
        ASSERT_EQ(cursor->OpenBlob(2, records[i].data(), false, bomRead), 0);
    EXPECT_EQ(cursor->OpenBlob(2, records[63].data(), false, bomRead), ec::kTooManyBlobs);
    EXPECT_EQ(cursor->FreeBlob(2, record.data(), false), 0);
    EXPECT_EQ(le::GetI32(record.data(), offset + 1u), 0);
    EXPECT_FALSE(cursor->ValidBlobBufferHandle(handle));
    EXPECT_EQ(cursor->OpenBlob(2, records[63].data(), false, bomRead), 0);
    // 64 buffers are open again here, and closing the cursor frees them without a FreeBlob for
    // each.
    cursor->CloseCursor(true);
    EXPECT_EQ(cursor->GetOpenBlobCount(), 0u);
}

}  // namespace

namespace {

// Builds an expression of a single node, which yields the value of one field; field numbers count
// from 1.
TExpTokenPtr FieldNode(std::uint16_t number, std::uint8_t type, std::uint32_t size) {
    TExpTokenPtr node(GetNewExpTokenInstance());
    node->NodeClass = enFIELD;
    node->FieldNumber = number;
    node->DataType = type;
    node->DataSize = size;
    return node;
}

// Calculated fields lie behind the stored part of the record and are worked out again by PutField
// and PutBlob when a field they read is written. The mapping comes before the trees, since fields
// 3 and 4 exist only through it.
TEST_F(CursorChecks, CalculatedFieldsFollowTheFieldsTheyRead) {
    Make("CALC", 0, true);
    auto cursor = OpenCursor("CALC");
    std::vector<TFieldDefinition> fields = {cursor->GetFieldDefinitionByPos(1),
                                            cursor->GetFieldDefinitionByPos(2),
                                            MakeField("Copy", fldInteger),
                                            MakeField("Memo", fldString, 20)};
    for (std::size_t i = 2; i < 4; ++i) {
        fields[i].UpdateFieldSize();
        fields[i].SetNotStored(true);
    }
    // Must be read before the mapping, which makes GetRecordSize count the calculated fields too.
    const std::uint32_t physical = cursor->GetRecordSize();
    cursor->SetFieldMapping(4, fields.data());
    EXPECT_TRUE(cursor->GetHasCalculatedFields());
    EXPECT_EQ(cursor->GetFieldDefinitionByPos(3).GetOffset(), physical);
    EXPECT_EQ(cursor->GetFieldDefinitionByPos(4).GetOffset(), physical + 5);
    // Copy takes a flag and 4 bytes, 5 in all; Memo a flag, 20 characters and a terminator, 22 in
    // all.
    EXPECT_EQ(cursor->GetRecordSize(), physical + 5 + 22);
    cursor->SetCalculatedFieldTree(3, FieldNode(1, fldInteger, 4));
    cursor->SetCalculatedFieldTree(4, FieldNode(2, fldBlob, 0));
    Bytes record(cursor->GetRecordSize(), 0);
    // Writing a calculated field without the evaluating flag does nothing.
    const std::int32_t seven = 7;
    cursor->PutField(3, record.data(), false, &seven);
    EXPECT_EQ(record[physical], 0);
    const std::int32_t count = 42;
    cursor->PutField(1, record.data(), false, &count);
    EXPECT_EQ(Bytes(record.begin() + physical, record.begin() + physical + 5),
              (Bytes{1, 42, 0, 0, 0}));
    // The memo is read whole through a BLOB buffer and given back.
    ASSERT_EQ(cursor->OpenBlob(2, record.data(), false, bomReadWrite), 0);
    ASSERT_EQ(cursor->PutBlob(2, record.data(), false, 4, "memo", 0), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data()) + physical + 6), "memo");
    // One buffer is the test's own; a second would mean the calculation kept the one it read
    // through.
    EXPECT_EQ(cursor->GetOpenBlobCount(), 1u);
}

}  // namespace
