// The index file against hand-computed bytes: header and slot layout, page
// header, every entry format of every compression, the capacities, and the
// refusal of damaged pages and headers.
#include "engine/storage/key_encoding.h"
#include "engine/storage/page.h"
#include "tests/storage/index_fixture.h"

#include <gtest/gtest.h>

using namespace veldor::engine;
using namespace veldor::test;

namespace {

// Blanks are skipped only between complete digit pairs, so "0B 5379" gives the bytes 0B, 53, 79. A
// single digit left over at the end is dropped by the loop condition.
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


// Index definitions number these fields from 1: Num is 1, Name 2, Title 3 and Notes 4. Notes is
// there so that the tests can try a BLOB as a key field.
std::vector<TFieldDefinition> BookFields() {
    return {MakeField("Num", fldInteger), MakeField("Name", fldString, 9),
            MakeField("Title", fldString, 10), MakeField("Notes", fldBlob, 0, fsbMemo)};
}

// Plain byte order, ascending or descending as a whole.
class ByteCursor : public TIndexCursor {
public:
    explicit ByteCursor(bool descending = false) : descending_(descending) {}
    std::uint8_t GetIndexPosition() const override { return 1; }
    int CompareKeys(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t n) const override {
        return CompareKeyBytes(a, b, n, descending_);
    }
    bool StrictChangeDetection() const override { return true; }
    bool ReadLockTable() override { return true; }

private:
    bool descending_;
};

// Each entry is appended after the current last one, so the caller must pass the keys already in
// index order. The page has no owning file and sits at offset 4096. A caller that needs another
// page type sets it afterwards.
TPage LeafOf(const TPageSettings& settings, const std::vector<std::pair<Bytes, std::int32_t>>& entries) {
    TPage page(nullptr);
    page.Setup(settings, 4096);
    page.SetPageType(ptRootLeaf);
    for (const auto& [key, record] : entries)
        page.InsertKeyEntry(page.GetNumberOfKeyEntries(), key.data(), record, 1);
    return page;
}

Bytes ImageOf(const TPage& page) {
    Bytes image(kIndexPageSize);
    page.Write(image.data());
    return image;
}

}  // namespace

TEST(IndexFileBytes, HeaderAndSlotLayout) {
    IndexFixture t(BookFields());
    t.Create({{"", {1}},
              {"ByName", {2}, false, false, true, icFull},
              {"ByTitle", {3, 1}, true, true, false, icTrailing, {false, true}}});
    // The record count 7 appears again in the bytes at 3974, checked at the end of this test.
    t.file->SetActualRecordCount(7);
    t.file->WriteHeader(true);
    const Bytes bytes = FileBytes(t.Path());
    ASSERT_EQ(bytes.size(), kIndexHeaderSize);
    // Byte 8 is the format version, bytes 9 to 12 are the file size (00100000 is 4096,
    // little-endian), and byte 13 is the number of secondary indexes. The primary is not counted,
    // so three indexes give 2.
    EXPECT_EQ(Slice(bytes, 0, 14), FromHex("02000000 00000000 04 00100000 02"));
    // Slot 0: no name, key size 5 (integer 4 + 1), unique, one field.
    const std::size_t s0 = 14;
    EXPECT_EQ(bytes[s0], 0);
    // From slot offset 31: key size in two bytes, then one byte each for descending (33),
    // case-insensitive (34), unique (35), compression (36) and field count (37). The
    // damaged-header cases below patch these same offsets.
    EXPECT_EQ(Slice(bytes, s0 + 31, 7), FromHex("0500 00 00 01 00 01"));
    EXPECT_EQ(Slice(bytes, s0 + 54, 4), FromHex("0100 0000"));
    // Slot 1: non-unique string(9): 10 + 1 + 4 = 15, case-insensitive, full compression.
    const std::size_t s1 = 14 + 120;
    EXPECT_EQ(Slice(bytes, s1, 7), FromHex("06 42794E616D65"));
    EXPECT_EQ(Slice(bytes, s1 + 31, 7), FromHex("0F00 00 01 00 03 01"));
    EXPECT_EQ(Slice(bytes, s1 + 54, 2), FromHex("0200"));
    // Slot 2: unique string(10) + descending integer: 12 + 5 = 17, descending, trailing.
    const std::size_t s2 = 14 + 240;
    EXPECT_EQ(Slice(bytes, s2 + 31, 7), FromHex("1100 01 00 01 02 02"));
    // Each key field has its own direction byte from offset 38: Title ascending, Num descending.
    // This is separate from the descending flag of the whole index at offset 33.
    EXPECT_EQ(Slice(bytes, s2 + 38, 2), FromHex("00 01"));
    // Field numbers take two bytes each from offset 54, in key order: Title (3), then Num (1),
    // then an unused zero entry.
    EXPECT_EQ(Slice(bytes, s2 + 54, 6), FromHex("0300 0100 0000"));
    // Offset 86 holds the root page pointer and offset 90 the free page pointer. Both are 0
    // because no page has been allocated yet.
    EXPECT_EQ(Slice(bytes, s2 + 86, 8), FromHex("00000000 00000000"));
    // Slot 31: "Sys Deleted", key size 5, no compression.
    const std::size_t s31 = 14 + 31 * 120;
    EXPECT_EQ(Slice(bytes, s31, 12), FromHex("0B 537973204465 6C65746564"));
    EXPECT_EQ(Slice(bytes, s31 + 31, 6), FromHex("0500 00 00 00 00"));
    // Active records, no-primary flag, header-changed flag as written.
    EXPECT_EQ(Slice(bytes, 3974, 6), FromHex("07000000 00 01"));
    // 3980 + 116 = 4096, so this covers the header through to its last byte.
    EXPECT_EQ(Slice(bytes, 3980, 116), Bytes(116, 0));
}

TEST(IndexFileBytes, KeySizesAndCapacities) {
    IndexFixture t(BookFields());
    // A string of declared size 9 is stored in 10 bytes: 11 + 4 = 15.
    EXPECT_EQ(t.table.fields[1].GetStorageSize(), 10);
    // A non-unique key adds four bytes for the record ID: Name gives 1 + 10 + 4 = 15, and Title,
    // stored in 11 bytes, gives 1 + 11 + 4 = 16.
    EXPECT_EQ(TIndexFile(&t.table).ComputeKeySize(MakeIndex({"A", {2}, false})), 15u);
    EXPECT_EQ(TIndexFile(&t.table).ComputeKeySize(MakeIndex({"A", {3}, false})), 16u);
    struct Case {
        std::uint16_t keySize;
        std::uint16_t leaf;
        std::uint16_t nonLeaf;
    };
    // The 13-byte page header leaves 4083 bytes. The expected capacities are 4083 / (K + 6) for a
    // leaf and 4083 / (K + 10) for a non-leaf, rounded down: with K = 15, 4083 / 21 is 194 and
    // 4083 / 25 is 163.
    for (const Case c : {Case{5, 371, 272}, Case{15, 194, 163}, Case{16, 185, 157}, Case{528, 7, 7}}) {
        TPage page(nullptr);
        page.Setup({c.keySize, 1, false, false, icNone}, 4096);
        page.SetPageType(ptLeaf);
        EXPECT_EQ(page.GetMaximumKeyEntries(), c.leaf) << c.keySize;
        page.SetPageType(ptInner);
        EXPECT_EQ(page.GetMaximumKeyEntries(), c.nonLeaf) << c.keySize;
    }
}

TEST(IndexFileBytes, UncompressedLeafAndNonLeafEntries) {
    const TPageSettings settings{5, 1, false, true, icNone};
    TPage leaf = LeafOf(settings, {{FromHex("0180000001"), 9}, {FromHex("0180000002"), 300}});
    leaf.SetLeftPageOffset(8192);
    leaf.SetRightPageOffset(12288);
    leaf.SetPageType(ptLeaf);
    const Bytes image = ImageOf(leaf);
    // The page header holds the type, a two-byte entry count, the left and right neighbour offsets
    // (00200000 is 8192, 00300000 is 12288) and the compressed size, which stays 0 without
    // compression.
    EXPECT_EQ(Slice(image, 0, 13), FromHex("02 0200 00200000 00300000 0000"));
    // A leaf entry is the key followed by the record number, so 300 becomes 2C010000. The count of
    // 1 passed on insertion is not stored in a leaf.
    EXPECT_EQ(Slice(image, 13, 18), FromHex("0180000001 09000000 0180000002 2C010000"));
    // Two entries of 9 bytes end at 13 + 18 = 31; the rest of the page must be written as zeros.
    EXPECT_EQ(Slice(image, 31, kIndexPageSize - 31), Bytes(kIndexPageSize - 31, 0));

    TPage inner(nullptr);
    inner.Setup(settings, 4096);
    // In a non-leaf the number after the key is a child page offset, and the last argument is how
    // many keys lie below that child. Both are stored, which makes the entry K + 8 bytes long.
    inner.InsertKeyEntry(0, FromHex("0180000001").data(), 8192, 150);
    inner.InsertKeyEntry(1, FromHex("0180000099").data(), 12288, 97);
    const Bytes innerImage = ImageOf(inner);
    EXPECT_EQ(Slice(innerImage, 0, 13), FromHex("00 0200 00000000 00000000 0000"));
    EXPECT_EQ(Slice(innerImage, 13, 26),
              FromHex("0180000001 00200000 96000000 0180000099 00300000 61000000"));
    // The total is the sum over the children, 150 + 97.
    EXPECT_EQ(inner.GetTotalLowerKeyEntryCount(), 247);
}

TEST(IndexFileBytes, CompressedEntryFormats) {
    // The two unique keys share the first two bytes and end in three zero bytes, so b has d = 2
    // and t = 3. Full compression then stores only 6 - 2 - 3 = 1 key byte, 43.
    const Bytes a = FromHex("014142000000");
    const Bytes b = FromHex("014143000000");
    // The last four bytes are the record ID with its top bit flipped, so 80000005 is record 5. The
    // two zeros before it are what trailing compression can drop.
    const Bytes na = FromHex("01410000 80000005");
    const Bytes nb = FromHex("01410000 80000006");
    struct Case {
        const char* what;
        TPageSettings settings;
        Bytes first;
        Bytes second;
        const char* entries;
    };
    const Case cases[] = {
        // d, key bytes d..K-1, record: K - d + 6.
        {"duplicate", {6, 1, false, true, icDuplicate}, a, b,
         "0000 014142000000 07000000 0200 43000000 08000000"},
        // t, key bytes 0..K-t-1, record: K - t + 6.
        {"trailing", {6, 1, false, true, icTrailing}, a, b,
         "0300 014142 07000000 0300 014143 08000000"},
        // Non-unique: t counts before the record-ID suffix, which is stored.
        {"trailing non-unique", {8, 1, false, false, icTrailing}, na, nb,
         "0200 0141 80000005 05000000 0200 0141 80000006 06000000"},
        // d and t in one byte each: K - d - t + 6.
        {"full", {6, 1, false, true, icFull}, a, b, "00 03 014142 07000000 02 03 43 08000000"},
        // Non-unique with K - d < 5: no t, the remaining bytes as they are.
        {"full non-unique", {8, 1, false, false, icFull}, na, nb,
         "00 02 0141 80000005 05000000 07 00 06 06000000"},
    };
    for (const Case& c : cases) {
        const Bytes entries = FromHex(c.entries);
        // For the non-unique cases the record numbers must match the record IDs inside the keys,
        // hence 5 and 6; the unique keys carry no ID and use 7 and 8.
        TPage fixed = LeafOf(c.settings, {{c.first, c.settings.unique ? 7 : 5},
                                          {c.second, c.settings.unique ? 8 : 6}});
        const Bytes image = ImageOf(fixed);
        // The size in the page header counts the entry bytes alone, without the 13 bytes of the
        // header itself.
        EXPECT_EQ(le::GetI16(image.data(), ipo::kCompressedSize), static_cast<std::int16_t>(entries.size()))
            << c.what;
        EXPECT_EQ(Slice(image, 13, entries.size()), entries) << c.what;
        EXPECT_EQ(fixed.GetCompressedSize(), entries.size()) << c.what;
        TPage back(nullptr);
        back.Setup(c.settings, 4096);
        back.Read(image.data(), false);
        ASSERT_EQ(back.GetNumberOfKeyEntries(), 2) << c.what;
        // The second key is the one compared because it has to be rebuilt from the bytes it shares
        // with the first. Positions count from 1 here, while InsertKeyEntry takes the number of
        // entries that come before the new one.
        EXPECT_EQ(Bytes(back.GetKey(2), back.GetKey(2) + c.settings.keySize), c.second) << c.what;
    }
}

// Keys in descending order can share more leading bytes than their zero
// tail leaves: trailing zeros are counted only after the shared prefix.
TEST(IndexFileBytes, FullCompressionNeverStoresANegativeSpan) {
    const TPageSettings settings{6, 1, true, true, icFull};
    // The keys share 5 bytes and the second ends in three zeros. Counted over the whole key that
    // would give 6 - 5 - 3 = -2 bytes to store; counted after the prefix, t is 1 and the span is
    // 0.
    const Bytes high = FromHex("014142000005");
    const Bytes low = FromHex("014142000000");
    const TPage page = LeafOf(settings, {{high, 1}, {low, 2}});
    const Bytes image = ImageOf(page);
    // Second entry: d = 5, t = 1 (not 3), nothing stored: 6 bytes.
    EXPECT_EQ(Slice(image, 13, 18), FromHex("00 00 014142000005 01000000 05 01 02000000"));
    TPage back(nullptr);
    back.Setup(settings, 4096);
    back.Read(image.data(), false);
    EXPECT_EQ(Bytes(back.GetKey(2), back.GetKey(2) + 6), low);
    // The same entry as a writer that counted t over the whole key left it.
    Bytes old = image;
    // The first entry takes 2 + 6 + 4 = 12 bytes, so the second entry's t lies one byte after 13 +
    // 12. With d = 5, a t of 3 runs past the six-byte key.
    old[13 + 12 + 1] = 3;
    TPage refused(nullptr);
    refused.Setup(settings, 4096);
    EXPECT_EQ(ErrorOf([&] { refused.Read(old.data(), false); }), 8965);
}

TEST(IndexFileBytes, DamagedPagesAreRefused) {
    const TPageSettings full{6, 1, false, true, icFull};
    // The entries take 9 and 7 bytes, 16 together. The second entry's d is therefore at 13 + 9 and
    // its t at 13 + 10, where the cases below patch them.
    const Bytes good = ImageOf(LeafOf(full, {{FromHex("014142000000"), 7}, {FromHex("014143000000"), 8}}));
    const TPageSettings plain{5, 1, false, true, icNone};
    TPage inner(nullptr);
    inner.Setup(plain, 4096);
    inner.InsertKeyEntry(0, FromHex("0180000001").data(), 8192, 3);
    const Bytes innerGood = ImageOf(inner);
    struct Case {
        const char* what;
        bool compressed;
        std::size_t offset;
        std::vector<std::uint8_t> bytes;
    };
    // Most limits are missed narrowly. F40F is 4084, one more than the 4083 bytes after the page
    // header, while 10 and 18 lie on either side of the true size 16. With d = 2 only four key
    // bytes remain, so t = 5 is too many. The first entry has no predecessor and cannot share a
    // prefix. In the non-leaf, 13 + 9 is the lower count, after a 5-byte key and a 4-byte pointer.
    const Case cases[] = {
        {"type 4", true, 0, {4}},
        {"count 0", true, 1, {0, 0}},
        {"negative count", true, 1, {0xFF, 0xFF}},
        {"count past capacity", false, 1, {0x10, 0x01}},
        {"compressed size past the page", true, 11, {0xF4, 0x0F}},
        {"compressed size short of the entries", true, 11, {10, 0}},
        {"compressed size past the entries", true, 11, {18, 0}},
        {"first entry with a shared prefix", true, 13, {1}},
        {"d past the key", true, 13 + 9, {7}},
        {"t past the key after d", true, 13 + 10, {5}},
        {"lower count 0", false, 13 + 9, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Each case patches a fresh copy, so one damage is tested at a time.
        Bytes image = c.compressed ? good : innerGood;
        std::copy(c.bytes.begin(), c.bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(c.offset));
        TPage page(nullptr);
        page.Setup(c.compressed ? full : plain, 4096);
        EXPECT_EQ(ErrorOf([&] { page.Read(image.data(), false); }), 8965) << c.what;
    }
    TPage page(nullptr);
    page.Setup(full, 4096);
    // The undamaged image must still load, which shows that the refusals above come from the
    // patched bytes.
    EXPECT_EQ(ErrorOf([&] { page.Read(good.data(), false); }), 0);
}

TEST(IndexFileBytes, FirstSplitOfARootLeafMakesARootWithTwoEntries) {
    IndexFixture t(BookFields());
    t.Create({{"", {1}}, {"ByName", {2}, false}});
    KeyCursor cursor(t.Keys(1));
    std::uint8_t key[kMaxKeySize] = {};
    for (int i = 1; i <= 195; ++i) {
        // The text and its terminating zero fill the front of the 10-byte Name field. All names
        // have the same length, so the tail stays zero from the initialisation and no leftovers of
        // an earlier name remain.
        std::snprintf(reinterpret_cast<char*>(key + 1), 10, "N%04d", i);
        key[0] = 1;
        // The record ID follows the flag byte and the 10 name bytes, at offset 11, and completes
        // the 15-byte non-unique key.
        FlipIntegerBits(i, key + 11);
        ASSERT_TRUE(AddIndexKey(*t.file, cursor, key, i));
        // A leaf holds 194 keys of 15 bytes. At this point the root leaf is exactly full (C200 is
        // 194, type 03) and the file is still the header plus one page; the next key forces the
        // split.
        if (i == 194) {
            t.Save();
            const Bytes bytes = FileBytes(t.Path());
            ASSERT_EQ(bytes.size(), 2 * kIndexPageSize);
            EXPECT_EQ(Slice(bytes, 4096, 13), FromHex("03 C200 00000000 00000000 0000"));
        }
    }
    t.Save();
    const Bytes bytes = FileBytes(t.Path());
    ASSERT_EQ(bytes.size(), 4 * kIndexPageSize);
    // Old root leaf at 4096 keeps 98, the new leaf at 8192 takes 97, the new
    // root at 12288 points at both.
    EXPECT_EQ(Slice(bytes, 4096, 13), FromHex("02 6200 00000000 00200000 0000"));
    // The halves point at each other: the old leaf's right neighbour is 8192 and the new leaf's
    // left neighbour is 4096. Their counts 98 and 97 add up to the 195 keys inserted.
    EXPECT_EQ(Slice(bytes, 8192, 13), FromHex("02 6100 00100000 00000000 0000"));
    EXPECT_EQ(Slice(bytes, 12288, 13), FromHex("00 0200 00000000 00000000 0000"));
    // A root entry is the 15-byte key, the child offset and the child's key count, 23 bytes in
    // all, so the second entry starts 23 bytes further on. The counts 62 and 61 (hex) must agree
    // with the two leaves.
    EXPECT_EQ(Slice(bytes, 12288 + 13 + 15, 8), FromHex("00100000 62000000"));
    EXPECT_EQ(Slice(bytes, 12288 + 13 + 23 + 15, 8), FromHex("00200000 61000000"));
    // The second root entry carries the first key of the new leaf: the old leaf kept 1 to 98, so
    // this is number 99.
    EXPECT_EQ(Slice(bytes, 12288 + 13 + 23, 6), FromHex("01 4E30303939"));  // "N0099"
    EXPECT_EQ(t.file->GetRootPtr(1), 12288);
    // The root pointer must have moved both in memory and in the saved slot 1.
    EXPECT_EQ(le::GetI32(bytes.data(), 14 + 120 + 86), 12288);
}

TEST(IndexFileHeader, DamagedHeadersAreRefusedAtOpen) {
    IndexFixture t(BookFields());
    t.Create({{"", {1}}, {"ByName", {2}, false}});
    // The file is closed before its bytes are taken, because each case below overwrites it on disk
    // and opens it through a new TIndexFile.
    t.file->CloseFile();
    const Bytes good = FileBytes(t.Path());
    struct Case {
        const char* what;
        std::size_t offset;
        std::vector<std::uint8_t> bytes;
        std::uint16_t code;
    };
    const std::size_t s1 = 14 + 120;
    const std::size_t s31 = 14 + 31 * 120;
    // Slot 31 belongs to the deleted-records index, so at most 30 secondary indexes fit. The size
    // bytes 01 10 make 4097, one past a page boundary. ByName has key size 15, not 14. The table
    // has only four fields, the fourth being the BLOB, and a key has room for 16. A root at 4096
    // would lie past the end of a file that holds just its header. The name check on slot 31 is
    // case-sensitive.
    const Case cases[] = {
        {"version", 8, {3}, 12035},
        {"31 secondary indexes", 13, {31}, 8961},
        {"33 secondary indexes", 13, {33}, 8961},
        {"file size not a page multiple", 9, {0x01, 0x10}, 8961},
        {"stored key size", s1 + 31, {14}, 8961},
        {"unknown key field", s1 + 54, {9}, 8961},
        {"BLOB key field", s1 + 54, {4}, 8961},
        {"17 key fields", s1 + 37, {17}, 8961},
        {"name not starting with a letter", s1 + 1, {'1'}, 8961},
        {"primary not unique", 14 + 35, {0}, 8961},
        {"root pointer in an empty file", s1 + 86, {0x00, 0x10}, 8961},
        {"slot 31 key size", s31 + 31, {6}, 8961},
        {"slot 31 compression", s31 + 36, {1}, 8961},
        {"slot 31 name", s31 + 1, {'s'}, 8961},
    };
    for (const Case& c : cases) {
        Bytes bytes = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.offset));
        WriteBytes(t.Path(), bytes);
        TIndexFile file(&t.table);
        file.SetFileName(t.Path().string());
        EXPECT_EQ(ErrorOf([&] { file.OpenFile(); }), c.code) << c.what;
        // A refused open must leave the file closed, not half open.
        EXPECT_FALSE(file.GetIsOpen()) << c.what;
    }
}

TEST(IndexFileHeader, MisalignedAndOutOfRangePointersAreRefused) {
    IndexFixture t(BookFields());
    t.Create({{"", {1}}});
    // With a recorded size of 12288 the only valid page offsets are 4096 and 8192.
    t.file->SetFileSize(3 * 4096);
    t.file->WriteHeader(true);
    t.file->CloseFile();
    const Bytes good = FileBytes(t.Path());
    // 5000 is not on a page boundary, 4095 falls inside the header, 12288 is the end of the file
    // itself and -4096 is negative. Each value is tried as root pointer (86) and as free page
    // pointer (90) of slot 0.
    for (const std::int32_t pointer : {5000, 4095, 12288, -4096}) {
        for (const std::size_t field : {86u, 90u}) {
            Bytes bytes = good;
            le::PutI32(bytes.data(), 14 + field, pointer);
            WriteBytes(t.Path(), bytes);
            TIndexFile file(&t.table);
            file.SetFileName(t.Path().string());
            EXPECT_EQ(ErrorOf([&] { file.OpenFile(); }), 8961) << pointer << " at " << field;
        }
    }
}

TEST(IndexFileHeader, RepairMendsWhatTheCheckRefuses) {
    IndexFixture t(BookFields());
    t.Create({{"", {1}}, {"ByName", {2}, false}, {"ByTitle", {3}}});
    t.file->CloseFile();
    Bytes bytes = FileBytes(t.Path());
    bytes[13] = 31;                        // too many secondary indexes
    bytes[14 + 120 + 31] = 99;             // wrong stored key size
    bytes[14 + 240 + 1] = '9';             // a name not starting with a letter
    le::PutU16(bytes.data(), 14 + 31 * 120 + 31, 7);
    WriteBytes(t.Path(), bytes);
    TIndexFile file(&t.table);
    file.SetFileName(t.Path().string());
    EXPECT_EQ(ErrorOf([&] { file.OpenFile(); }), 8961);
    // With the checks on, the open fails on the damage just written; they are turned off so that
    // the repair can get at the header.
    file.SetHeaderChecks(false);
    file.OpenFile();
    std::vector<std::string> lines;
    // With true the repair only reports: the lines end in "error not fixed" and the count below is
    // still 31. The second call, with false, changes the header and appends to the same list.
    file.RepairHeader([&](const std::string& line) { lines.push_back(line); }, true);
    EXPECT_EQ(file.GetIndexCount(), 31);
    file.RepairHeader([&](const std::string& line) { lines.push_back(line); }, false);
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "Invalid secondary index count of 31, error not fixed");
    EXPECT_EQ(lines[1], "Invalid key size of 99 for index ByName, error not fixed");
    EXPECT_EQ(lines[2], "Invalid index name for index 9yTitle, error not fixed");
    EXPECT_EQ(file.GetIndexDefinition(1).GetKeySize(), 15);
    // An underscore is put in front of the bad name, so the rest of it is kept.
    EXPECT_EQ(file.GetIndexDefinition(2).GetName(), "_9yTitle");
    EXPECT_EQ(file.GetIndexDefinition(kDeletedIndexSlot).GetKeySize(), 5);
    // Slots 3..30 held no index: their key size 0 removes them.
    EXPECT_EQ(file.GetIndexCount(), 2);
}

TEST(IndexFileHeader, AddingIndexesChecksTheDefinition) {
    IndexFixture t(BookFields());
    t.Create({{"", {1}}});
    // Slot 0 already holds the primary index created above.
    EXPECT_EQ(ErrorOf([&] { t.file->AddPrimaryIndex(MakeIndex({"", {2}})); }), 9993);
    EXPECT_EQ(ErrorOf([&] { t.file->AddSecondaryIndex(MakeIndex({"", {2}})); }), 10010);
    EXPECT_EQ(ErrorOf([&] { t.file->AddSecondaryIndex(MakeIndex({"1st", {2}})); }), 10022);
    EXPECT_EQ(ErrorOf([&] { t.file->AddSecondaryIndex(MakeIndex({"Memo", {4}})); }), 12292);
    t.file->AddSecondaryIndex(MakeIndex({"ByName", {2}}));
    // Names are compared without regard to case or surrounding blanks, so this one collides with
    // ByName.
    EXPECT_EQ(ErrorOf([&] { t.file->AddSecondaryIndex(MakeIndex({" byname ", {3}})); }), 10027);
    // ByName plus I2 to I30 makes 30 secondary indexes, the most the header takes; the next one is
    // refused.
    for (int i = 2; i <= 30; ++i) t.file->AddSecondaryIndex(MakeIndex({"I" + std::to_string(i), {3}}));
    EXPECT_EQ(ErrorOf([&] { t.file->AddSecondaryIndex(MakeIndex({"Last", {3}})); }), 9487);
    EXPECT_EQ(t.file->GetIndexCount(), 30);
    // Removing a definition moves the later slots down and parks it past the count.
    t.file->SetRootPtr(2, 0);
    t.file->DeleteIndex(1, true);
    EXPECT_EQ(t.file->GetIndexDefinition(1).GetName(), "I2");
    EXPECT_EQ(t.file->GetIndexDefinition(30).GetName(), "ByName");
    EXPECT_EQ(t.file->GetIndexCount(), 29);
}

// 524 field bytes are accepted, 525 refused.
TEST(IndexFileHeader, KeyFieldBytesStopAt524) {
    // Each key field adds a flag byte: 250 + 250 + 21 + 3 = 524 is the limit, and field D in place
    // of C gives 525.
    IndexFixture t({MakeField("A", fldBytes, 250), MakeField("B", fldBytes, 250),
                    MakeField("C", fldBytes, 21), MakeField("D", fldBytes, 22)});
    t.Create({{"", {1, 2, 3}}});
    EXPECT_EQ(t.file->GetIndexDefinition(0).GetKeySize(), 524);
    t.file->AddSecondaryIndex(MakeIndex({"Wide", {1, 2, 3}, false}));
    // The four record ID bytes of a non-unique key do not count towards the limit, so 528 is a
    // valid key size.
    EXPECT_EQ(t.file->GetIndexDefinition(1).GetKeySize(), 528);
    EXPECT_EQ(ErrorOf([&] { t.file->AddSecondaryIndex(MakeIndex({"Wider", {1, 2, 4}})); }), 9487);
    t.Reopen();
    EXPECT_EQ(t.file->GetIndexCount(), 1);
}

TEST(IndexFileHeader, ClearHeaderClearsEverySlot) {
    IndexFixture t(BookFields());
    t.Create({{"", {1}}, {"ByName", {2}}});
    t.file->SetFileSize(4 * 4096);
    t.file->SetRootPtr(0, 4096);
    t.file->SetRootPtr(1, 8192);
    // A slot past the count keeps a removed index's pointers.
    t.file->SetRootPtr(5, 12288);
    t.file->SetNextFreePagePtr(5, 8192);
    t.file->SetNextFreePagePtr(kDeletedIndexSlot, 4096);
    t.file->ClearHeader();
    // The loop covers the slots beyond the index count and the deleted-records slot as well, not
    // just the two defined indexes.
    for (std::uint8_t slot = 0; slot < kIndexSlotCount; ++slot) {
        EXPECT_EQ(t.file->GetIndexDefinition(slot).GetRootPage(), 0) << int(slot);
        EXPECT_EQ(t.file->GetIndexDefinition(slot).GetFreePage(), 0) << int(slot);
    }
    // Only the header page is left in the recorded size.
    EXPECT_EQ(t.file->GetFileSize(), 4096);
}

TEST(IndexFilePages, ScansSetPositionsAndCounts) {
    ByteCursor cursor;
    TPage leaf(nullptr);
    leaf.Setup({2, 1, false, true, icNone}, 4096);
    leaf.SetPageType(ptLeaf);
    // Keys 10, 20, 30, 40 pointing at records 7, 8, 9, 3.
    const std::int32_t records[] = {7, 8, 9, 3};
    // Entries are inserted after i others but are numbered from 1 by the scans, so key 20 is entry
    // 2.
    for (std::uint8_t i = 0; i < 4; ++i) {
        const std::uint8_t key[2] = {1, static_cast<std::uint8_t>(10 * (i + 1))};
        leaf.InsertKeyEntry(i, key, records[i], 1);
    }
    const std::uint8_t k20[2] = {1, 20}, k25[2] = {1, 25}, k5[2] = {1, 5}, k99[2] = {1, 99};
    std::int64_t count = 0;
    EXPECT_TRUE(leaf.FindScan(cursor, k20, false, count));
    EXPECT_EQ(leaf.GetWorkPosition(), 2);
    // The scan adds the entries it passes to the count: one key lies before 20.
    EXPECT_EQ(count, 1);
    count = 0;
    // Key 25 is missing, so the scan fails but stops on the first larger key, 30, whose record is
    // 9.
    EXPECT_FALSE(leaf.FindScan(cursor, k25, true, count));
    EXPECT_EQ(leaf.GetWorkPosition(), 3);
    EXPECT_EQ(leaf.GetWorkRecordNumber(), 9);
    count = 0;
    leaf.FirstRangeScan(cursor, count, k20);
    EXPECT_EQ(leaf.GetWorkPosition(), 2);
    leaf.FirstRangeScan(cursor, count, k99);
    EXPECT_EQ(leaf.GetWorkPosition(), 5);  // past the end
    count = 0;
    leaf.LastRangeScan(cursor, count, k25);
    // The end scan rests on the last key not above the given one. For 5, which is below every key,
    // it stays on entry 1.
    EXPECT_EQ(leaf.GetWorkPosition(), 2);
    leaf.LastRangeScan(cursor, count, k5);
    EXPECT_EQ(leaf.GetWorkPosition(), 1);
    // The current position is separate from the work position that the scans move.
    leaf.SetCurrentPosition(1);
    EXPECT_EQ(leaf.CountSequentialRecords(10, 1), 3u);  // 7, 8, 9
    // The first argument caps the run, so only two of the three consecutive records are counted.
    EXPECT_EQ(leaf.CountSequentialRecords(2, 1), 2u);
    leaf.LastKeyEntry();
    EXPECT_EQ(leaf.CountSequentialRecords(10, -1), 1u);  // 3 after 9
    EXPECT_FALSE(leaf.NextKeyEntry());
    EXPECT_TRUE(leaf.PriorKeyEntry());
    EXPECT_EQ(leaf.GetRecordNumber(), 9);
    std::int64_t last = 0;
    leaf.LastScan(last);
    // LastScan adds the entries in front of the last one, 3 of 4.
    EXPECT_EQ(last, 3);

    TPage inner(nullptr);
    inner.Setup({2, 1, false, true, icNone}, 8192);
    inner.InsertKeyEntry(0, k5, 4096, 50);
    inner.InsertKeyEntry(1, k25, 12288, 30);
    count = 0;
    inner.FirstRangeScan(cursor, count, k25);
    EXPECT_EQ(inner.GetWorkPosition(), 1);  // keys equal to 25 may sit at the end of child 1
    // The assignment resets count and passes that same variable by reference. Stepping over the
    // first child then adds its 50 keys.
    inner.FindScan(cursor, k99, true, count = 0);
    EXPECT_EQ(inner.GetWorkPosition(), 2);
    EXPECT_EQ(count, 50);
    const std::uint8_t empty[2] = {};
    TPage none(nullptr);
    none.Setup({2, 1, false, true, icNone}, 4096);
    // A page without entries offers no place to compare with, so the insert scan reports it as
    // damaged.
    EXPECT_EQ(ErrorOf([&] { none.InsertScan(cursor, empty); }), 8965);
}
