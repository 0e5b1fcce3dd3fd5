// A table's BLOB file: a 512-byte header, then blocks of B bytes holding the
// BLOB values as chains, with a cache of blocks. The owning table sets the
// block size and the encryption from its data header before it creates or
// opens the file.
//
// A chain pointer p is valid when 512 <= p <= file size - B and p - 512 is a
// whole number of blocks. Every pointer read from the file is checked against
// that rule before it is followed, and every walk along a chain remembers the
// blocks it has passed, so damaged chains end in an engine error or a repair
// line, never in a loop or in a block shared by two values. Reads never
// extend the file; only GetNextFreeBlock appends.
#pragma once

#include "engine/storage/blob_header.h"
#include "engine/storage/block.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_file_owner.h"
#include "engine/storage/file_handler.h"
#include "engine/storage/mru_list.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace veldor::engine {

constexpr std::uint32_t kDefaultBlobBlockSize = 512;
constexpr std::int64_t kMaxBlobFileSize = 2'000'000'000;

struct TBlobFileStatistics {
    std::int32_t cacheHits = 0;
    std::int32_t cacheMisses = 0;
    std::int32_t blockReads = 0;
    std::int32_t blockWrites = 0;
};

// Who is walking a chain and how: a cursor's normal work (no log), or a
// table repair that reports each finding through `log` and fixes it unless
// `verifyOnly`.
struct TBlobChainCheck {
    TRecordCursor* cursor = nullptr;
    const RepairLog* log = nullptr;
    bool verifyOnly = false;
    bool ignoreSignature = false;
    std::int32_t recordNumber = 0;
    std::int32_t signature = 0;
};

class TBlobFile : public TFileHandler {
public:
    explicit TBlobFile(TDataFileOwner* owner);
    ~TBlobFile() override;

    // The data header's block size (0 means 512) and encryption flag.
    void SetBlockSize(std::uint32_t size);
    std::uint32_t GetBlockSize() const { return blockSize_; }
    void SetEncrypted(bool encrypted) { encrypted_ = encrypted; }
    bool GetEncrypted() const { return encrypted_; }

    // Set while a table is opened for repair: a short header is read, not refused.
    void SetOpeningForRepair(bool value) { openingForRepair_ = value; }
    void CreateFile() override;
    // Refuses a block size of 18 bytes or less (8961): such a block holds no data.
    void OpenFile() override;
    void CloseFile() override;

    void ReadHeader();
    void WriteHeader(bool force);
    void UpdateHeaderStamp();
    void ClearHeader();
    bool CheckForChanges();
    const TBlobHeader& GetHeader() const { return header_; }

    // A block of the file; false (no block) when the cursor found the table
    // changed by another process. Raises 8963 for an invalid offset.
    bool GetBlock(TRecordCursor* cursor, std::int32_t offset, TBlock*& block,
                  std::uint32_t readAheadCount, bool readAhead);
    void PutBlock(TBlock* block);
    // The first block of the free chain (a damaged chain is dropped) or a
    // new block at the end of the file, initialised.
    bool GetNextFreeBlock(TRecordCursor* cursor, TBlock*& block);
    // Puts a block in front of the free chain; its contents are cleared.
    void SetNextFreeBlock(TBlock* block);

    bool FlushBlockBuffers();
    void FreeBlockBuffers();
    void AdjustBlockBuffers();

    // Byte-range locks (lock_bytes.h). WriteLock and ReadLock retry for
    // about 25 seconds, ReadLock on a new random byte each time; it returns
    // the byte it holds in `byte`. False when refused.
    bool WriteLock();
    bool WriteUnLock();
    bool ReadLock(std::uint16_t& byte);
    bool ReadUnLock(std::uint16_t byte);

    // Raises 12035 or 8961 for the first failed check.
    void CheckHeader();
    // Cuts a partial block at the end, empties the free chain and takes the
    // real file size; verify-only reports the partial block and changes nothing.
    void RepairHeader(const RepairLog& log, bool verifyOnly);
    // Frees the chain of a record's value (signature checked first).
    void FreeBlobBlocks(const TBlobChainCheck& check, std::int32_t& firstBlock);
    // Frees the chain from `fromBlock` (included) to its end.
    void FreeNextBlocks(const TBlobChainCheck& check, std::int32_t fromBlock);
    // Checks (and, unless verify-only, fixes) one record's chain.
    void RepairBlobBlocks(const TBlobChainCheck& check, std::int32_t& firstBlock);

    // The chain pointer rule above.
    bool IsValidBlockOffset(std::int64_t offset) const;
    // The longest value the file could hold.
    std::int64_t GetMaxBlobLength() const;
    // Blocks of data needed for a value of `length` bytes.
    std::int64_t BlocksForLength(std::int64_t length) const;

    std::int32_t GetNextFreeBlockPtr() const;
    void SetNextFreeBlockPtr(std::int32_t offset);
    std::int32_t GetFileSize() const { return header_.GetFileSize(); }
    void SetFileSize(std::int32_t size);
    std::uint32_t GetBlockBufferSize() const { return blockSize_ - kBlockHeaderSize; }
    std::int32_t GetLastUpdateStamp() const { return header_.GetUpdateStamp(); }
    std::string GetTableName() const { return owner_->GetTableName(); }
    const TBlobFileStatistics& GetStatistics() const { return statistics_; }
    std::size_t GetCachedBlockCount() const { return sorted_.size(); }
    std::uint32_t GetCacheCapacity() const { return capacity_; }
    std::uint32_t GetBlocksPerRead() const { return blocksPerRead_; }

private:
    [[noreturn]] void Raise(std::uint16_t code) const;
    void ResetCache();
    std::uint32_t NormalCacheCapacity() const;
    void ReadHeaderImage(TBlobHeader& header);

    TBlock* FindCached(std::int32_t offset);
    std::size_t SortedPosition(std::int32_t offset) const;
    TBlock* TakeBuffer(std::int32_t offset);
    TBlock* Evict(TBlock* victim, std::int32_t offset);
    TBlock* AppendBlock();
    void ReadBlockBuffers(std::int32_t offset, std::uint32_t count);
    TBlock* PlaceBlockRead(std::int32_t offset, const std::uint8_t* image);
    void WriteRun(std::size_t first, std::size_t last);
    bool TakeFreeBlock(TRecordCursor* cursor, TBlock*& block);

    TDataFileOwner* owner_;
    std::uint32_t blockSize_ = kDefaultBlobBlockSize;
    bool encrypted_ = false;
    bool extendedInProcess_ = false;
    bool openingForRepair_ = false;
    std::vector<std::uint8_t> readBuffer_;
    std::int64_t readWindowOffset_ = 0;
    std::int64_t readWindowLength_ = 0;
    std::vector<std::uint8_t> writeBuffer_;
    TBlobHeader header_;
    TMruList<TBlock> mru_;
    std::deque<std::unique_ptr<TBlock>> sorted_;
    std::vector<TBlock*> flushList_;
    TBlockStack stack_;
    std::uint32_t capacity_ = 1;
    std::uint32_t blocksPerRead_ = 1;
    TBlobFileStatistics statistics_;
};

// Holds one block for its lifetime, giving it back on every path.
class TBlockHold {
public:
    explicit TBlockHold(TBlobFile& file) : file_(file) {}
    ~TBlockHold() { Release(); }
    TBlockHold(const TBlockHold&) = delete;
    TBlockHold& operator=(const TBlockHold&) = delete;

    // Fetches a block (giving back the one held); false when the table changed.
    bool Get(TRecordCursor* cursor, std::int32_t offset, std::uint32_t readAheadCount = 1,
             bool readAhead = false);
    // As Get, but a change by another process raises 8708: chains are
    // changed and repaired under the table's write lock, so a change there
    // means the caller's view is stale.
    void Fetch(TRecordCursor* cursor, std::int32_t offset, std::uint32_t readAheadCount = 1);
    // Takes a free block (giving back the one held); false when the table changed.
    bool GetFree(TRecordCursor* cursor);
    void Release();
    // Hands the block over to another hold.
    void MoveTo(TBlockHold& other);

    TBlock* operator->() const { return block_; }
    TBlock* Get() const { return block_; }
    explicit operator bool() const { return block_ != nullptr; }

private:
    TBlobFile& file_;
    TBlock* block_ = nullptr;
};

}  // namespace veldor::engine
