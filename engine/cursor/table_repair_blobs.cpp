// TTableRepair: BLOB references and the map of claimed blocks. A reference
// is followed only when it obeys the BLOB file's block pointer rule and
// names a block the file really holds; a chain that runs into a block
// another live value claimed loses its value rather than share the block.
#include "engine/cursor/table_repair.h"

#include "engine/storage/data_table.h"
#include "engine/storage/little_endian.h"

#include <algorithm>
#include <unordered_set>

namespace veldor::engine {

namespace {
// A BLOB slot: the null flag, the first block offset, the signature.
constexpr std::size_t kSlotReference = 1;
constexpr std::size_t kSlotSignature = 5;
}  // namespace

bool TTableRepair::Plausible(std::int32_t offset) const {
    const TBlobFile* file = table_.BlobFile();
    if (file == nullptr || !file->IsValidBlockOffset(offset)) return false;
    return BlockIndex(offset) < claimed_.size();
}

std::size_t TTableRepair::BlockIndex(std::int32_t offset) const {
    return static_cast<std::size_t>(offset - static_cast<std::int32_t>(kBlobHeaderSize)) /
           blockSize_;
}

void TTableRepair::LogInvalidOffset(std::int32_t number) const {
    Log("Invalid BLOB offset into BLOB file for " + RecordText(number) + Ending());
}

void TTableRepair::CheckBlobs(TRecord& record, std::int32_t number) {
    std::uint8_t* image = record.GetRecordBufferPtr();
    for (const std::size_t slot : blobSlots_) {
        std::int32_t reference = le::GetI32(image, slot + kSlotReference);
        if (reference == 0) continue;
        if (image[slot] == 0 || !Plausible(reference) || claimed_[BlockIndex(reference)] != 0) {
            LogInvalidOffset(number);
            if (!verifyOnly_) ClearBlobSlot(record, slot);
            continue;
        }
        const std::int32_t signature = le::GetI32(image, slot + kSlotSignature);
        cursor_.RepairBlobBlocks(verifyOnly_, reference, secondPass_, number, signature);
        if (reference != 0 && !ClaimChain(reference)) {
            LogInvalidOffset(number);
            reference = 0;
        }
        if (!verifyOnly_ && reference == 0) ClearBlobSlot(record, slot);
        if (reference != 0) largestSignature_ = std::max(largestSignature_, signature);
    }
}

// The references of a record that keeps no value; an implausible one is
// reported.
void TTableRepair::ClearBlobs(TRecord& record, std::int32_t number, bool logInvalid) {
    std::uint8_t* image = record.GetRecordBufferPtr();
    for (const std::size_t slot : blobSlots_) {
        const std::int32_t reference = le::GetI32(image, slot + kSlotReference);
        if (reference == 0) continue;
        if (logInvalid && (image[slot] == 0 || !Plausible(reference))) LogInvalidOffset(number);
        if (!verifyOnly_) ClearBlobSlot(record, slot);
    }
}

void TTableRepair::ClearBlobSlot(TRecord& record, std::size_t slot) const {
    std::uint8_t* image = record.GetRecordBufferPtr();
    image[slot] = 0;
    le::PutI32(image, slot + kSlotReference, 0);
    record.SetModified(true);
}

// Claims the blocks of the chain from `first`; false, claiming nothing,
// when one of them is already claimed. The walk stops at a pointer the
// chain check reported.
bool TTableRepair::ClaimChain(std::int32_t first) {
    TBlobFile& file = *table_.BlobFile();
    std::vector<std::size_t> blocks;
    std::unordered_set<std::size_t> seen;
    TBlockHold hold(file);
    std::int32_t offset = first;
    while (offset != 0 && Plausible(offset)) {
        const std::size_t index = BlockIndex(offset);
        if (claimed_[index] != 0) return false;
        if (!seen.insert(index).second) break;
        blocks.push_back(index);
        hold.Fetch(nullptr, offset, 1);
        offset = hold->GetNextBlockOffset();
    }
    for (const std::size_t index : blocks) claimed_[index] = 1;
    return true;
}

// Every block no live value claims goes on the free chain, the lowest at
// its head; blocks freed during the scan are linked again with the rest.
void TTableRepair::RebuildBlobFreeChain() {
    TBlobFile* file = table_.BlobFile();
    if (file == nullptr) return;
    file->SetNextFreeBlockPtr(0);
    TBlockHold hold(*file);
    const auto blockSize = static_cast<std::int64_t>(file->GetBlockSize());
    for (std::size_t index = claimed_.size(); index > 0; --index) {
        if (claimed_[index - 1] != 0) continue;
        const std::int64_t offset = kBlobHeaderSize + static_cast<std::int64_t>(index - 1) * blockSize;
        hold.Fetch(nullptr, static_cast<std::int32_t>(offset), 1);
        file->SetNextFreeBlock(hold.Get());
    }
}

}  // namespace veldor::engine
