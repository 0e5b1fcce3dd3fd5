// The data file against hand-computed bytes, its free chain, limits,
// scrambling, cache and the handling of damaged headers.
#include "engine/storage/cache_compare.h"
#include "engine/storage/data_file.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/field_types.h"
#include "engine/storage/field_values.h"
#include "engine/storage/little_endian.h"
#include "engine/storage/scramble.h"
#include "engine/storage/support_functions.h"
#include "tests/storage/fake_table.h"
#include "tests/support/temp_dir.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <random>

#include <gtest/gtest.h>

using namespace veldor::engine;
using namespace veldor::test;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Turns pairs of hex digits into bytes, with spaces allowed between pairs but not inside one: "04
// 0000" gives 04 00 00. A single digit left at the end is ignored, and text that is no hex number
// makes std::stoi throw.
Bytes FromHex(const std::string& hex) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

Bytes FileBytes(const std::filesystem::path& path) {
    const std::string text = ReadFile(path);
    return Bytes(text.begin(), text.end());
}

// Replaces the whole file. Truncation matters for images shorter than the old file, whose tail
// would otherwise remain, and binary mode keeps bytes that look like line ends unchanged.
void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// "F" and the number: numbered field names for tables with many fields.
// (Appended: `"F" + std::to_string(i)` made GCC 12 at -O3 warn of an
// overlapping copy, -Wrestrict.)
std::string FieldName(std::size_t number) {
    return std::string(1, 'F').append(std::to_string(number));
}

// Copies count bytes from offset on. The range must lie inside bytes, as nothing here checks it;
// tests that cannot be sure of the file's length assert it first.
Bytes Slice(const Bytes& bytes, std::size_t offset, std::size_t count) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                 bytes.begin() + static_cast<std::ptrdiff_t>(offset + count));
}

// Runs work and returns the code of the engine error it raised, or 0 if it finished. Exceptions of
// other types pass through and fail the test, so they cannot be mistaken for an expected refusal.
std::uint16_t ErrorCode(const std::function<void()>& work) {
    try {
        work();
    } catch (const EVELDOREngineError& error) {
        return error.Code();
    }
    return 0;
}

// Every field type once, plus the auto-increment ID.
std::vector<TFieldDefinition> AllTypes() {
    // The slots follow each other from offset 9, each a flag byte plus the value: Name takes 12
    // bytes (9-20), Born 5 (21-25), Notes 9 (26-34), and so on to Var at 101, which ends the
    // record at 106. ID gets no slot of its own. FillAllTypes and the expected bytes have these
    // offsets written in, so a change in order or size must be carried into both.
    std::vector<TFieldDefinition> fields = {
        MakeField("ID", fldInteger, 0, fsbAutoInc),
        MakeField("Name", fldString, 10),
        MakeField("Born", fldDate),
        MakeField("Notes", fldBlob, 0, fsbMemo),
        MakeField("Active", fldBoolean),
        MakeField("Small", fldSmallInt),
        MakeField("Count", fldInteger),
        MakeField("Price", fldFloat),
        MakeField("Amount", fldBCD, 0, 0, 1),
        MakeField("Raw", fldBytes, 3),
        MakeField("At", fldTime),
        MakeField("Stamp", fldTimeStamp),
        MakeField("Word", fldWord),
        MakeField("Unsigned", fldUnsignedInteger),
        MakeField("Ext", fldExtended),
        MakeField("Var", fldVarBytes, 4),
    };
    fields[1].SetRequired(true);
    LayOutFields(fields);
    return fields;
}

// Creates and opens tables at one path in a temporary directory. Create and Open both return an
// open file that refers to the fixture's table, whose flags (primary index, transaction) a test
// sets to steer the data file. The usual course is Create, Append with PutRecord, Save, and then
// Open or a look at the raw bytes.
class DataFileTest : public ::testing::Test {
protected:
    std::filesystem::path Path() const { return dir / "BOOKS.DAT"; }

    // Expects fields that already have their offsets where a test depends on them; the list is
    // passed on unchanged. The returned file is open, and tests that look at the disk call Save
    // before they do so.
    std::unique_ptr<TDataFile> Create(std::vector<TFieldDefinition> fields,
                                      bool encrypted = false) {
        auto file = std::make_unique<TDataFile>(&table);
        file->SetFileName(Path().string());
        TDataFileCreateParams params;
        params.fields = std::move(fields);
        params.blobBlockSize = 1024;
        params.description = "Books";
        // The password goes with the encryption flag here, so a plain table is created with no
        // password.
        params.password = encrypted ? "secret" : "";
        params.encrypted = encrypted;
        params.userMajorVersion = 2;
        params.userMinorVersion = 7;
        file->CreateDataFile(params);
        return file;
    }

    std::unique_ptr<TDataFile> Open(bool forRepair = false) {
        auto file = std::make_unique<TDataFile>(&table);
        file->SetFileName(Path().string());
        file->SetOpeningForRepair(forRepair);
        file->OpenFile();
        return file;
    }

    // Sets the header's next record and makes the file exactly that long
    // (sparse), as a table of that many records would be.
    void SetRecordCount(std::int32_t nextRecord) {
        // The header is read first because its record size and field count tell how many bytes of
        // definitions follow. nextRecord must be at least 1, which stands for a table with no
        // records.
        Bytes bytes(127);
        std::ifstream in(Path(), std::ios::binary);
        in.read(reinterpret_cast<char*>(bytes.data()), 127);
        const auto recordSize = le::GetU16(bytes.data(), dho::kRecordSize);
        const auto fields = le::GetU16(bytes.data(), dho::kFieldCount);
        bytes.resize(127 + 768u * fields);
        in.read(reinterpret_cast<char*>(bytes.data() + 127), 768 * fields);
        // Closed before the same path is rewritten below.
        in.close();
        le::PutI32(bytes.data(), dho::kNextRecord, nextRecord);
        // Writes just the header and the definitions, which drops any records; the resize then
        // adds the record area as zeros.
        WriteBytes(Path(), bytes);
        // The product is formed in std::uintmax_t because it can pass 32 bits: 1,099,999 records
        // of 2025 bytes are 2,227,497,975 bytes.
        std::filesystem::resize_file(Path(),
                                     bytes.size() + std::uintmax_t{recordSize} * (nextRecord - 1));
    }

    // Writes what the object holds in memory: changed records, then the definitions, then the
    // header with the counts that belong to them. Tests call it before they read the file or open
    // it a second time.
    static void Save(TDataFile& file) {
        file.FlushRecordBuffers();
        file.WriteFields();
        file.WriteHeader(false);
    }

    // Asks for the record one past the last, which is how the data file is told to append. The
    // returned record is in use, so the caller must hand it back with PutRecord, or the cache
    // cannot let it go.
    static TRecord* Append(TDataFile& file) {
        TRecord* record = nullptr;
        EXPECT_TRUE(
            file.GetRecord(nullptr, file.GetHeader().GetNextRecord(), false, false, 1, record));
        record->Initialize(true);
        record->SetModified(true);  // as an insert's field writes would
        return record;
    }

    // Declared first and so destroyed last, after the table and the directory that the tests work
    // with.
    TSupportFunctionsScope support;
    TempDir dir;
    FakeTable table;
};

// Writes a known value into each slot of the AllTypes layout, straight into the record buffer. The
// record has to come from Append, because the bytes not written here, such as the rest of Name
// after "Alice", are expected to be zero.
void FillAllTypes(TRecord* record) {
    std::uint8_t* r = record->GetRecordBufferPtr();
    // Sets the flag byte that marks the field as filled and returns the address of the value after
    // it, so slot(21) marks byte 21 and the date is written at 22.
    auto slot = [&](std::size_t offset) {
        r[offset] = 1;
        return r + offset + 1;
    };
    std::memcpy(slot(9), "Alice", 5);
    le::PutI32(slot(21), 0, DayNumber(2000, 1, 1));
    // A BLOB slot holds two 32-bit numbers, the reference 7 and the signature 3.
    std::uint8_t* blob = slot(26);
    le::PutI32(blob, 0, 7);
    le::PutI32(blob, 4, 3);
    le::PutU16(slot(35), 0, 1);
    le::PutI16(slot(38), 0, -2);
    le::PutI32(slot(41), 0, 123456);
    le::PutF64(slot(46), 0, 2.5);
    // EncodeBcd gives an optional result, and it is dereferenced without a check because 1.5 fits
    // the one decimal asked for.
    le::PutI64(slot(55), 0, *EncodeBcd(1.5, 1));
    std::memcpy(slot(64), "\xAA\xBB\xCC", 3);
    // A time is milliseconds since midnight: 13:45:30.250 is 49,530 seconds and 250 ms, so
    // 49530250.
    le::PutI32(slot(68), 0, 49530250);
    // A time stamp is the day number times the milliseconds of a day plus the time, here day
    // 730120 at the same 13:45:30.250.
    le::PutF64(slot(73), 0, 730120.0 * 86400000.0 + 49530250.0);
    le::PutU16(slot(82), 0, 65535);
    le::PutU32(slot(85), 0, 4000000000u);
    PutExtended(slot(90), 1.0L);
    std::memcpy(slot(101), "\x01\x02\x03\x04", 4);
    // The writes above go through a plain pointer and cannot mark the record themselves.
    record->SetModified(true);
}

// Compares the file with expected bytes written out by hand, so a change of the format shows even
// when writer and reader change together and would still understand each other.
TEST_F(DataFileTest, GoldenBytesForEveryFieldType) {
    {
        auto file = Create(AllTypes());
        EXPECT_EQ(file->GetRecordSize(), 106);
        TRecord* first = Append(*file);
        FillAllTypes(first);
        file->PutRecord(first);
        TRecord* second = Append(*file);
        // The literal is split because B is a hex digit: written as one, "\x01Bob" would be read
        // as the escape \x01B followed by "ob". The four bytes are the flag and the three letters.
        // Append has already marked the record as modified.
        std::memcpy(second->GetRecordBufferPtr() + 9,
                    "\x01"
                    "Bob",
                    4);
        file->PutRecord(second);
        Save(*file);
        file->CloseFile();
    }
    const Bytes bytes = FileBytes(Path());
    // The length is 127 + 12288 + 212 = 12627 bytes. It is an ASSERT because the slices below
    // would read outside the data if the file were shorter.
    ASSERT_EQ(bytes.size(), 127u + 16 * 768 + 2 * 106);

    // Header: stamp 1, block size 1024, version 4, free 0, next 3, last ID 2,
    // record size 106, 16 fields, 1 BLOB field; then (after the time stamp)
    // the description, flags, versions 2.7, changed flag, build 20600.
    EXPECT_EQ(Slice(bytes, 0, 27),
              FromHex("01000000 00040000 04 00000000 03000000 02000000 6A00 1000 0100"));
    // The description is a length byte and its text, filled with zeros to 51 bytes in all.
    Bytes description = FromHex("05");
    for (char c : std::string("Books")) description.push_back(static_cast<std::uint8_t>(c));
    description.resize(51, 0);
    EXPECT_EQ(Slice(bytes, 35, 51), description);
    // These 41 bytes run from 86 to 126 and complete the header. Bytes 27 to 34 hold the time of
    // the last update, which differs from run to run, so they are checked by range below instead.
    EXPECT_EQ(Slice(bytes, 86, 41),
              FromHex("00 00000000000000000000000000000000 0000 0000 0200 0700 01 00000000 "
                      "7850000000000000 000000"));
    // The stored day count is 693594 lower than the one compared here; a result of 46000 is stored
    // as -647594.
    const double lastUpdated = le::GetF64(bytes.data(), 27) + 693594.0;
    EXPECT_GT(lastUpdated, 46000.0);  // a date after 2025

    // Definition 1 (auto-increment at the record ID) and 2 (string 10, required).
    const std::size_t def1 = 127, def2 = 127 + 768;
    EXPECT_EQ(Slice(bytes, def1, 5), FromHex("0100 024944"));
    // ID has storage size 4 and offset 5, which lies in the first 9 bytes of the record. The field
    // thus shows the record ID and takes no room of its own, and the next field starts at 9.
    EXPECT_EQ(Slice(bytes, def1 + 84, 10), FromHex("06 1D 00 00 04 00 0500 00 00"));
    EXPECT_EQ(Slice(bytes, def2, 7), FromHex("0200 044E616D65"));
    // The string of size 10 (0A) has storage size 11 (0B), one more than its text. With the flag
    // byte that makes the 12 bytes from offset 9 to 20. The 01 near the end is the required flag.
    EXPECT_EQ(Slice(bytes, def2 + 84, 10), FromHex("01 00 0A 00 0B 00 0900 01 00"));
    // BCD with one decimal, definition 9: storage 8, decimals copied, offset 55.
    EXPECT_EQ(Slice(bytes, 127 + 8 * 768 + 84, 8), FromHex("08 00 00 01 08 01 3700"));

    // The records start after the header and 16 definitions, at 127 + 12288 = 12415.
    const std::size_t record1 = 127 + 16 * 768;
    EXPECT_EQ(Slice(bytes, record1, 106),
              FromHex("00 01000000 01000000"
                      "01 416C696365000000000000"  // Name
                      "01 08240B00"                // Born 2000-01-01 = day 730120
                      "01 07000000 03000000"       // Notes: reference, signature
                      "01 0100"                    // Active
                      "01 FEFF"                    // Small -2
                      "01 40E20100"                // Count 123456
                      "01 0000000000000440"        // Price 2.5
                      "01 9700000000000000"        // Amount 1.5 = 151
                      "01 AABBCC"                  // Raw
                      "01 8AC5F302"                // At 13:45:30.250
                      "01 00C5528BC2AFCC42"        // Stamp
                      "01 FFFF"                    // Word
                      "01 00286BEE"                // Unsigned 4000000000
                      "01 0000000000000080FF3F"    // Ext 1.0
                      "01 01020304"));             // Var
    // Beyond its leading bytes and Name, the second record must be zero to the end: fields that
    // were not filled have flag 0 and zero values.
    Bytes record2 = FromHex("00 02000000 02000000 01 426F62");
    record2.resize(106, 0);
    EXPECT_EQ(Slice(bytes, record1 + 106, 106), record2);
}

TEST_F(DataFileTest, NewTableAndReopen) {
    {
        auto file = Create(AllTypes());
        // The next record is the number the next append gets, so an empty table has 1 and the
        // count of records is always one less.
        EXPECT_EQ(file->GetHeader().GetNextRecord(), 1);
        Save(*file);
        // Without records the file ends right after its definitions.
        EXPECT_EQ(std::filesystem::file_size(Path()), 127u + 16 * 768);
        TRecord* record = Append(*file);
        EXPECT_EQ(record->GetRecordNumber(), 1);
        EXPECT_EQ(record->GetRecordID(), 1);
        file->PutRecord(record);
        Save(*file);
    }
    auto file = Open();
    EXPECT_NO_THROW(file->CheckHeader());
    EXPECT_EQ(file->GetDescription(), "Books");
    EXPECT_EQ(file->GetPassword(), "");
    EXPECT_EQ(file->GetFieldCount(), 16);
    TFieldDefinition name;
    // The lookup ignores letter case and the spaces around the name.
    ASSERT_TRUE(file->GetFieldDefinitionByName("  name ", name));
    EXPECT_EQ(name.GetOffset(), 9);
    EXPECT_EQ(file->GetPhysicalRecordsUsed(), 1);
}

// Runs the same deletes and inserts with and without a primary index and expects the free chain to
// be used in the first case alone.
TEST_F(DataFileTest, FreeChainIsReusedInOrderOnlyWithAPrimaryIndex) {
    for (bool primary : {true, false}) {
        table.primaryIndex = primary;
        auto file = Create({MakeField("N", fldInteger)});
        for (int i = 0; i < 8; ++i) file->PutRecord(Append(*file));
        // Freed records go to the front of the chain: after 7 and then 3 the head is 3, 3 links to
        // 7, and 7 ends the chain with 0. Reuse therefore starts with the record freed last.
        for (std::int32_t number : {7, 3}) {
            TRecordHold hold(*file, number);
            file->SetNextFreeRecord(hold.Get());
        }
        if (primary) {
            EXPECT_EQ(file->GetHeader().GetFirstFreeRecord(), 3);
            TRecordHold three(*file, 3);
            EXPECT_EQ(three->GetNextFreeRecord(), 7);
            TRecordHold seven(*file, 7);
            EXPECT_EQ(seven->GetNextFreeRecord(), 0);
        }
        std::vector<std::int32_t> reused;
        // Three requests against two free records: 3 and 7 come from the chain, and the third
        // finds it empty and appends 9, as eight records exist. Without a primary index all three
        // append.
        for (int i = 0; i < 3; ++i) {
            TRecord* record = nullptr;
            ASSERT_TRUE(file->GetNextFreeRecord(nullptr, record));
            reused.push_back(record->GetRecordNumber());
            // A reused record still carries its deleted mark, which is cleared before it goes
            // back.
            record->SetIsDeleted(false);
            file->PutRecord(record);
        }
        EXPECT_EQ(reused, primary ? (std::vector<std::int32_t>{3, 7, 9})
                                  : (std::vector<std::int32_t>{9, 10, 11}))
            << primary;
        file->CloseFile();
        // The second round creates its table at the same path, so the first one is closed and
        // removed.
        std::filesystem::remove(Path());
    }
}

TEST_F(DataFileTest, LimitsAreAcceptedAtTheEdgeAndRefusedPastIt) {
    // Builds count fields of one type and lays them out. A type without a size of its own uses the
    // default 0.
    auto fields = [](std::size_t count, std::uint8_t type, std::uint8_t size = 0) {
        std::vector<TFieldDefinition> list;
        for (std::size_t i = 0; i < count; ++i) list.push_back(MakeField(FieldName(i), type, size));
        LayOutFields(list);
        return list;
    };
    // Comes to the largest record size in steps of three. The 260 strings take 65520 bytes, and
    // with the 9 leading bytes 65529. Two small integers of 3 bytes each reach 65535, the largest
    // two-byte number, and a third gives 65538. The list is laid out again because the added
    // fields have no offsets yet.
    auto widest = [&](std::uint8_t smallints) {
        auto list = fields(260, fldString, 250);  // 260 slots of 252 bytes
        for (std::uint8_t i = 0; i < smallints; ++i)
            list.push_back(MakeField("S" + std::to_string(i), fldSmallInt));
        LayOutFields(list);
        return list;
    };
    struct Case {
        const char* name;
        std::vector<TFieldDefinition> fields;
        std::uint16_t code;
    };
    const Case cases[] = {
        {"1024 fields", fields(1024, fldSmallInt), 0},
        {"64 BLOB fields", fields(64, fldBlob), 0},
        {"65 BLOB fields", fields(65, fldBlob), ec::kBlobBlockSize},
        {"record size 65535", widest(2), 0},
        {"record size 65538", widest(3), ec::kMaxRecordSize},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(Path());
        // The whole course from creation to header check is run, so an accepted case must also
        // survive being saved and reopened, not just be created.
        EXPECT_EQ(ErrorCode([&] {
                      auto file = Create(c.fields);
                      Save(*file);
                      file->CloseFile();
                      Open()->CheckHeader();
                  }),
                  c.code)
            << c.name;
    }
    // 1025 fields on disk: the header check's error at open, nothing read past it.
    std::filesystem::remove(Path());
    {
        auto file = Create(fields(1024, fldSmallInt));
        Save(*file);
    }
    Bytes bytes = FileBytes(Path());
    le::PutU16(bytes.data(), dho::kFieldCount, 1025);
    // One definition of zeros is added so that the length agrees with the count of 1025, and the
    // file is not refused for being too short.
    bytes.resize(bytes.size() + 768, 0);
    WriteBytes(Path(), bytes);
    EXPECT_EQ(ErrorCode([&] { Open(); }), ec::kHeaderCorrupt);
}

// SetRecordCount makes large but sparse tables, so the limits can be reached without writing
// gigabytes.
TEST_F(DataFileTest, FullTablesRefuseAppendsWithoutOverflow) {
    std::vector<TFieldDefinition> wide;
    for (int i = 0; i < 8; ++i) wide.push_back(MakeField("S" + std::to_string(i), fldString, 250));
    LayOutFields(wide);  // record size 2025: 1,100,000 records pass 2^31 bytes
    {
        auto file = Create(wide);
        Save(*file);
    }
    struct Case {
        std::int32_t nextRecord;
        std::uint16_t code;
    };
    // A file past 2^31 bytes is no table: its size cannot even be read.
    for (const Case c : {Case{987'654, 0}, Case{987'655, ec::kTableFull},
                         Case{1'100'000, ec::kHeaderCorrupt}}) {
        SetRecordCount(c.nextRecord);
        EXPECT_EQ(ErrorCode([&] {
                      auto file = Open();
                      TRecord* record = nullptr;
                      // Asks for the number that the header gives as next, so this is an append
                      // and reads none of the zero-filled records.
                      file->GetRecord(nullptr, c.nextRecord, false, false, 1, record);
                      file->PutRecord(record);
                      file->FreeRecordBuffers();
                  }),
                  c.code)
            << c.nextRecord;
    }
    std::vector<TFieldDefinition> narrow = {MakeField("N", fldSmallInt)};
    LayOutFields(narrow);
    std::filesystem::remove(Path());
    {
        auto file = Create(narrow);
        Save(*file);
    }
    // A record of one small integer is 12 bytes, so 100,000,000 of them are about 1.2 billion
    // bytes, well below the size accepted above. Here the number of records is what makes the
    // table full.
    SetRecordCount(100'000'000);
    auto file = Open();
    EXPECT_EQ(ErrorCode([&] {
                  TRecord* record = nullptr;
                  file->GetRecord(nullptr, 100'000'000, false, false, 1, record);
              }),
              ec::kTableFull);
}

TEST_F(DataFileTest, CachedRecordsCompareByNumberAndSortKey) {
    auto file = Create({MakeField("N", fldInteger)});
    TRecord a(file.get()), b(file.get());
    a.SetRecordNumber(5);
    b.SetRecordNumber(9);
    // The lower number sorts first, giving -1, the higher gives 1, and a record against itself
    // gives 0.
    EXPECT_EQ(CompareRecordNumbers(&a, 9), -1);
    EXPECT_EQ(CompareRecordNumbers(&b, 5), 1);
    EXPECT_EQ(CompareRecordBuffers(&a, &a), 0);
    a.SetSortKeySize(3);
    b.SetSortKeySize(3);
    std::memcpy(a.GetSortKeyBufferPtr(), "\x01\xFF\x00", 3);
    std::memcpy(b.GetSortKeyBufferPtr(), "\x01\x80\x00", 3);
    // The first bytes are equal and FF is above 80 in the second, so a sorts after b although its
    // record number is lower. With a length of 1 in the next check just the equal first byte
    // counts, and the record numbers 5 and 9 decide.
    EXPECT_EQ(CompareSortedRecordBuffers(&a, &b, 3), 1);   // unsigned bytes
    EXPECT_EQ(CompareSortedRecordBuffers(&a, &b, 1), -1);  // equal keys: record order
}

TEST_F(DataFileTest, RecordIdsWrapToOne) {
    auto file = Create({MakeField("N", fldInteger)});
    // Sets the last ID given out; the next one is counted up from it. After the largest signed
    // 32-bit number the count goes on at 1 and so gives neither 0 nor a negative ID. The BLOB
    // signature has its own counter, which is still at its start.
    file->SetNextFreeRecordID(2147483646);
    EXPECT_EQ(file->GetNextFreeRecordID(), 2147483647);
    EXPECT_EQ(file->GetNextFreeRecordID(), 1);
    EXPECT_EQ(file->GetNextFreeBlobSignature(), 1);
}

TEST_F(DataFileTest, EncryptedTablesReadBackAndScrambleOnDisk) {
    {
        auto file = Create(AllTypes(), true);
        TRecord* record = Append(*file);
        FillAllTypes(record);
        file->PutRecord(record);
        Save(*file);
    }
    const Bytes bytes = FileBytes(Path());
    // The test takes the key pair from the same settings as the engine, so it stays valid when
    // these are changed.
    const ScrambleKeyPair data = GetScrambleSettings().data;
    const std::size_t record = 127 + 16 * 768;
    // Record bytes differ from the plain image exactly where the sequence is non-zero.
    Bytes plain = Slice(bytes, record, 106);
    // The record is unscrambled on its own, with the sequence starting at its first byte. Position
    // in the file plays no part, which lets a single record be read or written without its
    // neighbours.
    DecryptBuffer(plain.data(), 106, data);
    EXPECT_EQ(Slice(plain, 0, 9), FromHex("00 01000000 01000000"));
    for (std::size_t i = 0; i < 106; ++i) {
        // The sequence byte is the first key counted up XOR the second counted down, both cut to 8
        // bits. Where the two are equal it is 0 and the stored byte equals the plain one, so a
        // test that demanded a difference at each position would be wrong.
        const auto sequence = static_cast<std::uint8_t>(static_cast<std::uint8_t>(data.first + i) ^
                                                        static_cast<std::uint8_t>(data.second - i));
        EXPECT_EQ(bytes[record + i] != plain[i], sequence != 0) << i;
    }
    EXPECT_EQ(bytes[35], 5);    // the length byte stays plain
    EXPECT_NE(bytes[36], 'B');  // the text does not
    // Nothing about the encryption is passed in here: the file itself has to say that it is
    // encrypted, and description, password, names and records must all come back plain.
    auto file = Open();
    EXPECT_TRUE(file->GetEncrypted());
    EXPECT_EQ(file->GetDescription(), "Books");
    EXPECT_EQ(file->GetPassword(), "secret");
    EXPECT_EQ(file->GetFieldDefinitionByPos(2).GetName(), "Name");
    TRecordHold hold(*file, 1);
    EXPECT_EQ(std::memcmp(hold->GetRecordBufferPtr() + 10, "Alice", 5), 0);
}

// Builds the image of an old writer from a new one: the definitions are unscrambled completely,
// and then just the part that a 16-bit length covers is scrambled again.
TEST_F(DataFileTest, OldWritersDefinitionsAreUnscrambledOverSixteenBits) {
    // 100 fields: 76800 bytes of definitions, of which old writers scrambled 11264.
    std::vector<TFieldDefinition> fields;
    for (int i = 0; i < 100; ++i) fields.push_back(MakeField(FieldName(i), fldInteger));
    LayOutFields(fields);
    {
        auto file = Create(fields, true);
        Save(*file);
    }
    Bytes bytes = FileBytes(Path());
    const std::uint32_t area = 100 * 768;
    Bytes definitions = Slice(bytes, 127, area);
    DecryptBuffer(definitions.data(), area, GetScrambleSettings().data);  // plain again
    // 76800 % 65536 is 11264, so the bytes from there to the end of the definitions stay plain.
    EncryptBuffer(definitions.data(), area % 65536, GetScrambleSettings().data);
    std::copy(definitions.begin(), definitions.end(), bytes.begin() + 127);
    // The build number tells the reader which rule was used. New files carry 20600; with 0 the
    // file counts as written by an old writer.
    le::PutI64(bytes.data(), dho::kEngineBuild, 0);
    WriteBytes(Path(), bytes);
    auto file = Open();
    // Definition 100 starts at 99 * 768 = 76032, in the plain part, and definition 1 lies in the
    // scrambled part. Reading both names shows that the reader changes over at the right place.
    // The names count from 0, so position 100 is F99.
    EXPECT_EQ(file->GetFieldDefinitionByPos(100).GetName(), "F99");
    EXPECT_EQ(file->GetFieldDefinitionByPos(1).GetName(), "F0");
    EXPECT_NO_THROW(file->CheckHeader());
}

// Applies one kind of damage at a time to a sound table and expects a particular error code. The
// codes separate a header that contradicts itself from a wrong version, an unknown language and a
// file too short to hold a header.
TEST_F(DataFileTest, DamagedHeadersAreRefusedWithoutCrashing) {
    {
        auto file = Create(AllTypes());
        for (int i = 0; i < 3; ++i) file->PutRecord(Append(*file));
        Save(*file);
    }
    const Bytes good = FileBytes(Path());
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        std::uint16_t code;
    };
    const Case cases[] = {
        {"record size 0", [](Bytes& b) { le::PutU16(b.data(), dho::kRecordSize, 0); },
         ec::kHeaderCorrupt},
        {"record size disagrees", [](Bytes& b) { le::PutU16(b.data(), dho::kRecordSize, 107); },
         ec::kHeaderCorrupt},
        {"field count 60000", [](Bytes& b) { le::PutU16(b.data(), dho::kFieldCount, 60000); },
         ec::kHeaderCorrupt},
        {"next record beyond the file",
         [](Bytes& b) { le::PutI32(b.data(), dho::kNextRecord, 500); }, ec::kHeaderCorrupt},
        {"negative next record", [](Bytes& b) { le::PutI32(b.data(), dho::kNextRecord, -5); },
         ec::kHeaderCorrupt},
        {"offset past the record",
         [](Bytes& b) { le::PutU16(b.data(), 127 + 768 + fdo::kOffset, 60000); },
         ec::kHeaderCorrupt},
        {"string size 251", [](Bytes& b) { b[127 + 768 + fdo::kSize] = 251; }, ec::kHeaderCorrupt},
        {"type 0", [](Bytes& b) { b[127 + 768 + fdo::kType] = 0; }, ec::kHeaderCorrupt},
        {"bad default",
         [](Bytes& b) {
             // The default is stored as a length byte followed by its text. The definition changed
             // in this and the three cases before it is the second one, Name.
             b[127 + 768 + fdo::kDefault] = 3;
             std::memcpy(&b[127 + 768 + fdo::kDefault + 1], "bad", 3);
         },
         ec::kHeaderCorrupt},
        // Erased rather than resized: GCC 12 with the sanitizers takes the
        // shorter size for a huge growth (-Wstringop-overflow).
        {"partial record", [](Bytes& b) { b.erase(b.end() - 10, b.end()); }, ec::kHeaderCorrupt},
        {"version 3", [](Bytes& b) { b[dho::kVersion] = 3; }, ec::kWrongVersion},
        {"unknown language", [](Bytes& b) { le::PutI16(b.data(), dho::kLanguageId, 999); },
         ec::kLanguageMissing},
        {"truncated header", [](Bytes& b) { b.resize(60); }, ec::kReadError},
        {"empty file", [](Bytes& b) { b.clear(); }, ec::kReadError},
    };
    for (const auto& c : cases) {
        // Each case damages its own copy of the good image, so no damage carries over to the next.
        Bytes damaged = good;
        c.damage(damaged);
        WriteBytes(Path(), damaged);
        // Opening and checking are in one lambda because some damage is refused by the open and
        // some may be left to the check; the test asks for the code, not for the step.
        EXPECT_EQ(ErrorCode([&] { Open()->CheckHeader(); }), c.code) << c.name;
    }
}

// Plants four faults in the definitions and one at the end of the file, then runs the repair
// twice: first to report, then to fix. The order of the expected lines is part of the test,
// definitions first and the record area after them.
TEST_F(DataFileTest, RepairReportsAndFixesFindings) {
    {
        auto fields = AllTypes();
        // The third field was Born; it now has the same name as the second. The offsets from
        // AllTypes stay as they were, so the layout itself remains sound.
        fields[2].SetName("Name");    // duplicate
        fields[3].SetName("9lives");  // bad first character
        fields[4].SetDecimals(2);     // decimals on a boolean
        fields[5].SetMinimum("bad");
        auto file = Create(fields);
        for (int i = 0; i < 2; ++i) file->PutRecord(Append(*file));
        Save(*file);
    }
    Bytes bytes = FileBytes(Path());
    // Of the two records of 106 bytes, 207 bytes are left: one whole record and 101 bytes of the
    // second. This causes both findings about physical records.
    bytes.resize(bytes.size() - 5);  // a partial record at the end
    WriteBytes(Path(), bytes);
    const std::vector<std::string> findings = {
        "Invalid field name (duplicate) for field Name in table header, error not fixed",
        "Invalid field name (first character) for field 9lives in table header, error not fixed",
        "Invalid field decimals for field Active in table header, error not fixed",
        "Invalid minimum value for field Small in table header, error not fixed",
        "Physical records not aligned on even record size boundaries, error not fixed",
        "Physical record count not correct, error not fixed",
    };
    std::vector<std::string> lines;
    // A plain open refuses the table, so the repair below has to open it with the repair flag.
    EXPECT_EQ(ErrorCode([&] { Open(); }), ec::kHeaderCorrupt);  // shorter than its header says
    {
        auto file = Open(true);
        // With true the repair changes nothing and says "error not fixed"; the header check after
        // it must still fail for that reason.
        file->RepairHeader([&](const std::string& line) { lines.push_back(line); }, true);
        EXPECT_EQ(lines, findings);
        EXPECT_EQ(ErrorCode([&] { file->CheckHeader(); }), ec::kHeaderCorrupt);  // nothing changed
        lines.clear();
        // With false the same findings are fixed. The duplicate at position 3 first becomes 3Name,
        // which then starts with a digit and gets an underscore, ending as _3Name.
        file->RepairHeader([&](const std::string& line) { lines.push_back(line); }, false);
        // The duplicate's new name starts with its number, so it also gets the
        // first-character fix in the same pass.
        ASSERT_EQ(lines.size(), findings.size() + 1);
        EXPECT_EQ(lines[0],
                  "Invalid field name (duplicate) for field Name in table header, error fixed");
        EXPECT_EQ(
            lines[1],
            "Invalid field name (first character) for field 3Name in table header, error fixed");
        Save(*file);
    }
    auto file = Open();
    EXPECT_NO_THROW(file->CheckHeader());
    EXPECT_EQ(file->GetFieldDefinitionByPos(3).GetName(), "_3Name");
    EXPECT_EQ(file->GetFieldDefinitionByPos(4).GetName(), "_9lives");
    // The incomplete second record is no longer counted, so one record is left.
    EXPECT_EQ(file->GetPhysicalRecordsUsed(), 1);
}

// Shows the two ways a full cache can behave. In a transaction changed records may not reach the
// disk early, so the cache has to grow; outside one they are written and make room.
TEST_F(DataFileTest, CacheFlushesBeforeEvictionOutsideATransactionAndGrowsInside) {
    std::vector<TFieldDefinition> wide;
    for (int i = 0; i < 4; ++i) wide.push_back(MakeField("S" + std::to_string(i), fldString, 250));
    LayOutFields(wide);  // record size 1017: the cache holds 128 records
    auto file = Create(wide);
    ASSERT_EQ(file->GetCacheCapacity(), 128u);
    Save(*file);
    const auto emptySize = std::filesystem::file_size(Path());
    table.transaction = true;
    for (int i = 0; i < 300; ++i) file->PutRecord(Append(*file));
    // 300 changed records are more than the 128 the cache holds, yet the file has not grown, so
    // all of them are still in memory.
    EXPECT_EQ(std::filesystem::file_size(Path()), emptySize);  // nothing written yet
    EXPECT_EQ(file->GetCacheCapacity(), 128u + 255);
    EXPECT_TRUE(file->FlushRecordBuffers());
    // Shrinks the cache back after the flush, when the records are on disk and no longer have to
    // be kept.
    file->AdjustRecordBuffers();
    EXPECT_EQ(file->GetCacheCapacity(), 128u);
    EXPECT_LE(file->GetCachedRecordCount(), 128u);
    table.transaction = false;
    for (int i = 0; i < 300; ++i) file->PutRecord(Append(*file));
    EXPECT_LE(file->GetCachedRecordCount(), 128u);
    // The first 300 records were flushed above. Some of the second 300 must have been written by
    // eviction, as Save has not been called again yet.
    EXPECT_GT(std::filesystem::file_size(Path()), emptySize + 300u * 1017);
    Save(*file);
    EXPECT_EQ(std::filesystem::file_size(Path()), emptySize + 600u * 1017);
    // Read back in both directions through the cache.
    for (std::int32_t n : {600, 1, 450, 2, 599}) {
        TRecordHold hold(*file, n);
        EXPECT_EQ(hold->GetRecordNumber(), n);
        EXPECT_EQ(hold->GetRecordID(), n);
    }
}

// A table of 600 records of 1017 bytes: the cache holds 128, a read-ahead 64.
class DataFileCacheTest : public DataFileTest {
protected:
    static constexpr std::int32_t kCount = 600;
    // Position of the value inside the first field's slot, after the flag byte.
    static constexpr std::size_t kValue = rco::kFirstField + 1;

    void SetUp() override {
        std::vector<TFieldDefinition> wide;
        for (int i = 0; i < 4; ++i)
            wide.push_back(MakeField("S" + std::to_string(i), fldString, 250));
        LayOutFields(wide);
        auto created = Create(wide);
        for (std::int32_t n = 1; n <= kCount; ++n) {
            TRecord* record = Append(*created);
            // Puts a number straight into the bytes of a string field. Seven times the record
            // number differs from the number itself, so a buffer with the right number and another
            // record's contents is noticed.
            le::PutI32(record->GetRecordBufferPtr(), kValue, n * 7);
            created->PutRecord(record);
        }
        Save(*created);
        created->CloseFile();
        // Opened anew after the save, so that the tests start with an empty cache and with
        // statistics at zero.
        file = Open();
    }

    // Reads `number` as a forward or backward read-ahead, or alone, and
    // checks it is that record with its value.
    TRecord* Check(std::int32_t number, int direction, bool readAhead, std::int32_t factor = 7) {
        // The record is returned in use, and the caller must give it back with PutRecord. factor
        // is 7 for the values from SetUp and 11 for those changed by the transaction test.
        TRecord* record = nullptr;
        EXPECT_TRUE(file->GetRecord(nullptr, number, readAhead, false, direction, record));
        EXPECT_EQ(record->GetRecordNumber(), number);
        EXPECT_EQ(record->GetRecordID(), number);
        EXPECT_EQ(le::GetI32(record->GetRecordBufferPtr(), kValue), number * factor) << number;
        return record;
    }

    // A member of the derived class, so it is destroyed before the table and the directory in the
    // base class that it depends on.
    std::unique_ptr<TDataFile> file;
};

TEST_F(DataFileCacheTest, ScansReadAheadOnceAWindowAndStayWithinTheCache) {
    // Record 1 misses and brings in 1 to 64, record 65 misses next, and so on to 577: ten misses,
    // and 590 reads served from the cache.
    for (std::int32_t n = 1; n <= kCount; ++n) file->PutRecord(Check(n, 1, true));
    EXPECT_EQ(file->GetStatistics().cacheMisses, 10);  // 600 / 64 rounded up
    EXPECT_EQ(file->GetStatistics().cacheHits, kCount - 10);
    EXPECT_EQ(file->GetCachedRecordCount(), 128u);
    for (std::int32_t n = kCount; n >= 1; --n) file->PutRecord(Check(n, -1, true));
    // 473-600 were still cached; 472 down to 1 takes eight backward windows.
    EXPECT_EQ(file->GetStatistics().cacheMisses, 10 + 8);
    EXPECT_EQ(file->GetCachedRecordCount(), 128u);
}

TEST_F(DataFileCacheTest, RandomReadsWithHeldRecordsFindTheirOwnRecords) {
    // A fixed seed makes the generator give the same sequence in each run, so a failure can be
    // repeated.
    std::mt19937 random(5);
    std::vector<TRecord*> held;
    for (int step = 0; step < 3000; ++step) {
        const auto number = static_cast<std::int32_t>(random() % kCount) + 1;
        const int direction = random() % 2 == 0 ? 1 : -1;
        // The record stays in use while it is in the list. The same number can come up twice, so
        // each Check is matched by a PutRecord of its own.
        held.push_back(Check(number, direction, random() % 3 == 0));
        // Up to five records stay in use: eviction has to pass over them.
        if (held.size() > 5 || random() % 2 == 0) {
            const std::size_t at = random() % held.size();
            file->PutRecord(held[at]);
            held.erase(held.begin() + static_cast<std::ptrdiff_t>(at));
        }
        // Stops at the first wrong record instead of reporting the same trouble for the remaining
        // steps.
        if (HasFailure()) break;
        ASSERT_LE(file->GetCachedRecordCount(), 128u);
    }
    for (TRecord* record : held) EXPECT_GT(record->GetUseCount(), 0);
    for (TRecord* record : held) file->PutRecord(record);
}

// Mixes changes with read-ahead around them, so that changed records come under pressure to be
// evicted. A later Check of the same record must still find the new value, although the disk has
// the old one until the flush.
TEST_F(DataFileCacheTest, TransactionChangesOutliveEvictionAndReachTheDisk) {
    table.transaction = true;
    std::mt19937 random(9);
    // One longer than the count, because it is indexed by record numbers, which start at 1.
    std::vector<bool> changed(kCount + 1, false);
    for (int step = 0; step < 400; ++step) {
        const auto number = static_cast<std::int32_t>(random() % kCount) + 1;
        // The value is checked before it is overwritten, with the factor that matches what earlier
        // steps did to this record.
        TRecord* record = Check(number, 1, random() % 2 == 0, changed[number] ? 11 : 7);
        le::PutI32(record->GetRecordBufferPtr(), kValue, number * 11);
        record->SetModified(true);
        changed[number] = true;
        file->PutRecord(record);
        // Unchanged records around the changed ones keep being read.
        file->PutRecord(Check(number % kCount + 1, 1, true, changed[number % kCount + 1] ? 11 : 7));
    }
    EXPECT_GT(file->GetCacheCapacity(), 128u);
    // Flushed while the transaction is still on, then shrunk. In the other order the cache would
    // still have to keep the changed records.
    EXPECT_TRUE(file->FlushRecordBuffers());
    file->AdjustRecordBuffers();
    table.transaction = false;
    EXPECT_EQ(file->GetCacheCapacity(), 128u);
    Save(*file);
    file->CloseFile();
    // A new object starts with an empty cache, so the scan below compares what really reached the
    // disk.
    file = Open();
    for (std::int32_t n = 1; n <= kCount; ++n) file->PutRecord(Check(n, 1, true, changed[n] ? 11 : 7));
}

}  // namespace
