// The BLOB file against hand-computed bytes: header, block headers, chains,
// in-place rewrites and the free chain; values of every size, plain and
// scrambled; and damaged files, which must end in an engine error or a
// repair line, never in a crash, a hang or a block shared by two values.
#include "engine/storage/blob_buffer.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/little_endian.h"
#include "engine/storage/scramble.h"
#include "engine/storage/support_functions.h"
#include "tests/storage/fake_table.h"
#include "tests/storage/file_test_util.h"
#include "tests/support/temp_dir.h"

#include <fstream>
#include <set>

#include <gtest/gtest.h>

using namespace veldor::engine;
using namespace veldor::test;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes values into a BLOB file in a temporary directory and checks the bytes on disk, the block
// chains and the errors raised for planted damage. Put and Get go through TBlobBuffer, while Chain
// and FreeChain follow the next pointers block by block. Bytes on disk are current only after
// Save. Damage is planted between two Reopen calls: the first writes out what is in memory, the
// second drops the cached blocks so that the patch is read. That second call saves too, so the
// tests rely on unchanged blocks and an unchanged header not being written back.
Bytes FileBytes(const std::filesystem::path& path) {
    const std::string text = ReadFile(path);
    return Bytes(text.begin(), text.end());
}

// The range must lie inside bytes; tests that slice a file check its size first where the size is
// in question.
Bytes Slice(const Bytes& bytes, std::size_t offset, std::size_t count) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                 bytes.begin() + static_cast<std::ptrdiff_t>(offset + count));
}

// The sequence repeats after 251 bytes, which does not divide the 494 data bytes of a block. With
// seed 0 the first block starts with 0 and the second with 195, so swapped blocks do not compare
// equal. Different seeds tell values apart.
Bytes Pattern(std::size_t size, unsigned seed = 0) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + seed) % 251);
    return bytes;
}

void PatchI32(const std::filesystem::path& path, std::int64_t offset, std::int32_t value) {
    // Opened for reading as well, since opening for output alone would truncate the file.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(offset);
    std::uint8_t bytes[4];
    le::PutI32(bytes, 0, value);
    file.write(reinterpret_cast<const char*>(bytes), 4);
}

// The data length has two bytes and the signature follows it directly, so a four-byte patch would
// damage the signature too.
void PatchU16(const std::filesystem::path& path, std::int64_t offset, std::uint16_t value) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(offset);
    std::uint8_t bytes[2];
    le::PutU16(bytes, 0, value);
    file.write(reinterpret_cast<const char*>(bytes), 2);
}

class BlobFileTest : public ::testing::Test {
protected:
    std::filesystem::path Path() const { return dir / "BOOKS.BLB"; }

    // A block size of 0 gives blocks of 512 bytes, an 18-byte header and 494 bytes of data. Size
    // and encryption are set before the file is created.
    void Create(std::uint32_t blockSize = 0, bool encrypted = false) {
        file = std::make_unique<TBlobFile>(&table);
        file->SetFileName(Path().string());
        file->SetBlockSize(blockSize);
        file->SetEncrypted(encrypted);
        file->CreateFile();
    }

    void Reopen() {
        Save();
        // Both settings are carried over from the old object, which the assignment below destroys
        // before the new one opens the file.
        const std::uint32_t blockSize = file->GetBlockSize();
        const bool encrypted = file->GetEncrypted();
        file = std::make_unique<TBlobFile>(&table);
        file->SetFileName(Path().string());
        file->SetBlockSize(blockSize);
        file->SetEncrypted(encrypted);
        file->OpenFile();
    }

    void Save() {
        // Blocks go first and the header after them, so the header written last describes blocks
        // that have already been flushed.
        file->FlushBlockBuffers();
        file->WriteHeader(false);
    }

    // Writes a value over the chain at `first` (0 for a new one); returns
    // the new first block.
    std::int32_t Put(const Bytes& value, std::int32_t signature, std::int32_t first = 0,
                     std::int32_t oldSignature = 0) {
        TBlobBuffer buffer(*file, nullptr, 1, first, oldSignature);
        buffer.SetSignature(signature);
        // The size is set before GetBuffer is used, as the copy needs room for the whole value.
        buffer.SetSize(static_cast<std::int32_t>(value.size()));
        std::copy(value.begin(), value.end(), buffer.GetBuffer());
        buffer.Write();
        // Asked for after Write, because writing may allocate the first block or, for an empty
        // value, give it up and return 0.
        return buffer.GetFirstBlock();
    }

    // The signature has to be the one the value was written with; another one raises
    // kBlobBuffersCorrupt.
    Bytes Get(std::int32_t first, std::int32_t signature) {
        TBlobBuffer buffer(*file, nullptr, 1, first, signature);
        buffer.Read();
        return Bytes(buffer.GetBuffer(), buffer.GetBuffer() + buffer.GetSize());
    }

    // The free chain as the header and the blocks give it (bounded).
    std::vector<std::int32_t> FreeChain() {
        std::vector<std::int32_t> chain;
        for (std::int32_t offset = file->GetHeader().GetFirstFreeBlock();
             offset != 0 && chain.size() < 1000;) {
            chain.push_back(offset);
            // Lives for one turn of the loop, so a walk over a long chain holds one block at a
            // time.
            TBlockHold hold(*file);
            hold.Fetch(nullptr, offset);
            offset = hold->GetNextBlockOffset();
        }
        return chain;
    }

    // The blocks of a value's chain, following next pointers (bounded).
    std::vector<std::int32_t> Chain(std::int32_t first) {
        std::vector<std::int32_t> chain;
        // The bound stops a looping chain. It has to stay above 21227, the number of blocks in the
        // 10 MiB value whose chain is counted below.
        for (std::int32_t offset = first; offset != 0 && chain.size() < 100000;) {
            chain.push_back(offset);
            TBlockHold hold(*file);
            hold.Fetch(nullptr, offset);
            offset = hold->GetNextBlockOffset();
        }
        return chain;
    }

    // Repairs nothing itself: it builds the settings for RepairBlobBlocks or FreeBlobBlocks. The
    // check points to the member log, which the next call replaces, and the log writes to lines,
    // so lines must outlive the use of the check.
    TBlobChainCheck Repair(std::vector<std::string>& lines, bool verifyOnly,
                           std::int32_t signature) {
        log = [&lines](const std::string& line) { lines.push_back(line); };
        TBlobChainCheck check;
        check.log = &log;
        check.verifyOnly = verifyOnly;
        // Appears in the repair lines as physical record # 3.
        check.recordNumber = 3;
        check.signature = signature;
        return check;
    }

    TSupportFunctionsScope support;
    TempDir dir;
    FakeTable table;
    // Declared after table and dir, so it is destroyed before the table it points to and before
    // the directory that holds its file.
    std::unique_ptr<TBlobFile> file;
    RepairLog log;
};

TEST_F(BlobFileTest, NewFileHeaderBytes) {
    Create();
    file->WriteHeader(false);
    const Bytes bytes = FileBytes(Path());
    ASSERT_EQ(bytes.size(), 512u);
    // The whole header is compared, so a stray byte in a field that should be zero fails as well.
    Bytes expected(512, 0);
    expected[0] = 1;     // update stamp, incremented by the write
    expected[8] = 4;     // version
    expected[14] = 0x02; // file size 512 at offset 13
    expected[17] = 1;    // the header was written because it had changed
    EXPECT_EQ(bytes, expected);
}

// 1000 bytes split into 494 + 494 + 12, in blocks at 512, 1024 and 1536. The full length, E8 03,
// stands in the first block alone; the others have 0 there.
TEST_F(BlobFileTest, ThousandBytesTakeThreeBlocksOf494_494_12) {
    Create();
    const Bytes value = Pattern(1000);
    EXPECT_EQ(Put(value, 7), 512);
    Save();
    const Bytes bytes = FileBytes(Path());
    ASSERT_EQ(bytes.size(), 512u + 3 * 512);
    EXPECT_EQ(le::GetI32(bytes.data(), 13), 2048);  // file size in the header
    // prev, next, data length, signature, BLOB length.
    EXPECT_EQ(Slice(bytes, 512, 18),
              (Bytes{0, 0, 0, 0, 0x00, 0x04, 0, 0, 0xEE, 0x01, 7, 0, 0, 0, 0xE8, 0x03, 0, 0}));
    EXPECT_EQ(Slice(bytes, 1024, 18),
              (Bytes{0x00, 0x02, 0, 0, 0x00, 0x06, 0, 0, 0xEE, 0x01, 7, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Slice(bytes, 1536, 18),
              (Bytes{0x00, 0x04, 0, 0, 0, 0, 0, 0, 0x0C, 0x00, 7, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Slice(bytes, 530, 494), Slice(value, 0, 494));
    EXPECT_EQ(Slice(bytes, 1042, 494), Slice(value, 494, 494));
    EXPECT_EQ(Slice(bytes, 1554, 12), Slice(value, 988, 12));
    // The last block uses 12 of its 494 data bytes, and the other 482 must be zero on disk.
    EXPECT_EQ(Slice(bytes, 1566, 482), Bytes(482, 0));
    Reopen();
    EXPECT_EQ(Get(512, 7), value);
}

TEST_F(BlobFileTest, RewriteKeepsFirstBlockAndFreesTheRestForTheNextValue) {
    Create();
    const std::int32_t first = Put(Pattern(1000), 7);
    const Bytes shorter = Pattern(100, 3);
    EXPECT_EQ(Put(shorter, 8, first, 7), 512);
    // The 100 new bytes fit in block 512. Blocks 1024 and 1536 are freed in that order, each at
    // the front of the chain, so 1536 comes first.
    EXPECT_EQ(FreeChain(), (std::vector<std::int32_t>{1536, 1024}));
    Save();
    Bytes bytes = FileBytes(Path());
    EXPECT_EQ(le::GetI32(bytes.data(), 9), 1536);  // first free block
    EXPECT_EQ(Slice(bytes, 512, 18),
              (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 100, 0, 8, 0, 0, 0, 100, 0, 0, 0}));
    // Freed blocks keep only their link in the free chain.
    EXPECT_EQ(Slice(bytes, 1536, 512), [] {
        Bytes b(512, 0);
        b[5] = 0x04;  // next free: 1024
        return b;
    }());
    // This block ends the free chain, so even its link is zero.
    EXPECT_EQ(Slice(bytes, 1024, 512), Bytes(512, 0));
    Reopen();
    EXPECT_EQ(Get(512, 8), shorter);
    const Bytes next = Pattern(600, 5);
    // Allocation starts at the head of the free chain, so 600 bytes take 1536 and then 1024, and
    // the file does not grow.
    EXPECT_EQ(Put(next, 9), 1536);
    EXPECT_EQ(Chain(1536), (std::vector<std::int32_t>{1536, 1024}));
    EXPECT_EQ(file->GetFileSize(), 2048);
    EXPECT_TRUE(FreeChain().empty());
    EXPECT_EQ(Get(1536, 9), next);
    EXPECT_EQ(Get(512, 8), shorter);
}

struct SizeCase {
    std::size_t size;
    bool encrypted;
};

class BlobSizeTest : public BlobFileTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(BlobSizeTest, RoundTripsThroughTheFile) {
    const auto [size, encrypted] = GetParam();
    Create(0, encrypted);
    const Bytes value = Pattern(size, 11);
    const std::int32_t first = Put(value, 5);
    // An empty value has no block and is represented by the pointer 0.
    EXPECT_EQ(first, size == 0 ? 0 : 512);
    Reopen();
    // Rounds up to whole blocks: 494 bytes give 1, 495 give 2 and 0 gives none.
    const std::int64_t blocks = (static_cast<std::int64_t>(size) + 493) / 494;
    EXPECT_EQ(file->GetFileSize(), 512 + blocks * 512);
    EXPECT_EQ(FileBytes(Path()).size(), static_cast<std::size_t>(512 + blocks * 512));
    EXPECT_EQ(Get(first, 5), value);
    if (size > 0) {
        EXPECT_EQ(Chain(first).size(), static_cast<std::size_t>(blocks));
    }
}

// 494 and 495 lie on either side of the one-block limit. The large sizes need 415 and 21227
// blocks, and each size runs plain and scrambled.
INSTANTIATE_TEST_SUITE_P(Sizes, BlobSizeTest,
                         ::testing::Values(SizeCase{0, false}, SizeCase{1, false},
                                           SizeCase{494, false}, SizeCase{495, false},
                                           SizeCase{200 * 1024, false},
                                           SizeCase{10 * 1024 * 1024, false}, SizeCase{0, true},
                                           SizeCase{1, true}, SizeCase{494, true},
                                           SizeCase{495, true}, SizeCase{200 * 1024, true},
                                           SizeCase{10 * 1024 * 1024, true}));

TEST_F(BlobFileTest, EncryptedHeaderAndBlocksAreScrambledInTwoParts) {
    Create(0, true);
    Put(Bytes{0x41}, 5);
    Save();
    const Bytes bytes = FileBytes(Path());
    Bytes header(512, 0);
    header[0] = 1, header[8] = 4, header[14] = 0x04, header[17] = 1;  // file size 1024
    EncryptBuffer(header.data(), 512, GetScrambleSettings().data);
    EXPECT_EQ(Slice(bytes, 0, 512), header);
    // The 18 header bytes and the 494 data bytes are scrambled in separate calls, so the expected
    // block is built from two buffers.
    Bytes blockHeader{0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 5, 0, 0, 0, 1, 0, 0, 0};
    EncryptBuffer(blockHeader.data(), 18, GetScrambleSettings().data);
    EXPECT_EQ(Slice(bytes, 512, 18), blockHeader);
    Bytes data(494, 0);
    data[0] = 0x41;
    EncryptBuffer(data.data(), 494, GetScrambleSettings().data);
    EXPECT_EQ(Slice(bytes, 530, 494), data);
}

TEST_F(BlobFileTest, EmptyValuesWriteNoBlockAndRemoveOfNothingDoesNothing) {
    Create();
    EXPECT_EQ(Put({}, 3), 0);
    TBlobBuffer none(*file, nullptr, 1, 0, 0);
    none.Remove();
    EXPECT_EQ(file->GetFileSize(), 512);
    // Rewriting a value as empty gives its blocks back.
    const std::int32_t first = Put(Pattern(600), 4);
    EXPECT_EQ(Put({}, 5, first, 4), 0);
    // 600 bytes had taken two blocks, and both must be back.
    EXPECT_EQ(FreeChain().size(), 2u);
}

TEST_F(BlobFileTest, RemoveFreesTheWholeChainOnce) {
    Create();
    const std::int32_t first = Put(Pattern(1000), 7);
    TBlobBuffer buffer(*file, nullptr, 1, first, 7);
    buffer.Remove();
    EXPECT_EQ(buffer.GetFirstBlock(), 0);
    const auto chain = FreeChain();
    // The set ignores order; the size check after it would show a block that was freed twice.
    EXPECT_EQ(std::set<std::int32_t>(chain.begin(), chain.end()),
              (std::set<std::int32_t>{512, 1024, 1536}));
    EXPECT_EQ(chain.size(), 3u);
}

TEST_F(BlobFileTest, ReadOfLongValueOutsideATransactionReleasesEachBlock) {
    Create();
    const Bytes value = Pattern(300 * 1024);  // far more blocks than the cache holds
    const std::int32_t first = Put(value, 2);
    // Starts with a fresh cache, so the 622 blocks of the value have to be read from disk.
    Reopen();
    EXPECT_EQ(Get(first, 2), value);
    EXPECT_LE(file->GetCachedBlockCount(), file->GetCacheCapacity());
}

TEST_F(BlobFileTest, ReaderWithAnotherSignatureSeesTheValueChanged) {
    Create();
    const std::int32_t first = Put(Pattern(10), 7);
    EXPECT_EQ(EngineErrorOf([&] { Get(first, 8); }), ec::kBlobBuffersCorrupt);
    // With the last argument true, a signature that does not match yields an empty value instead
    // of an error.
    TBlobBuffer missing(*file, nullptr, 1, first, 8, true);
    missing.Open();
    EXPECT_EQ(missing.GetSize(), 0);
}

// A damaged pointer, planted on disk, and what a read, a removal and a
// repair of the value make of it.
struct PointerCase {
    const char* name;
    std::int32_t next;  // planted as block 1024's next pointer
};

class BlobPointerTest : public BlobFileTest, public ::testing::WithParamInterface<PointerCase> {};

TEST_P(BlobPointerTest, BadNextPointerIsAnErrorOrARepairLine) {
    Create();
    const std::int32_t first = Put(Pattern(1000), 7);
    // The two values take 3 and 5 blocks, so the file ends at 4608.
    Put(Pattern(2000), 8);  // more blocks after it, so pointers can land inside the file
    Reopen();
    PatchI32(Path(), 1024 + bbo::kNextBlock, GetParam().next);
    Reopen();
    const std::int32_t size = file->GetFileSize();
    EXPECT_EQ(EngineErrorOf([&] { Get(first, 7); }), ec::kBlobBuffersCorrupt);
    TBlobBuffer buffer(*file, nullptr, 3, first, 7);
    // The removal has to walk the chain to its end before it frees a block; otherwise blocks 512
    // and 1024 would already be in the free chain when the bad pointer is met.
    EXPECT_EQ(EngineErrorOf([&] { buffer.Remove(); }), ec::kBlobBuffersCorrupt);
    EXPECT_TRUE(FreeChain().empty());  // nothing freed before the damage was found
    EXPECT_EQ(file->GetFileSize(), size);  // reads never extend the file

    std::vector<std::string> lines;
    std::int32_t repaired = first;
    file->RepairBlobBlocks(Repair(lines, true, 7), repaired);
    // A pointer back to a block already visited is reported as recursive; the other planted values
    // are invalid as positions.
    const bool loop = GetParam().next == 512;
    const std::string line = std::string(loop ? "Recursive" : "Invalid") +
                             " intra-block pointer in BLOB file for physical record # 3, ";
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], line + "error not fixed");
    // Cutting the chain at the bad pointer leaves 988 of the 1000 bytes, hence the second line.
    EXPECT_EQ(lines[1], "BLOB size mismatch in BLOB file for physical record # 3, error not fixed");
    lines.clear();
    // The pass before only verified, so the same damage must still be there to be fixed.
    file->RepairBlobBlocks(Repair(lines, false, 7), repaired);
    EXPECT_EQ(lines[0], line + "error fixed");
    EXPECT_EQ(Chain(first), (std::vector<std::int32_t>{512, 1024}));
    // Two full blocks remain, 2 * 494 = 988 bytes, and the stored length has been corrected to
    // match, or the read would fail.
    EXPECT_EQ(Get(first, 7), Slice(Pattern(1000), 0, 988));
    lines.clear();
    // A second check finds nothing, so the repair leaves a consistent value.
    file->RepairBlobBlocks(Repair(lines, true, 7), repaired);
    EXPECT_TRUE(lines.empty());
}

// 2000 lies inside the file but not on a block boundary, since 2000 - 512 is no multiple of 512.
// 4608 is the end of the file and so the first aligned offset that is too large. -512 is aligned
// but negative.
INSTANTIATE_TEST_SUITE_P(Pointers, BlobPointerTest,
                         ::testing::Values(PointerCase{"below_header", 300},
                                           PointerCase{"misaligned", 2000},
                                           PointerCase{"past_end", 512 + 8 * 512},
                                           PointerCase{"negative", -512},
                                           PointerCase{"loop", 512}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(BlobFileTest, RepairFreesALoopingChainOnceAndBlocksAreNeverShared) {
    Create();
    const std::int32_t first = Put(Pattern(1000), 7);
    Put(Pattern(100), 8);
    Reopen();
    PatchI32(Path(), 1024 + bbo::kNextBlock, 512);  // 512 -> 1024 -> 512
    Reopen();
    std::vector<std::string> lines;
    std::int32_t repaired = first;
    // Unlike RepairBlobBlocks, this gives up the value: the blocks that can be reached go to the
    // free chain and the record pointer becomes 0.
    file->FreeBlobBlocks(Repair(lines, false, 7), repaired);
    EXPECT_EQ(repaired, 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "Recursive intra-block pointer in BLOB file for physical record # 3, error fixed");
    auto chain = FreeChain();
    // Block 1536 is no longer reachable from 512, so it is not among the freed blocks.
    EXPECT_EQ(std::set<std::int32_t>(chain.begin(), chain.end()),
              (std::set<std::int32_t>{512, 1024}));
    EXPECT_EQ(chain.size(), 2u);
    // Two blocks are free and three values are written, so the third must get a block of its own.
    // Had 512 been freed twice, two of the values would share it.
    const std::int32_t a = Put(Pattern(10, 1), 20);
    const std::int32_t b = Put(Pattern(10, 2), 21);
    const std::int32_t c = Put(Pattern(10, 3), 22);
    EXPECT_EQ((std::set<std::int32_t>{a, b, c}).size(), 3u);
    EXPECT_EQ(Get(2048, 8), Pattern(100));
    EXPECT_EQ(Get(a, 20), Pattern(10, 1));
    EXPECT_EQ(Get(b, 21), Pattern(10, 2));
}

TEST_F(BlobFileTest, FirstBlockLengthIsCheckedBeforeAnythingIsAllocated) {
    Create();
    const std::int32_t first = Put(Pattern(1000), 7);
    // The file holds three blocks, 3 * 494 = 1482 bytes, so 1483 is the smallest length that
    // cannot be real.
    for (const std::int32_t length : {-5, 1483, 2'147'483'647}) {
        Reopen();
        PatchI32(Path(), 512 + bbo::kBlobLength, length);
        Reopen();
        EXPECT_EQ(EngineErrorOf([&] { Get(first, 7); }), ec::kBlobBuffersCorrupt) << length;
    }
    // A length the file could hold, on a chain that ends early.
    Reopen();
    // 1482 passes the length check, but the chain now stops after 988 bytes, so the read runs out
    // of blocks and reports a different error.
    PatchI32(Path(), 512 + bbo::kBlobLength, 1482);
    PatchI32(Path(), 1024 + bbo::kNextBlock, 0);
    Reopen();
    EXPECT_EQ(EngineErrorOf([&] { Get(first, 7); }), ec::kEndOfBlob);
}

TEST_F(BlobFileTest, BlockSizeOf18OrLessIsRefusedAtOpen) {
    // 19 is the smallest size that works: 18 bytes of header and one of data.
    Create(19);
    const Bytes value = Pattern(10);
    const std::int32_t first = Put(value, 7);
    Reopen();
    EXPECT_EQ(Chain(first).size(), 10u);  // one byte per block
    EXPECT_EQ(Get(first, 7), value);
    // With 18 or fewer bytes a block has no room for data, and a refused file must not count as
    // open.
    for (const std::uint32_t size : {18u, 1u}) {
        TBlobFile small(&table);
        small.SetFileName(Path().string());
        small.SetBlockSize(size);
        EXPECT_EQ(EngineErrorOf([&] { small.OpenFile(); }), ec::kHeaderCorrupt) << size;
        EXPECT_FALSE(small.GetIsOpen());
    }
}

// A damaged free chain is dropped: new values append instead.
struct FreeChainCase {
    const char* name;
    std::int32_t head;  // planted as the header's first free block (0: keep)
    std::int32_t next;  // planted as a free block's next pointer (0: keep)
    // By default the head of the free chain; the loop case plants its pointer in 2048, the last
    // free block.
    std::int32_t block = 3072;  // the block whose pointer is planted
};

class BlobFreeChainTest : public BlobFileTest,
                          public ::testing::WithParamInterface<FreeChainCase> {};

TEST_P(BlobFreeChainTest, DamagedFreeChainNeverHandsOutAUsedBlock) {
    Create();
    const std::int32_t kept = Put(Pattern(1000), 7);        // 512, 1024, 1536
    const std::int32_t gone = Put(Pattern(1000, 1), 8);     // 2048, 2560, 3072
    TBlobBuffer(*file, nullptr, 1, gone, 8).Remove();       // free: 3072 -> 2560 -> 2048
    Reopen();
    if (GetParam().head != 0) PatchI32(Path(), bho::kFirstFreeBlock, GetParam().head);
    if (GetParam().next != 0) PatchI32(Path(), GetParam().block + bbo::kNextBlock, GetParam().next);
    Reopen();
    std::vector<std::int32_t> firsts;
    // The blocks of the live value count as used from the start, so handing one of them out again
    // shows as shared.
    const auto keptChain = Chain(kept);
    std::set<std::int32_t> used(keptChain.begin(), keptChain.end());
    // Each value needs two blocks, twelve in all, while at most three are free. The loop therefore
    // uses up the free chain and goes on to append.
    for (unsigned i = 0; i < 6; ++i) {
        firsts.push_back(Put(Pattern(700, i + 20), static_cast<std::int32_t>(30 + i)));
        // insert reports false for a block that is already in the set.
        for (std::int32_t offset : Chain(firsts.back()))
            EXPECT_TRUE(used.insert(offset).second) << "block " << offset << " shared";
    }
    EXPECT_EQ(Get(kept, 7), Pattern(1000));
    for (unsigned i = 0; i < firsts.size(); ++i)
        EXPECT_EQ(Get(firsts[i], static_cast<std::int32_t>(30 + i)), Pattern(700, i + 20));
}

// 1024 is aligned and inside the file, so its position alone does not show that it belongs to a
// value. The loop case gives 3072 -> 2560 -> 2048 -> 3072.
INSTANTIATE_TEST_SUITE_P(
    FreeChains, BlobFreeChainTest,
    ::testing::Values(FreeChainCase{"sound", 0, 0}, FreeChainCase{"head_below_header", 300, 0},
                      FreeChainCase{"head_misaligned", 1000, 0},
                      FreeChainCase{"head_past_end", 1 << 20, 0},
                      FreeChainCase{"head_in_use", 1024, 0},
                      FreeChainCase{"next_to_itself", 0, 3072},
                      FreeChainCase{"next_into_value", 0, 1024},
                      FreeChainCase{"loop", 0, 3072, 2048}),
    [](const auto& c) { return std::string(c.param.name); });

// The chain of x is made to run 512 -> 1024 -> 2048, into a block that carries signature 8. The
// rewrite gives 7 as the old signature, so it may reuse 512 and 1024 but must leave the blocks of
// y alone.
TEST_F(BlobFileTest, RewriteReusesOnlyBlocksOfItsOwnValue) {
    Create();
    const std::int32_t x = Put(Pattern(1000), 7);   // 512, 1024, 1536
    const std::int32_t y = Put(Pattern(900, 1), 8);  // 2048, 2560
    Reopen();
    PatchI32(Path(), 1024 + bbo::kNextBlock, y);  // x's chain runs into y's
    Reopen();
    const Bytes longer = Pattern(1900, 2);
    EXPECT_EQ(Put(longer, 9, x, 7), x);
    EXPECT_EQ(Get(y, 8), Pattern(900, 1));
    EXPECT_EQ(Get(x, 9), longer);
    const auto chain = Chain(x);
    // 1900 bytes need four blocks: the two of x and two more.
    EXPECT_EQ(chain.size(), 4u);
    EXPECT_EQ(std::count(chain.begin(), chain.end(), y), 0);
}

TEST_F(BlobFileTest, RewriteThatCannotFitLeavesTheOldValueWhole) {
    Create();
    const Bytes value = Pattern(1000);
    const std::int32_t first = Put(value, 7);
    // Pretend the file is two blocks short of its limit.
    file->SetFileSize(static_cast<std::int32_t>(kMaxBlobFileSize - 1024));
    // The new value needs six blocks and the old one has three, but there is room for two. The
    // lack of space has to be found before a block is overwritten, or the old value would be lost.
    EXPECT_EQ(EngineErrorOf([&] { Put(Pattern(6 * 494), 8, first, 7); }), ec::kTableFull);
    EXPECT_EQ(Get(first, 7), value);
    EXPECT_EQ(file->GetFileSize(), kMaxBlobFileSize - 1024);
    EXPECT_EQ(Put(Pattern(5 * 494), 8, first, 7), first);  // two new blocks still fit
}

TEST_F(BlobFileTest, RepairReportsShortBlocksAndSizeMismatch) {
    Create();
    const std::int32_t first = Put(Pattern(1000), 7);
    Reopen();
    // A block in the middle of a chain has to be full, so 400 instead of 494 is damage even though
    // it fits in the block.
    PatchU16(Path(), 1024 + bbo::kDataLength, 400);
    Reopen();
    std::vector<std::string> lines;
    std::int32_t repaired = first;
    file->RepairBlobBlocks(Repair(lines, false, 7), repaired);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Invalid block size in BLOB file for physical record # 3, error fixed",
                         "BLOB size mismatch in BLOB file for physical record # 3, error fixed"}));
    EXPECT_EQ(Chain(first), (std::vector<std::int32_t>{512, 1024}));
    // The chain ends after the short block: 494 + 400 = 894 bytes, which is why the stored length
    // of 1000 is reported as well.
    EXPECT_EQ(Get(first, 7).size(), 894u);
}

TEST_F(BlobFileTest, RepairOfAForeignFirstBlockClearsTheRecordPointer) {
    Create();
    const std::int32_t first = Put(Pattern(10), 7);
    std::vector<std::string> lines;
    std::int32_t pointer = first;
    // The block carries signature 7, so with 99 it counts as belonging to another value. Verifying
    // reports this and leaves the pointer alone.
    file->RepairBlobBlocks(Repair(lines, true, 99), pointer);
    EXPECT_EQ(pointer, first);
    file->RepairBlobBlocks(Repair(lines, false, 99), pointer);
    EXPECT_EQ(pointer, 0);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Invalid BLOB offset in BLOB file for physical record # 3, error not fixed",
                         "Invalid BLOB offset in BLOB file for physical record # 3, error fixed"}));
    // Repairing cleared the record pointer but did not free the block, so the old offset can still
    // be used.
    std::int32_t outside = first;
    TBlobChainCheck check;
    check.signature = 99;
    // Without a log the mismatch is raised as an error; ignoreSignature then lets the same block
    // be freed.
    EXPECT_EQ(EngineErrorOf([&] { file->FreeBlobBlocks(check, outside); }),
              ec::kBlobBuffersCorrupt);
    check.ignoreSignature = true;
    file->FreeBlobBlocks(check, outside);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(FreeChain(), (std::vector<std::int32_t>{512}));
}

TEST_F(BlobFileTest, HeaderCheckAndRepair) {
    Create();
    Put(Pattern(1000), 7);
    // Leaves three free blocks in a file of 2048 bytes, so the free pointer and the file size can
    // be damaged separately.
    TBlobBuffer(*file, nullptr, 1, 512, 7).Remove();
    file->CheckHeader();
    // Plants one header value, reopens the file to run the check and puts the saved bytes back, so
    // each case starts from the same header.
    const auto checkWith = [&](std::size_t offset, std::int32_t value) {
        Reopen();
        const Bytes saved = FileBytes(Path());
        PatchI32(Path(), static_cast<std::int64_t>(offset), value);
        Reopen();
        const std::uint16_t code = EngineErrorOf([&] { file->CheckHeader(); });
        PatchI32(Path(), static_cast<std::int64_t>(offset), le::GetI32(saved.data(), offset));
        return code;
    };
    EXPECT_EQ(checkWith(bho::kVersion, 3), ec::kWrongVersion);
    EXPECT_EQ(checkWith(bho::kFirstFreeBlock, 300), ec::kHeaderCorrupt);
    // 1537 is off the block boundary, and 2048 below is the end of the file.
    EXPECT_EQ(checkWith(bho::kFirstFreeBlock, 1536 + 1), ec::kHeaderCorrupt);
    EXPECT_EQ(checkWith(bho::kFirstFreeBlock, 2048), ec::kHeaderCorrupt);
    EXPECT_EQ(checkWith(bho::kFileSize, 2047), ec::kHeaderCorrupt);
    EXPECT_EQ(checkWith(bho::kFileSize, 100), ec::kHeaderCorrupt);
    EXPECT_EQ(checkWith(bho::kFileSize, 512), ec::kHeaderCorrupt);  // free block but no blocks
    // The correct value raises nothing, which shows that the helper itself does no damage.
    EXPECT_EQ(checkWith(bho::kFileSize, 2048), 0);

    Reopen();
    {
        std::ofstream out(Path(), std::ios::binary | std::ios::app);
        // Seven extra bytes leave the file with an incomplete block at its end.
        out << "partial";
    }
    Reopen();
    std::vector<std::string> lines;
    const std::int32_t freeBefore = file->GetHeader().GetFirstFreeBlock();
    const std::size_t sizeBefore = FileBytes(Path()).size();
    // Verifying alone must leave both the free pointer and the file as they are.
    file->RepairHeader([&](const std::string& line) { lines.push_back(line); }, true);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "BLOB blocks not aligned on even block size boundaries, error not fixed"}));
    EXPECT_EQ(file->GetHeader().GetFirstFreeBlock(), freeBefore);
    EXPECT_EQ(FileBytes(Path()).size(), sizeBefore);
    lines.clear();
    file->RepairHeader([&](const std::string& line) { lines.push_back(line); }, false);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "BLOB blocks not aligned on even block size boundaries, error fixed"}));
    file->CheckHeader();
    EXPECT_EQ(file->GetFileSize(), 2048);
    // The repair drops the whole free chain instead of mending it.
    EXPECT_EQ(file->GetHeader().GetFirstFreeBlock(), 0);
    Save();
    EXPECT_EQ(FileBytes(Path()).size(), 2048u);
}

TEST_F(BlobFileTest, ReadsNeverAppendAndClearHeaderEmptiesTheFile) {
    Create();
    Put(Pattern(10), 7);
    TBlock* block = nullptr;
    // 1024 is the end of the file, where an append would go; 0 below is the offset of the header
    // and not of a block.
    EXPECT_EQ(EngineErrorOf([&] { file->GetBlock(nullptr, 1024, block, 1, false); }),
              ec::kBlobBuffersCorrupt);
    EXPECT_EQ(EngineErrorOf([&] { file->GetBlock(nullptr, 0, block, 1, false); }),
              ec::kBlobBuffersCorrupt);
    EXPECT_EQ(file->GetFileSize(), 1024);
    file->ClearHeader();
    Save();
    // The block is gone from the disk as well, after the Save.
    EXPECT_EQ(FileBytes(Path()).size(), 512u);
    EXPECT_EQ(file->GetFileSize(), 512);
}

TEST_F(BlobFileTest, TransactionKeepsEveryChangedBlockInMemory) {
    Create();
    // Set after Create, which has not yet written the header, so the file is still empty on disk
    // when it is checked below.
    table.transaction = true;
    const Bytes value = Pattern(200 * 1024);
    const std::int32_t first = Put(value, 3);
    EXPECT_EQ(FileBytes(Path()).size(), 0u);  // nothing written, not even the header
    // The value needs 415 blocks, and none may be written out before the transaction ends, so the
    // cache has to hold them.
    EXPECT_GT(file->GetCachedBlockCount(), 255u);
    table.transaction = false;
    Reopen();
    EXPECT_EQ(Get(first, 3), value);
}

// In a transaction the cache is nearly all changed blocks: a read-ahead
// window must not evict the block it was read for while it places the rest.
TEST_F(BlobFileTest, ReadAheadInAFullTransactionCacheKeepsTheWantedBlock) {
    Create();
    const Bytes stored = Pattern(100 * 1024, 5);
    const std::int32_t first = Put(stored, 3);
    Reopen();
    table.transaction = true;
    // Leaves two places in the cache that are not taken by changed blocks, so reading the stored
    // value has to reuse them again and again.
    const std::uint32_t changed = file->GetCacheCapacity() - 2;
    // A whole number of full blocks, so the value changes exactly that many.
    Put(Pattern(static_cast<std::size_t>(changed) * file->GetBlockBufferSize(), 9), 4);
    ASSERT_EQ(file->GetCachedBlockCount(), changed);
    EXPECT_EQ(Get(first, 3), stored);
    table.transaction = false;
}

TEST_F(BlobFileTest, BlockDataOperationsRefuseCountsPastTheBlock) {
    Create();
    TBlock block(file.get());
    // One byte more than a block holds. The ranges 0 + 495, 490 + 5 and 1 + 494 all end at 495, so
    // offset and count have to be checked together.
    Bytes data(495, 1);
    EXPECT_EQ(EngineErrorOf([&] { block.PutBlockData(0, 495, data.data()); }),
              ec::kInvalidBlobLength);
    EXPECT_EQ(EngineErrorOf([&] { block.PutBlockData(490, 5, data.data()); }),
              ec::kInvalidBlobLength);
    EXPECT_EQ(EngineErrorOf([&] { block.GetBlockData(1, 494, data.data()); }),
              ec::kInvalidBlobLength);
    EXPECT_EQ(EngineErrorOf([&] { block.TruncateBlockData(495); }), ec::kInvalidBlobLength);
    block.PutBlockData(10, 5, data.data());
    // The length reaches to the end of the written range, 10 + 5, and not just to the number of
    // bytes put in.
    EXPECT_EQ(block.GetBlockLength(), 15);
}

}  // namespace
