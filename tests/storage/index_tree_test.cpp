// B-tree insertion and deletion through the maintenance entry points, and
// damaged files: every damage gives an engine error, never a crash, a hang
// or a page appended where a page was to be read.
#include "engine/storage/key_encoding.h"
#include "engine/storage/page.h"
#include "tests/storage/index_fixture.h"

#include <gtest/gtest.h>

using namespace veldor::engine;
using namespace veldor::test;

namespace {

// Drives index trees through the calls that add, remove, update and search keys, then has
// TreeChecker read the tree back as an ordered list of keys. The first group grows and shrinks
// healthy trees across reopening, compression, encryption and transactions. The second group
// builds one good file, keeps its bytes, overwrites chosen offsets in a copy and opens that,
// expecting an engine error code or a dropped free chain. A KeyCursor belongs to the file object
// it was made from, so the tests make a new one after reopening. An ASSERT inside a helper leaves
// that helper alone; the test body carries on.
std::vector<TFieldDefinition> NumberFields() {
    return {MakeField("Num", fldInteger), MakeField("Name", fldString, 9),
            MakeField("Raw", fldBytes, 250)};
}

// Builds the slot of a non-null integer: flag byte 1, then the value with its sign bit flipped and
// its high byte first, so byte order equals number order. For example 5 gives 01 80 00 00 05, and
// -3 gives 01 7F FF FF FD, which sorts before it.
Bytes IntKey(std::int32_t value) {
    Bytes key(5);
    key[0] = 1;
    FlipIntegerBits(value, key.data() + 1);
    return key;
}

class IndexTreeTest : public ::testing::Test {
protected:
    IndexTreeTest() : t(NumberFields()) {}

    // Defines two trees in one file: slot 0 on the integer field with 5-byte keys, and slot 1 on
    // the 250-byte field with 251-byte keys. The argument changes slot 0 alone; slot 1 stays fully
    // compressed.
    void CreatePrimary(std::uint8_t compression = icNone) {
        t.Create({{"", {1}, true, false, false, compression}, {"ByRaw", {3}, true, false, false, icFull}});
    }

    // A duplicate key does not come back as false but as an engine error, which passes through
    // here to the caller's ErrorOf.
    void Insert(KeyCursor& cursor, const Bytes& key, std::int32_t record) {
        ASSERT_TRUE(AddIndexKey(*t.file, cursor, key.data(), record));
    }

    void Remove(KeyCursor& cursor, const Bytes& key) {
        ASSERT_TRUE(RemoveIndexKey(*t.file, cursor, key.data()));
    }

    bool Has(KeyCursor& cursor, const Bytes& key) {
        bool found = false;
        EXPECT_TRUE(SearchIndexKeys(*t.file, cursor, key.data(), found));
        return found;
    }

    // Returns the keys that the checker collected, so callers can compare both the count and the
    // first key after a series of changes.
    std::vector<Bytes> Check(KeyCursor& cursor) {
        return TreeChecker(*t.file, cursor, t.Path()).Check();
    }

    IndexFixture t;
};

}  // namespace

TEST_F(IndexTreeTest, InsertDeleteMergeBalanceAndCollapse) {
    CreatePrimary();
    KeyCursor cursor(t.Keys(0));
    // 7919 is prime and does not divide 3000, so the products modulo 3000 visit each key from 0 to
    // 2999 exactly once in a scattered order. Inserts therefore land all over the tree instead of
    // at its right edge.
    for (int i = 0; i < 3000; ++i) Insert(cursor, IntKey((i * 7919) % 3000), i + 1);
    EXPECT_EQ(Check(cursor).size(), 3000u);
    // Key 5 is already present, so the insert must be refused even though the record number
    // differs.
    EXPECT_EQ(ErrorOf([&] { Insert(cursor, IntKey(5), 9); }), 9729);
    EXPECT_TRUE(Has(cursor, IntKey(2999)));
    EXPECT_FALSE(Has(cursor, IntKey(3000)));
    // Every other key, then runs from both ends: pages merge and balance.
    for (int i = 0; i < 3000; i += 2) Remove(cursor, IntKey(i));
    EXPECT_EQ(Check(cursor).size(), 1500u);
    for (int i = 1; i < 2000; i += 2) Remove(cursor, IntKey(i));
    // Of the 1500 odd keys, the loop above took the 1000 from 1 to 1999, and this one takes the
    // 300 from 2999 down to 2401. That leaves 2001 to 2399, which is 200 keys with 2001 in front.
    for (int i = 2999; i >= 2400; i -= 2) Remove(cursor, IntKey(i));
    const std::vector<Bytes> keys = Check(cursor);
    ASSERT_EQ(keys.size(), 200u);
    EXPECT_EQ(keys.front(), IntKey(2001));
    // Key 2 went in the first round of deletions; removing an absent key is an error and not a
    // silent success.
    EXPECT_EQ(ErrorOf([&] { Remove(cursor, IntKey(2)); }), 8965);
    t.Reopen();
    KeyCursor again(t.Keys(0));
    EXPECT_EQ(Check(again).size(), 200u);
    // Removes the last 200 keys through the reopened file, so the collapse to an empty tree (root
    // pointer 0) starts from pages read back from disk.
    for (int i = 2001; i < 2400; i += 2) Remove(again, IntKey(i));
    Check(again);
    EXPECT_EQ(t.file->GetRootPtr(0), 0);
}

TEST_F(IndexTreeTest, DeletingTheLastKeyFreesTheRootAndTheNextInsertReusesIt) {
    CreatePrimary();
    KeyCursor cursor(t.Keys(0));
    Insert(cursor, IntKey(1), 1);
    Remove(cursor, IntKey(1));
    EXPECT_EQ(t.file->GetRootPtr(0), 0);
    // The first index page sits at 4096, right after the header's 4096 bytes. Emptying the tree
    // puts that page at the head of this index's free chain.
    EXPECT_EQ(t.file->GetIndexDefinition(0).GetFreePage(), 4096);
    t.Reopen();
    KeyCursor again(t.Keys(0));
    Insert(again, IntKey(2), 2);
    EXPECT_EQ(t.file->GetRootPtr(0), 4096);
    // One header page and one index page: had the insert ignored the free chain, the new root
    // would be at 8192 and the file 12288 bytes long.
    EXPECT_EQ(t.file->GetFileSize(), 8192);
    EXPECT_EQ(t.file->GetIndexDefinition(0).GetFreePage(), 0);
}

// Deleting an entry of a compressed leaf can lengthen the next entry (its
// shared prefix shrinks): such a page splits instead of failing to flush.
TEST_F(IndexTreeTest, CompressedLeafThatGrowsOnDeleteIsSplit) {
    CreatePrimary();
    KeyCursor cursor(t.Keys(1));
    ASSERT_EQ(cursor.Keys().GetKeySize(), 251);
    // Byte 0 separates the pairs, and byte 250, the last one, separates the two keys of a pair.
    // Keys of one pair thus share 250 leading bytes, while keys of different pairs share none.
    auto key = [](int j, bool tail) {
        Bytes k(251, 0);
        k[0] = static_cast<std::uint8_t>(j);
        if (tail) k[250] = 1;
        return k;
    };
    // Pairs (j, 0...0) and (j, 0...0, 1): 7 bytes each entry.
    for (int j = 1; j <= 200; ++j) {
        // With full compression (j, 0...0) stores its first byte and drops the trailing zeros, and
        // its partner stores just its last byte after the shared prefix. At 7 bytes each, 400
        // entries take 2800 bytes and fit one page.
        Insert(cursor, key(j, false), 2 * j);
        Insert(cursor, key(j, true), 2 * j + 1);
    }
    t.Save();
    EXPECT_EQ(t.file->GetFileSize(), 2 * 4096);
    // Each deletion makes the next entry 257 bytes.
    for (int j = 1; j <= 30; ++j) Remove(cursor, key(j, false));
    t.Save();
    EXPECT_GT(t.file->GetFileSize(), 2 * 4096);
    const std::vector<Bytes> keys = Check(cursor);
    ASSERT_EQ(keys.size(), 370u);
    EXPECT_EQ(keys.front(), key(1, true));
    t.Reopen();
    KeyCursor again(t.Keys(1));
    EXPECT_EQ(Check(again).size(), 370u);
}

TEST_F(IndexTreeTest, KeysOf528BytesInEveryCompression) {
    IndexFixture wide({MakeField("A", fldBytes, 250), MakeField("B", fldBytes, 250),
                       MakeField("C", fldBytes, 21)});
    wide.Create({{"", {1, 2, 3}},
                 {"Plain", {1, 2, 3}, false},
                 {"Dup", {1, 2, 3}, false, false, false, icDuplicate},
                 {"Trail", {1, 2, 3}, false, false, false, icTrailing},
                 {"Full", {1, 2, 3}, false, true, false, icFull}});
    // Slot 0 is left empty: its keys lack the 4-byte record tail that this loop writes at offset
    // 524.
    for (std::uint8_t slot = 1; slot <= 4; ++slot) {
        KeyCursor cursor(wide.Keys(slot));
        ASSERT_EQ(cursor.Keys().GetKeySize(), kMaxKeySize);
        for (int i = 0; i < 300; ++i) {
            Bytes key(kMaxKeySize, 0);
            key[0] = 1;
            // Moves the differing byte through 40 positions so that neighbouring keys share
            // prefixes of varying length. The value wraps at 256: for i = 256 it writes 0, giving
            // the same first 524 bytes as i = 0.
            key[1 + (i % 40)] = static_cast<std::uint8_t>(i);
            // Three flag bytes and 250 + 250 + 21 value bytes make 524; the last 4 bytes hold a
            // number that differs for each i. This tail keeps keys with equal field bytes apart,
            // as with i = 0 and i = 256.
            FlipIntegerBits(i, key.data() + 524);
            ASSERT_TRUE(AddIndexKey(*wide.file, cursor, key.data(), i + 1));
        }
        EXPECT_EQ(TreeChecker(*wide.file, cursor, wide.Path()).Check().size(), 300u) << int(slot);
    }
    wide.Reopen();
    for (std::uint8_t slot = 1; slot <= 4; ++slot) {
        KeyCursor cursor(wide.Keys(slot));
        EXPECT_EQ(TreeChecker(*wide.file, cursor, wide.Path()).Check().size(), 300u) << int(slot);
    }
}

TEST_F(IndexTreeTest, EncryptedPagesReadBackAndAreScrambledOnDisk) {
    // Has to be set before the file is created, so that the header and the pages are scrambled
    // from the first write.
    t.table.encrypted = true;
    CreatePrimary();
    KeyCursor cursor(t.Keys(0));
    for (int i = 0; i < 500; ++i) Insert(cursor, IntKey(i), i + 1);
    t.Reopen();
    const Bytes bytes = FileBytes(t.Path());
    // Byte 8 holds the version in a plain file. Reading it raw from disk gives another value here,
    // while the check below finds all keys through the engine.
    EXPECT_NE(bytes[8], kIndexFileVersion);
    KeyCursor again(t.Keys(0));
    EXPECT_EQ(Check(again).size(), 500u);
}

TEST_F(IndexTreeTest, CacheFlushesInRunsAndGrowsForDeepPaths) {
    CreatePrimary();
    KeyCursor cursor(t.Keys(0));
    for (int i = 0; i < 20000; ++i) Insert(cursor, IntKey(i), i + 1);
    // Outside a transaction a full cache can write changed pages out and reuse their slots, so
    // 20000 inserts stay within the initial capacity.
    EXPECT_LE(t.file->GetCachedPageCount(0), TIndexFile::kInitialSlotCapacity);
    const auto writes = t.file->GetStatistics().pageWrites;
    t.Save();
    EXPECT_GT(t.file->GetStatistics().pageWrites, writes);
    // During a transaction changed pages may not leave memory, so the cache has to grow past its
    // initial capacity instead of evicting them.
    t.table.transaction = true;
    for (int i = 20000; i < 24000; ++i) Insert(cursor, IntKey(i), i + 1);
    EXPECT_GT(t.file->GetCachedPageCount(0), TIndexFile::kInitialSlotCapacity);
    t.table.transaction = false;
    t.Save();
    // The order matters: the transaction flag is cleared and the pages are saved first, so that
    // the cache holds nothing unwritten when it is shrunk back.
    t.file->AdjustPageBuffers(true);
    EXPECT_LE(t.file->GetCachedPageCount(0), TIndexFile::kInitialSlotCapacity);
    EXPECT_EQ(Check(cursor).size(), 24000u);
}

TEST_F(IndexTreeTest, FlushWritesConsecutivePagesInOneRunAndUpdateMovesAKey) {
    CreatePrimary();
    t.table.transaction = true;  // nothing leaves memory before the flush
    KeyCursor cursor(t.Keys(0));
    for (int i = 0; i < 5000; ++i) Insert(cursor, IntKey(i), i + 1);
    EXPECT_EQ(t.file->GetStatistics().pageWrites, 0);
    EXPECT_TRUE(t.file->FlushPageBuffers());
    // All pages made by the 5000 inserts lie next to each other in the file, so the flush joins
    // them into a single write. The second flush finds nothing changed and returns false.
    EXPECT_EQ(t.file->GetStatistics().pageWrites, 1);
    EXPECT_FALSE(t.file->FlushPageBuffers());
    t.table.transaction = false;
    ASSERT_TRUE(UpdateIndexKey(*t.file, cursor, IntKey(3).data(), IntKey(-3).data(), 4));
    EXPECT_TRUE(Has(cursor, IntKey(-3)));
    EXPECT_FALSE(Has(cursor, IntKey(3)));
    // Key 3 was moved to -3 just above, so the old key is missing. The update has to fail without
    // leaving the new key behind, which the search for 9999 and the unchanged count of 5000
    // confirm.
    EXPECT_EQ(ErrorOf([&] { UpdateIndexKey(*t.file, cursor, IntKey(3).data(), IntKey(9999).data(), 4); }),
              8965);
    EXPECT_FALSE(Has(cursor, IntKey(9999)));
    EXPECT_EQ(Check(cursor).size(), 5000u);
}

// ---- Damaged files -------------------------------------------------------

class DamagedIndexTest : public IndexTreeTest {
protected:
    // A primary index of 1000 keys: a root at `root` over several leaves.
    void Build() {
        // The file is closed before its bytes are copied, so `good` is a complete image that later
        // tests can alter and write back. The definition of slot 0 starts at offset 14, with its
        // root pointer 86 bytes in and its free page pointer 90 bytes in.
        CreatePrimary();
        KeyCursor cursor(t.Keys(0));
        for (int i = 0; i < 1000; ++i) Insert(cursor, IntKey(i), i + 1);
        t.Save();
        t.file->CloseFile();
        good = FileBytes(t.Path());
        root = le::GetI32(good.data(), 14 + 86);
        // The tests patch entries of an inner root, so the tree must have grown beyond a single
        // root leaf.
        ASSERT_EQ(good[static_cast<std::size_t>(root)], ptRoot);
    }

    // Opens the file with `damage` applied and runs `work`; the error it
    // raises, with the file's length checked unchanged.
    std::uint16_t Run(const std::function<void(Bytes&)>& damage,
                      const std::function<void(KeyCursor&)>& work) {
        // Works on a copy, so cases in one test do not add up. Opening happens outside ErrorOf:
        // damage passed here must get through the header check, or the error escapes from Run.
        Bytes bytes = good;
        damage(bytes);
        WriteBytes(t.Path(), bytes);
        t.file = std::make_unique<TIndexFile>(&t.table);
        t.file->SetFileName(t.Path().string());
        t.file->OpenFile();
        const std::int32_t size = t.file->GetFileSize();
        KeyCursor cursor(t.Keys(0));
        const std::uint16_t code = ErrorOf([&] { work(cursor); });
        EXPECT_EQ(t.file->GetFileSize(), size) << "a read must never append";
        // Buffers are released before closing, and the length on disk is then compared with what
        // was written, so a page appended late would still show up.
        t.file->FreePageBuffers(true);
        t.file->CloseFile();
        EXPECT_EQ(FileBytes(t.Path()).size(), bytes.size());
        return code;
    }

    // Gives the file offset of a field in an inner page's entry, with positions counted from 1. A
    // page has 13 header bytes, and an entry is a 5-byte key, a child pointer at 5 and a count at
    // 9, 13 bytes in all. Entry(root, 2, 5) is therefore root + 31.
    std::size_t Entry(std::size_t page, int position, std::size_t field) const {
        const std::size_t k = 5;
        return page + 13 + (position - 1) * (k + 8) + field;
    }

    Bytes good;
    std::int32_t root = 0;
};

TEST_F(DamagedIndexTest, ChildPointersOutsideTheFileAreRefused) {
    Build();
    const auto size = static_cast<std::int32_t>(good.size());
    // In turn: the first byte past the file, a page further on, the header, an offset off the page
    // grid, a negative offset, and the root itself, which would make the descent circle. Key 250
    // lies under the second entry, so both calls must follow the patched pointer.
    for (const std::int32_t pointer : {size, size + 4096, 0, 4097, -4096, root}) {
        auto damage = [&](Bytes& b) { le::PutI32(b.data(), Entry(root, 2, 5), pointer); };
        EXPECT_EQ(Run(damage, [&](KeyCursor& c) { Has(c, IntKey(250)); }), 8965) << pointer;
        EXPECT_EQ(Run(damage, [&](KeyCursor& c) { Insert(c, IntKey(250), 5000); }), 8965) << pointer;
    }
}

TEST_F(DamagedIndexTest, RootPointerAtTheFileEndIsRefused) {
    Build();
    // The stored file size moves with the pointer, so the header check passes.
    auto damage = [&](Bytes& b) {
        // The root now names the page just past the real end, the place where a new page would be
        // appended. A search must report it and not create it.
        le::PutI32(b.data(), 14 + 86, static_cast<std::int32_t>(good.size()));
        le::PutI32(b.data(), 9, static_cast<std::int32_t>(good.size()) + 4096);
    };
    EXPECT_EQ(Run(damage, [&](KeyCursor& c) { Has(c, IntKey(1)); }), 8965);
}

TEST_F(DamagedIndexTest, NeighbourLinksAndChildCyclesEndInAnError) {
    Build();
    const std::int32_t firstLeaf = le::GetI32(good.data(), Entry(root, 1, 5));
    const std::int32_t secondLeaf = le::GetI32(good.data(), Entry(root, 2, 5));
    struct Case {
        // In a page header the type is at 0, the count at 1, the left link at 3 and the right link
        // at 7. The cases patch these in the first two leaves, which any walk along the leaf level
        // has to pass.
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    const Case cases[] = {
        {"right link to itself",
         [&](Bytes& b) { le::PutI32(b.data(), firstLeaf + 7u, firstLeaf); }},
        {"right links in a circle",
         [&](Bytes& b) { le::PutI32(b.data(), secondLeaf + 7u, firstLeaf); }},
        {"left link not naming the page before",
         [&](Bytes& b) { le::PutI32(b.data(), secondLeaf + 3u, secondLeaf); }},
        {"leaf level mixed with an inner page", [&](Bytes& b) { b[secondLeaf] = ptInner; }},
        {"root below the top", [&](Bytes& b) { b[secondLeaf] = ptRootLeaf; }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.damage,
                      [&](KeyCursor& cursor) {
                          WalkIndexPages(*t.file, cursor, [](std::size_t, const TPage&) {});
                      }),
                  8965)
            << c.what;
    }
    // An inner page pointing back at its parent: the descent stops.
    auto loop = [&](Bytes& b) {
        // Turns the leaf into an inner page whose first entry has the page's own offset as its
        // child. The count of 5 is nonzero because a zero count is refused by itself, as the next
        // test shows.
        b[secondLeaf] = ptInner;
        le::PutI32(b.data(), secondLeaf + 13u + 5u, secondLeaf);
        le::PutI32(b.data(), secondLeaf + 13u + 9u, 5);
    };
    EXPECT_EQ(Run(loop, [&](KeyCursor& c) { Has(c, IntKey(250)); }), 8965);
}

TEST_F(DamagedIndexTest, DamagedPagesOnTheWayDownAreRefused) {
    Build();
    // Key 250 is found through the second root entry, so the search must read this leaf. The last
    // case leaves the leaf intact and clears the count kept for it in the root.
    const std::int32_t leaf = le::GetI32(good.data(), Entry(root, 2, 5));
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    const Case cases[] = {
        {"type 7", [&](Bytes& b) { b[leaf] = 7; }},
        {"count past capacity", [&](Bytes& b) { le::PutI16(b.data(), leaf + 1u, 372); }},
        {"count 0", [&](Bytes& b) { le::PutI16(b.data(), leaf + 1u, 0); }},
        {"a free page in the tree", [&](Bytes& b) { std::fill_n(b.begin() + leaf, 4096, 0); }},
        {"lower count 0", [&](Bytes& b) { le::PutI32(b.data(), Entry(root, 2, 9), 0); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.damage, [&](KeyCursor& cursor) { Has(cursor, IntKey(250)); }), 8965) << c.what;
    }
}

// A free chain is followed only through pages that are free: anything else
// drops the chain and the page comes from the file's end.
TEST_F(DamagedIndexTest, DamagedFreeChainsAreDroppedNotFollowed) {
    Build();
    const std::int32_t leaf = le::GetI32(good.data(), Entry(root, 1, 5));
    const auto size = static_cast<std::int32_t>(good.size());
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    const Case cases[] = {
        {"head is a live page", [&](Bytes& b) { le::PutI32(b.data(), 14 + 90, leaf); }},
        {"head past the file", [&](Bytes& b) { le::PutI32(b.data(), 14 + 90, size); }},
        {"free page linked to itself",
         [&](Bytes& b) {
             // A page of zeros counts as free, so the head itself looks valid and the fault lies
             // in its link at offset 7. The stored file size at offset 9 grows with the file to
             // keep the header consistent.
             b.resize(b.size() + 4096, 0);
             le::PutI32(b.data(), 9, size + 4096);
             le::PutI32(b.data(), 14 + 90, size);
             le::PutI32(b.data(), size + 7u, size);
         }},
        {"free page linked past the file",
         [&](Bytes& b) {
             b.resize(b.size() + 4096, 0);
             le::PutI32(b.data(), 9, size + 4096);
             le::PutI32(b.data(), 14 + 90, size);
             le::PutI32(b.data(), size + 7u, size + 8192);
         }},
    };
    for (const Case& c : cases) {
        Bytes bytes = good;
        c.damage(bytes);
        // Both head cases keep the file's length, so the name picks the one whose error comes from
        // OpenFile itself; it needs its own file object and skips the steps below.
        if (bytes.size() == good.size() && std::string(c.what) == "head past the file") {
            // The header check refuses this one at open.
            WriteBytes(t.Path(), bytes);
            TIndexFile file(&t.table);
            file.SetFileName(t.Path().string());
            EXPECT_EQ(ErrorOf([&] { file.OpenFile(); }), 8961);
            continue;
        }
        WriteBytes(t.Path(), bytes);
        t.file = std::make_unique<TIndexFile>(&t.table);
        t.file->SetFileName(t.Path().string());
        t.file->OpenFile();
        const std::int32_t end = t.file->GetFileSize();
        KeyCursor cursor(t.Keys(0));
        TPage* page = nullptr;
        ASSERT_TRUE(t.file->GetNextFreePage(cursor, page)) << c.what;
        // The page must come from the end even where the head looked free, because a chain with a
        // bad link is given up as a whole and its pointer reset to 0.
        EXPECT_EQ(page->GetPageOffset(), end) << c.what;
        EXPECT_EQ(t.file->GetIndexDefinition(0).GetFreePage(), 0) << c.what;
        t.file->PutPage(page);
        t.file->FreePageBuffers(true);
        t.file->CloseFile();
        // The first leaf holds live keys; if it had been taken as a free page, its bytes would
        // have changed.
        EXPECT_EQ(Slice(FileBytes(t.Path()), leaf, 4096), Slice(good, leaf, 4096)) << c.what;
    }
}

TEST_F(IndexTreeTest, AFreeChainNeverHandsOutAnotherIndexsPage) {
    CreatePrimary();
    KeyCursor primary(t.Keys(0));
    Insert(primary, IntKey(1), 1);  // page 4096, in memory only
    // Points slot 1's free chain at the page that is slot 0's root. That page exists only in the
    // cache, so looking at the disk alone would not reveal its owner.
    t.file->SetNextFreePagePtr(1, 4096);
    KeyCursor raw(t.Keys(1));
    TPage* page = nullptr;
    ASSERT_TRUE(t.file->GetNextFreePage(raw, page));
    EXPECT_EQ(page->GetPageOffset(), 8192);
    EXPECT_EQ(t.file->GetIndexDefinition(1).GetFreePage(), 0);
    t.file->PutPage(page);
}

// Pages flushed before a crash lie past the stored file size: new pages
// start after them.
TEST_F(DamagedIndexTest, PagesPastTheStoredFileSizeAreNotHandedOutAgain) {
    Build();
    Bytes bytes = good;
    // Adds two whole pages and a 100-byte fragment while the stored size stays as it was. The file
    // size is taken from the real length, rounded down to whole pages, so the next new page starts
    // over the fragment.
    bytes.resize(bytes.size() + 2 * 4096 + 100, 0xAB);
    WriteBytes(t.Path(), bytes);
    t.file = std::make_unique<TIndexFile>(&t.table);
    t.file->SetFileName(t.Path().string());
    t.file->OpenFile();
    EXPECT_EQ(t.file->GetFileSize(), static_cast<std::int32_t>(good.size() + 2 * 4096));
    KeyCursor cursor(t.Keys(0));
    TPage* page = nullptr;
    ASSERT_TRUE(t.file->GetNextFreePage(cursor, page));
    EXPECT_EQ(page->GetPageOffset(), static_cast<std::int32_t>(good.size() + 2 * 4096));
    t.file->PutPage(page);
}

TEST_F(DamagedIndexTest, ChangeDetectionChecksTheNewHeader) {
    Build();
    t.file = std::make_unique<TIndexFile>(&t.table);
    t.file->SetFileName(t.Path().string());
    t.file->OpenFile();
    Bytes bytes = good;
    // Offset 0 holds the value that tells whether another writer changed the file, and offset 13
    // the index count. A new value at 0 makes CheckForChanges read the header, which then fails on
    // the count of 31.
    le::PutI32(bytes.data(), 0, 77);
    bytes[13] = 31;
    WriteBytes(t.Path(), bytes);
    EXPECT_EQ(ErrorOf([&] { t.file->CheckForChanges(); }), 8961);
    // The refused header must not replace the one in memory. The count is 1 although two indexes
    // were created, so the unnamed primary is not part of it.
    EXPECT_EQ(t.file->GetIndexCount(), 1);
    bytes[13] = 1;
    WriteBytes(t.Path(), bytes);
    // Still reports a change, so the failed attempt above did not record 77 as seen. This
    // successful one does, and the next call returns false.
    EXPECT_TRUE(t.file->CheckForChanges());
    EXPECT_FALSE(t.file->CheckForChanges());
}
