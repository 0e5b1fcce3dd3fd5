// TBlobFile: creating and opening, the header, its check and repair.
#include "engine/storage/blob_file.h"

#include "engine/storage/engine_error.h"
#include "engine/storage/update_stamp.h"
#include "engine/storage/scramble.h"

#include <algorithm>

namespace veldor::engine {

namespace {

constexpr std::size_t kInitialBufferSize = 65535;
constexpr std::uint32_t kCacheBytes = 131070;
constexpr std::uint32_t kMaxCacheBlocks = 32767;
constexpr std::uint32_t kReadBytes = 65535;
// A chain repair holds the first, the current and the next block at once.
constexpr std::uint32_t kMinCacheBlocks = 4;

}  // namespace

TBlobFile::TBlobFile(TDataFileOwner* owner)
    : owner_(owner),
      readBuffer_(kInitialBufferSize),
      writeBuffer_(kInitialBufferSize),
      stack_(this) {}

TBlobFile::~TBlobFile() {
    // Blocks refer back to this file; drop them before the members go.
    sorted_.clear();
    stack_.FreeAllBlocks();
}

void TBlobFile::Raise(std::uint16_t code) const {
    RaiseError(code, owner_->GetTableName());
}

void TBlobFile::SetBlockSize(std::uint32_t size) {
    blockSize_ = size == 0 ? kDefaultBlobBlockSize : size;
}

// Integer division gives 255 blocks of 512 bytes. Blocks of 65535 bytes would give 2, which the
// lower bound raises to 4.
std::uint32_t TBlobFile::NormalCacheCapacity() const {
    return std::max<std::uint32_t>(kMinCacheBlocks, std::min(kCacheBytes / blockSize_, kMaxCacheBlocks));
}

// Needs the final block size, since the capacity and the blocks per read derive from it: 512-byte
// blocks are read at most 127 at a time.
void TBlobFile::ResetCache() {
    FreeBlockBuffers();
    stack_.FreeAllBlocks();  // spares may be sized for another block size
    capacity_ = NormalCacheCapacity();
    blocksPerRead_ = std::max<std::uint32_t>(1, kReadBytes / blockSize_);
    statistics_ = {};
    extendedInProcess_ = false;
}

// The new header is set up in memory and marked changed, for WriteHeader to put on disk.
void TBlobFile::CreateFile() {
    if (blockSize_ <= kBlockHeaderSize) Raise(ec::kHeaderCorrupt);
    header_.Clear();
    header_.SetVersion(kBlobFileVersion);
    header_.SetFirstFreeBlock(0);
    header_.SetFileSize(kBlobHeaderSize);
    header_.SetHeaderChanged(true);
    TFileHandler::CreateFile();
    ResetCache();
}

void TBlobFile::OpenFile() {
    if (GetIsOpen()) return;
    // A damaged data header could give blocks that hold no data at all.
    if (blockSize_ <= kBlockHeaderSize) Raise(ec::kHeaderCorrupt);
    TFileHandler::OpenFile();
    // A failed header read must not leave the file open, or the next call would return early as if
    // it were ready.
    try {
        ReadHeader();
        ResetCache();
    } catch (...) {
        TFileHandler::CloseFile();
        throw;
    }
}

// Changed blocks are dropped, not written, so FlushBlockBuffers and WriteHeader have to run first
// if changes are to be kept.
void TBlobFile::CloseFile() {
    FreeBlockBuffers();
    stack_.FreeAllBlocks();
    TFileHandler::CloseFile();
}

void TBlobFile::ReadHeaderImage(TBlobHeader& header) {
    {
        TFileHandlerLock lock(*this);
        // A repair mends a header cut short: what is missing reads as zeros.
        const std::int32_t read =
            ReadAt(0, header.Bytes(), kBlobHeaderSize, openingForRepair_, ec::kReadError);
        std::fill(header.Bytes() + std::max(read, 0), header.Bytes() + kBlobHeaderSize,
                  std::uint8_t{0});
    }
    if (encrypted_) DecryptBuffer(header.Bytes(), kBlobHeaderSize, GetScrambleSettings().data);
    header.SetHeaderChanged(false);
}

void TBlobFile::ReadHeader() {
    ReadHeaderImage(header_);
}

// Advances the update stamp with each write, which is how CheckForChanges in another process sees
// that its header is stale. Without force, an unchanged header is skipped.
void TBlobFile::WriteHeader(bool force) {
    if (!force && !header_.GetHeaderChanged()) return;
    header_.SetUpdateStamp(NextUpdateStamp(header_.GetUpdateStamp()));
    // Encryption works on a copy, so header_ stays readable in memory.
    TBlobHeader image = header_;
    if (encrypted_) EncryptBuffer(image.Bytes(), kBlobHeaderSize, GetScrambleSettings().data);
    {
        TFileHandlerLock lock(*this);
        SeekTo(0, ec::kWriteError);
        Write(image.Bytes(), kBlobHeaderSize);
    }
    header_.SetHeaderChanged(false);
}

void TBlobFile::UpdateHeaderStamp() {
    header_.SetUpdateStamp(NextUpdateStamp(header_.GetUpdateStamp()));
    owner_->MarkTableChanged();
}

void TBlobFile::ClearHeader() {
    FreeBlockBuffers();
    {
        TFileHandlerLock lock(*this);
        // A write of zero bytes cuts the file at the current position, here just behind the
        // header.
        SeekTo(kBlobHeaderSize, ec::kWriteError);
        Write(nullptr, 0);
    }
    header_.SetVersion(kBlobFileVersion);
    header_.SetFirstFreeBlock(0);
    header_.SetFileSize(kBlobHeaderSize);
    header_.SetHeaderChanged(true);
    extendedInProcess_ = false;
}

// Compares only the update stamp. On a difference the fresh header replaces the one in memory,
// unsaved header changes included, but cached blocks are not dropped here.
bool TBlobFile::CheckForChanges() {
    TBlobHeader fresh;
    ReadHeaderImage(fresh);
    if (fresh.GetUpdateStamp() == header_.GetUpdateStamp()) return false;
    header_ = fresh;
    return true;
}

// With 512-byte blocks and a file size of 1536, offsets 512 and 1024 are valid; 1536 lies past the
// last block and 0 is the header.
bool TBlobFile::IsValidBlockOffset(std::int64_t offset) const {
    return offset >= kBlobHeaderSize && offset <= std::int64_t{GetFileSize()} - blockSize_ &&
           (offset - kBlobHeaderSize) % blockSize_ == 0;
}

std::int64_t TBlobFile::GetMaxBlobLength() const {
    const std::int64_t blocks =
        std::max<std::int64_t>(0, std::int64_t{GetFileSize()} - kBlobHeaderSize) / blockSize_;
    return blocks * GetBlockBufferSize();
}

std::int64_t TBlobFile::BlocksForLength(std::int64_t length) const {
    const std::int64_t perBlock = GetBlockBufferSize();
    // Rounds up: with 494 data bytes per block, 494 bytes need 1 block, 495 need 2 and 0 need
    // none.
    return (length + perBlock - 1) / perBlock;
}

// The counterpart of SetNextFreeBlockPtr: an empty chain reads as the file size, the offset where
// AppendBlock puts the next block.
std::int32_t TBlobFile::GetNextFreeBlockPtr() const {
    const std::int32_t first = header_.GetFirstFreeBlock();
    return first != 0 ? first : header_.GetFileSize();
}

void TBlobFile::SetNextFreeBlockPtr(std::int32_t offset) {
    // An empty chain is stored as 0: the file size names no block.
    header_.SetFirstFreeBlock(offset == header_.GetFileSize() ? 0 : offset);
    header_.SetHeaderChanged(true);
}

void TBlobFile::SetFileSize(std::int32_t size) {
    header_.SetFileSize(size);
    header_.SetHeaderChanged(true);
}

void TBlobFile::CheckHeader() {
    if (header_.GetVersion() != kBlobFileVersion) Raise(ec::kWrongVersion);
    const std::int64_t size = header_.GetFileSize();
    // The size is checked before the free pointer, because IsValidBlockOffset measures against it.
    if (size < kBlobHeaderSize || (size - kBlobHeaderSize) % blockSize_ != 0)
        Raise(ec::kHeaderCorrupt);
    const std::int32_t free = header_.GetFirstFreeBlock();
    if (size == kBlobHeaderSize ? free != 0 : free != 0 && !IsValidBlockOffset(free))
        Raise(ec::kHeaderCorrupt);
}

void TBlobFile::RepairHeader(const RepairLog& log, bool verifyOnly) {
    std::int64_t size = std::max<std::int64_t>(GetSize(), kBlobHeaderSize);
    // With 512-byte blocks, a real size of 1300 leaves 276 bytes over and is cut to 1024.
    const std::int64_t partial = (size - kBlobHeaderSize) % blockSize_;
    if (partial != 0 && log)
        log(std::string("BLOB blocks not aligned on even block size boundaries") +
            (verifyOnly ? ", error not fixed" : ", error fixed"));
    // Verifying changes nothing; the free chain is rebuilt by the table repair.
    if (verifyOnly) return;
    // The cache is dropped without flushing, so no block beyond the new end can be written back
    // later.
    FreeBlockBuffers();
    if (partial != 0) {
        size -= partial;
        TFileHandlerLock lock(*this);
        SeekTo(size, ec::kWriteError);
        Write(nullptr, 0);
    }
    // Keeps the size within the limit and on a block boundary: 1024-byte blocks give 1999999488,
    // since 2000000000 would leave 512 bytes over.
    if (size > kMaxBlobFileSize) size = kMaxBlobFileSize - (kMaxBlobFileSize - kBlobHeaderSize) % blockSize_;
    header_.SetVersion(kBlobFileVersion);
    header_.SetFirstFreeBlock(0);
    header_.SetFileSize(static_cast<std::int32_t>(size));
    header_.SetHeaderChanged(true);
}

// Releases before fetching, so one hold never keeps two blocks, and a false result leaves it
// empty.
bool TBlockHold::Get(TRecordCursor* cursor, std::int32_t offset, std::uint32_t readAheadCount,
                     bool readAhead) {
    Release();
    return file_.GetBlock(cursor, offset, block_, readAheadCount, readAhead);
}

void TBlockHold::Fetch(TRecordCursor* cursor, std::int32_t offset,
                       std::uint32_t readAheadCount) {
    if (!Get(cursor, offset, readAheadCount, true))
        RaiseError(ec::kRecordChanged, file_.GetTableName());
}

bool TBlockHold::GetFree(TRecordCursor* cursor) {
    Release();
    return file_.GetNextFreeBlock(cursor, block_);
}

void TBlockHold::Release() {
    if (block_ != nullptr) file_.PutBlock(block_);
    block_ = nullptr;
}

// The use count moves along unchanged: the block is neither put back nor counted again, so it
// stays in use throughout.
void TBlockHold::MoveTo(TBlockHold& other) {
    other.Release();
    other.block_ = block_;
    block_ = nullptr;
}

}  // namespace veldor::engine
