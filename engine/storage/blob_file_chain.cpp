// TBlobFile: walking, freeing and repairing the block chain of one value.
// Every walk checks each pointer before following it and remembers the
// blocks passed, so a damaged chain is reported (or, during a repair, logged
// and cut) and never loops or frees a block twice.
#include "engine/storage/blob_file.h"

#include "engine/storage/engine_error.h"

#include <algorithm>
#include <unordered_set>

namespace veldor::engine {

namespace {

enum class ChainDamage { None, BadPointer, WrongSignature, Loop };

struct ChainWalk {
    std::vector<std::int32_t> offsets;
    ChainDamage damage = ChainDamage::None;
};

std::string Ending(const TBlobChainCheck& check) {
    return check.verifyOnly ? ", error not fixed" : ", error fixed";
}

void Log(const TBlobChainCheck& check, const std::string& what) {
    if (check.log != nullptr && *check.log)
        (*check.log)(what + " in BLOB file for physical record # " +
                     std::to_string(check.recordNumber) + Ending(check));
}

void LogDamage(const TBlobChainCheck& check, ChainDamage damage) {
    Log(check, damage == ChainDamage::Loop ? "Recursive intra-block pointer"
                                           : "Invalid intra-block pointer");
}

}  // namespace

// Follows the chain from `from` (a valid offset) to its end or its first
// damage. A block with another signature ends the walk as damage; with
// signatures ignored it takes the expected one (unless verifying only).
static ChainWalk WalkChain(TBlobFile& file, const TBlobChainCheck& check, std::int32_t from) {
    ChainWalk walk;
    std::unordered_set<std::int32_t> visited;
    TBlockHold hold(file);
    std::int32_t offset = from;
    while (true) {
        hold.Fetch(check.cursor, offset, file.GetBlocksPerRead());
        visited.insert(offset);
        walk.offsets.push_back(offset);
        const std::int32_t next = hold->GetNextBlockOffset();
        if (next == 0) return walk;
        if (!file.IsValidBlockOffset(next)) {
            walk.damage = ChainDamage::BadPointer;
            return walk;
        }
        if (visited.count(next) != 0) {
            walk.damage = ChainDamage::Loop;
            return walk;
        }
        hold.Fetch(check.cursor, next, file.GetBlocksPerRead());
        if (hold->GetBlobSignature() != check.signature) {
            if (!check.ignoreSignature) {
                walk.damage = ChainDamage::WrongSignature;
                return walk;
            }
            if (!check.verifyOnly) hold->SetBlobSignature(check.signature);
        }
        offset = next;
    }
}

void TBlobFile::FreeNextBlocks(const TBlobChainCheck& check, std::int32_t fromBlock) {
    ChainWalk walk = WalkChain(*this, check, fromBlock);
    TBlockHold hold(*this);
    if (walk.damage != ChainDamage::None) {
        if (check.log == nullptr) Raise(ec::kBlobBuffersCorrupt);
        LogDamage(check, walk.damage);
        if (!check.verifyOnly) {
            hold.Fetch(check.cursor, walk.offsets.back(), 1);
            hold->SetNextBlockOffset(0);
        }
    }
    if (check.verifyOnly) return;
    // Every next offset was read before any block was relinked.
    for (std::int32_t offset : walk.offsets) {
        hold.Fetch(check.cursor, offset, GetBlocksPerRead());
        SetNextFreeBlock(hold.Get());
    }
}

// Whether the first block of a record's chain is its own; a repair logs and
// (when fixing) clears the record's pointer otherwise.
static bool FirstBlockIsOwn(TBlobFile& file, const TBlobChainCheck& check,
                            std::int32_t& firstBlock) {
    bool own = file.IsValidBlockOffset(firstBlock);
    if (own) {
        TBlockHold hold(file);
        hold.Fetch(check.cursor, firstBlock, 1);
        if (hold->GetBlobSignature() != check.signature) {
            own = check.ignoreSignature;
            if (own && !check.verifyOnly) hold->SetBlobSignature(check.signature);
        }
    }
    if (own) return true;
    if (check.log == nullptr) RaiseError(ec::kBlobBuffersCorrupt, file.GetTableName());
    Log(check, "Invalid BLOB offset");
    if (!check.verifyOnly) firstBlock = 0;
    return false;
}

void TBlobFile::FreeBlobBlocks(const TBlobChainCheck& check, std::int32_t& firstBlock) {
    if (firstBlock == 0) return;
    if (!FirstBlockIsOwn(*this, check, firstBlock)) return;
    FreeNextBlocks(check, firstBlock);
    if (!check.verifyOnly) firstBlock = 0;
}

namespace {

// One pass over a record's chain during a repair, block by block.
class ChainRepair {
public:
    ChainRepair(TBlobFile& file, const TBlobChainCheck& check)
        : file_(file), check_(check), fix_(!check.verifyOnly), current_(file), next_(file) {}

    // Returns the bytes the chain really holds.
    std::int64_t Run(std::int32_t first, std::int64_t length) {
        const std::int64_t capacity = file_.GetBlockBufferSize();
        std::int64_t remaining = length;
        std::int64_t total = 0;
        std::int32_t offset = first;
        std::unordered_set<std::int32_t> visited{first};
        current_.Fetch(check_.cursor, first, file_.GetBlocksPerRead());
        while (true) {
            const std::int64_t used = current_->GetBlockLength();
            const std::int32_t next = current_->GetNextBlockOffset();
            const std::int64_t expected = std::min(capacity, remaining);
            if (used > capacity || (next != 0 && used != expected)) {
                Log(check_, "Invalid block size");
                // What the cut block keeps is what the value holds, so a
                // second check finds the length it was given.
                const std::int64_t kept = used > capacity ? expected : used;
                if (fix_) Cut(kept);
                return total + kept;
            }
            total += used;
            remaining = std::max<std::int64_t>(0, remaining - used);
            if (next == 0) return total;
            const ChainDamage damage = Follow(next, visited);
            if (damage != ChainDamage::None) {
                LogDamage(check_, damage);
                if (fix_) current_->SetNextBlockOffset(0);
                return total;
            }
            if (fix_ && next_->GetPrevBlockOffset() != offset) next_->SetPrevBlockOffset(offset);
            next_.MoveTo(current_);
            offset = next;
        }
    }

private:
    void Cut(std::int64_t length) {
        if (length != current_->GetBlockLength())
            current_->SetBlockLength(static_cast<std::uint16_t>(length));
        current_->SetNextBlockOffset(0);
    }

    ChainDamage Follow(std::int32_t next, std::unordered_set<std::int32_t>& visited) {
        if (!file_.IsValidBlockOffset(next)) return ChainDamage::BadPointer;
        if (!visited.insert(next).second) return ChainDamage::Loop;
        next_.Fetch(check_.cursor, next, file_.GetBlocksPerRead());
        if (next_->GetBlobSignature() == check_.signature) return ChainDamage::None;
        if (!check_.ignoreSignature) return ChainDamage::WrongSignature;
        if (fix_) next_->SetBlobSignature(check_.signature);
        return ChainDamage::None;
    }

    TBlobFile& file_;
    const TBlobChainCheck& check_;
    bool fix_;
    TBlockHold current_;
    TBlockHold next_;
};

}  // namespace

void TBlobFile::RepairBlobBlocks(const TBlobChainCheck& check, std::int32_t& firstBlock) {
    if (firstBlock == 0) return;
    if (!FirstBlockIsOwn(*this, check, firstBlock)) return;
    TBlockHold first(*this);
    first.Fetch(check.cursor, firstBlock, 1);
    const bool fix = !check.verifyOnly;
    if (fix && first->GetPrevBlockOffset() != 0) first->SetPrevBlockOffset(0);
    const std::int64_t length = first->GetBlobLength();
    if (length <= 0) {
        first.Release();
        if (!fix) return;
        FreeNextBlocks(check, firstBlock);
        firstBlock = 0;
        return;
    }
    const std::int64_t total = ChainRepair(*this, check).Run(firstBlock, length);
    if (total == length) return;
    Log(check, "BLOB size mismatch");
    if (fix) first->SetBlobLength(static_cast<std::int32_t>(total));
}

}  // namespace veldor::engine
