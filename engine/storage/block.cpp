/*
 * Converts one block between its file image and plain fields, and checks each data access against
 * the owning file's buffer size. Read unscrambles into the block's own buffers and Write scrambles
 * only the outgoing image, so a cached block stays readable. The setters and data changes here
 * mark the block modified; Read, Write and Initialize clear the mark. The stack at the end
 * recycles blocks, resetting them when they are handed out, not when they come back.
 */
#include "engine/storage/block.h"

#include "engine/storage/blob_file.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/little_endian.h"
#include "engine/storage/scramble.h"

#include <algorithm>
#include <cstring>

namespace veldor::engine {

TBlock::TBlock(TBlobFile* owner) : owner_(owner) {
    SizeForOwner();
}

// Runs again on each Initialize and Read, so a recycled block takes the size its owner reports at
// that moment.
void TBlock::SizeForOwner() {
    data_.resize(owner_->GetBlockBufferSize());
}

// Leaves the offset, use count and list links as they were; whoever reuses the block must set
// those.
void TBlock::Initialize() {
    SizeForOwner();
    std::fill(data_.begin(), data_.end(), 0);
    dataLength_ = 0;
    signature_ = blobLength_ = prevBlock_ = nextBlock_ = 0;
    modified_ = false;
}

void TBlock::Read(const std::uint8_t* image) {
    SizeForOwner();
    std::memcpy(header_, image, kBlockHeaderSize);
    std::memcpy(data_.data(), image + bbo::kData, data_.size());
    if (owner_->GetEncrypted()) {
        // Header and data each start the sequence afresh.
        DecryptBuffer(header_, kBlockHeaderSize, GetScrambleSettings().data);
        DecryptBuffer(data_.data(), static_cast<std::uint32_t>(data_.size()),
                      GetScrambleSettings().data);
    }
    // The fields can be decoded only now, after any unscrambling of the header bytes.
    prevBlock_ = le::GetI32(header_, bbo::kPrevBlock);
    nextBlock_ = le::GetI32(header_, bbo::kNextBlock);
    dataLength_ = le::GetU16(header_, bbo::kDataLength);
    signature_ = le::GetI32(header_, bbo::kSignature);
    blobLength_ = le::GetI32(header_, bbo::kBlobLength);
    modified_ = false;
}

void TBlock::Write(std::uint8_t* image) {
    le::PutI32(header_, bbo::kPrevBlock, prevBlock_);
    le::PutI32(header_, bbo::kNextBlock, nextBlock_);
    le::PutU16(header_, bbo::kDataLength, dataLength_);
    le::PutI32(header_, bbo::kSignature, signature_);
    le::PutI32(header_, bbo::kBlobLength, blobLength_);
    std::memcpy(image, header_, kBlockHeaderSize);
    std::memcpy(image + bbo::kData, data_.data(), data_.size());
    if (owner_->GetEncrypted()) {
        // The split at byte 18 must match the one in Read, because the sequence restarts there;
        // one call over the whole image would make the data unreadable.
        EncryptBuffer(image, kBlockHeaderSize, GetScrambleSettings().data);
        EncryptBuffer(image + bbo::kData, static_cast<std::uint32_t>(data_.size()),
                      GetScrambleSettings().data);
    }
    modified_ = false;
}

// Takes the other block's offset too, but keeps its own owner, use count and list links. The raw
// header bytes need no copying, since Write rebuilds them from the fields.
void TBlock::Copy(const TBlock& other) {
    data_ = other.data_;
    dataLength_ = other.dataLength_;
    signature_ = other.signature_;
    blobLength_ = other.blobLength_;
    prevBlock_ = other.prevBlock_;
    nextBlock_ = other.nextBlock_;
    offset_ = other.offset_;
    modified_ = true;
}

void TBlock::SetBlockLength(std::uint16_t length) {
    CheckRange(0, length);
    dataLength_ = length;
    modified_ = true;
}

void TBlock::SetBlobLength(std::int32_t length) {
    blobLength_ = length;
    modified_ = true;
}

void TBlock::SetBlobSignature(std::int32_t signature) {
    signature_ = signature;
    modified_ = true;
}

void TBlock::SetPrevBlockOffset(std::int32_t offset) {
    prevBlock_ = offset;
    modified_ = true;
}

void TBlock::SetNextBlockOffset(std::int32_t offset) {
    nextBlock_ = offset;
    modified_ = true;
}

void TBlock::CheckRange(std::uint32_t offset, std::uint32_t count) const {
    // The sum is made in 64 bits so that a huge offset cannot wrap round to a small one. With 494
    // data bytes, offset 490 and count 4 pass, while count 5 raises.
    if (std::uint64_t{offset} + count > data_.size())
        RaiseError(ec::kInvalidBlobLength, owner_->GetTableName());
}

std::uint32_t TBlock::GetBlockData(std::uint32_t offset, std::uint32_t count,
                                   std::uint8_t* destination) const {
    CheckRange(offset, count);
    std::memcpy(destination, data_.data() + offset, count);
    return count;
}

void TBlock::PutBlockData(std::uint32_t offset, std::uint32_t count, const std::uint8_t* source) {
    CheckRange(offset, count);
    std::memcpy(data_.data() + offset, source, count);
    dataLength_ = static_cast<std::uint16_t>(offset + count);
    modified_ = true;
}

void TBlock::TruncateBlockData(std::uint32_t length) {
    CheckRange(0, length);
    dataLength_ = static_cast<std::uint16_t>(length);
    std::fill(data_.begin() + length, data_.end(), 0);
    modified_ = true;
}

void TBlock::DecUseCount() {
    // Stops at zero, because the unsigned count would otherwise wrap to 65535 and the block would
    // look held.
    if (useCount_ > 0) --useCount_;
}

std::unique_ptr<TBlock> TBlockStack::GetNewBlockInstance() {
    if (spares_.empty()) return std::make_unique<TBlock>(owner_);
    std::unique_ptr<TBlock> block = std::move(spares_.back());
    spares_.pop_back();
    block->Initialize();
    block->ClearUseCount();
    return block;
}

void TBlockStack::ReturnBlockInstance(std::unique_ptr<TBlock>& block) {
    if (block == nullptr) return;
    // The links belong to the list the block has left; the move then leaves the caller's pointer
    // null.
    block->previous = block->next = nullptr;
    spares_.push_back(std::move(block));
}

}  // namespace veldor::engine
