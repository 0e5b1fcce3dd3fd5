// One cached block of a BLOB file: its offset, its 18-byte header fields and
// its data, and its place in the file's most-recently-used list. Readers and
// writers hold blocks through use counts; a modified block reaches the disk
// only when the file flushes.
//
// Block image (B bytes): previous block, next block, data length, signature,
// BLOB length (first block only), then B - 18 data bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace veldor::engine {

class TBlobFile;

constexpr std::uint32_t kBlockHeaderSize = 18;

// Byte offsets inside a block image.
namespace bbo {
constexpr std::size_t kPrevBlock = 0;
constexpr std::size_t kNextBlock = 4;
constexpr std::size_t kDataLength = 8;
constexpr std::size_t kSignature = 10;
constexpr std::size_t kBlobLength = 14;
constexpr std::size_t kData = kBlockHeaderSize;
}  // namespace bbo

class TBlock {
public:
    explicit TBlock(TBlobFile* owner);

    // Zeroes every header field and the data; the block is then unmodified.
    void Initialize();
    // Takes a file image of B bytes (scrambled for encrypted tables).
    void Read(const std::uint8_t* image);
    // Writes the file image into `image` (B bytes); the block is then unmodified.
    void Write(std::uint8_t* image);
    void Copy(const TBlock& other);

    std::uint16_t GetBlockLength() const { return dataLength_; }
    void SetBlockLength(std::uint16_t length);
    std::int32_t GetBlobLength() const { return blobLength_; }
    void SetBlobLength(std::int32_t length);
    std::int32_t GetBlobSignature() const { return signature_; }
    void SetBlobSignature(std::int32_t signature);
    std::int32_t GetPrevBlockOffset() const { return prevBlock_; }
    void SetPrevBlockOffset(std::int32_t offset);
    std::int32_t GetNextBlockOffset() const { return nextBlock_; }
    void SetNextBlockOffset(std::int32_t offset);
    std::int32_t GetBlockOffset() const { return offset_; }
    void SetBlockOffset(std::int32_t offset) { offset_ = offset; }

    // The data operations raise 10029 when offset + count passes B - 18.
    std::uint32_t GetBlockData(std::uint32_t offset, std::uint32_t count,
                               std::uint8_t* destination) const;
    // Copies the bytes in and sets the data length to offset + count.
    void PutBlockData(std::uint32_t offset, std::uint32_t count, const std::uint8_t* source);
    // Sets the data length and zeroes the data after it.
    void TruncateBlockData(std::uint32_t length);
    std::uint32_t GetDataCapacity() const { return static_cast<std::uint32_t>(data_.size()); }

    bool GetModified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }
    std::uint16_t GetUseCount() const { return useCount_; }
    void IncUseCount() { ++useCount_; }
    void DecUseCount();
    void ClearUseCount() { useCount_ = 0; }

    // Links of the owner's most-recently-used list.
    TBlock* previous = nullptr;
    TBlock* next = nullptr;

private:
    void CheckRange(std::uint32_t offset, std::uint32_t count) const;
    void SizeForOwner();

    TBlobFile* owner_;
    bool modified_ = false;
    std::uint16_t useCount_ = 0;
    std::int32_t offset_ = 0;
    std::uint8_t header_[kBlockHeaderSize] = {};
    std::vector<std::uint8_t> data_;
    std::uint16_t dataLength_ = 0;
    std::int32_t signature_ = 0;
    std::int32_t blobLength_ = 0;
    std::int32_t prevBlock_ = 0;
    std::int32_t nextBlock_ = 0;
};

// Spare blocks, recycled instead of freed. Blocks move between the stack and
// the file's cache as owned pointers.
class TBlockStack {
public:
    explicit TBlockStack(TBlobFile* owner) : owner_(owner) {}

    // The last spare (initialised, use count 0) or a new block.
    std::unique_ptr<TBlock> GetNewBlockInstance();
    void ReturnBlockInstance(std::unique_ptr<TBlock>& block);
    void FreeAllBlocks() { spares_.clear(); }
    std::size_t GetCount() const { return spares_.size(); }

private:
    TBlobFile* owner_;
    std::vector<std::unique_ptr<TBlock>> spares_;
};

}  // namespace veldor::engine
