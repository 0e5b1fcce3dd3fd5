// TBlobFile: the block cache, reading ahead, eviction and flushing, and the
// free chain.
#include "engine/storage/blob_file.h"

#include "engine/storage/engine_error.h"
#include "engine/storage/use_hold.h"

#include <algorithm>

namespace veldor::engine {

namespace {

// Blocks checked at the front of the most-recently-used list before the
// binary search.
constexpr int kRecentChecks = 2;
// How much a transaction grows the cache at least when every block is
// modified (by half its size beyond that: a logarithmic number of full walks).
constexpr std::uint32_t kTransactionGrowth = 255;

}  // namespace

// Relies on sorted_ being in ascending order of offset. Gives the block's place or, if it is not
// cached, where to insert it: with 512, 1024 and 2048 cached, 1536 gives 2, and 2560 gives 3 by
// the shortcut for the end.
std::size_t TBlobFile::SortedPosition(std::int32_t offset) const {
    if (sorted_.empty() || sorted_.back()->GetBlockOffset() < offset) return sorted_.size();
    auto it = std::lower_bound(
        sorted_.begin(), sorted_.end(), offset,
        [](const auto& block, std::int32_t wanted) { return block->GetBlockOffset() < wanted; });
    return static_cast<std::size_t>(it - sorted_.begin());
}

TBlock* TBlobFile::FindCached(std::int32_t offset) {
    TBlock* recent = mru_.Head();
    for (int i = 0; i < kRecentChecks && recent != nullptr; ++i, recent = recent->next)
        if (recent->GetBlockOffset() == offset) return recent;
    const std::size_t position = SortedPosition(offset);
    if (position < sorted_.size() && sorted_[position]->GetBlockOffset() == offset)
        return sorted_[position].get();
    return nullptr;
}




// Reuses a cached block for another offset. Its old contents are discarded, not written, so the
// victim must be unmodified and unused.
TBlock* TBlobFile::Evict(TBlock* victim, std::int32_t offset) {
    const std::size_t position = SortedPosition(victim->GetBlockOffset());
    std::unique_ptr<TBlock> owned = std::move(sorted_[position]);
    // The emptied slot has to go before the second search, which reads the offsets of the entries
    // it compares. The first search needs the old offset, so it runs before SetBlockOffset.
    sorted_.erase(sorted_.begin() + static_cast<std::ptrdiff_t>(position));
    mru_.MoveToFront(victim);
    victim->Initialize();
    victim->SetBlockOffset(offset);
    sorted_.insert(sorted_.begin() + static_cast<std::ptrdiff_t>(SortedPosition(offset)),
                   std::move(owned));
    return victim;
}

// The block returned is not yet in use. The caller must raise its use count or mark it modified
// before another buffer is taken, or it may be evicted.
TBlock* TBlobFile::TakeBuffer(std::int32_t offset) {
    if (sorted_.size() >= capacity_) {
        TBlock* victim = mru_.FindEvictable();
        if (victim == nullptr && !owner_->HoldsTransactionLock()) {
            FlushBlockBuffers();
            victim = mru_.FindEvictable();
        }
        if (victim != nullptr) return Evict(victim, offset);
        // A transaction keeps its changes in memory until commit.
        if (!owner_->HoldsTransactionLock()) Raise(ec::kBlobBuffersCorrupt);
        // With 512-byte blocks the capacity goes from 255 to 510, 765 and 1147.
        capacity_ += std::max(kTransactionGrowth, capacity_ / 2);
    }
    std::unique_ptr<TBlock> block = stack_.GetNewBlockInstance();
    TBlock* raw = block.get();
    raw->Initialize();
    raw->SetBlockOffset(offset);
    sorted_.insert(sorted_.begin() + static_cast<std::ptrdiff_t>(SortedPosition(offset)),
                   std::move(block));
    mru_.MoveToFront(raw);
    return raw;
}

// The block exists only in memory until a flush, though the header's file size already counts it.
TBlock* TBlobFile::AppendBlock() {
    const std::int64_t offset = header_.GetFileSize();
    if (offset + blockSize_ > kMaxBlobFileSize) Raise(ec::kTableFull);
    TBlock* block = TakeBuffer(static_cast<std::int32_t>(offset));
    block->SetModified(true);
    ++statistics_.cacheHits;
    SetFileSize(static_cast<std::int32_t>(offset + blockSize_));
    extendedInProcess_ = true;
    return block;
}

TBlock* TBlobFile::PlaceBlockRead(std::int32_t offset, const std::uint8_t* image) {
    TBlock* cached = FindCached(offset);
    if (cached == nullptr) {
        cached = TakeBuffer(offset);
    } else if (cached->GetModified() || cached->GetUseCount() > 0) {
        return cached;  // our own newer state wins over the disk
    }
    cached->Read(image);
    return cached;
}

void TBlobFile::ReadBlockBuffers(std::int32_t offset, std::uint32_t count) {
    const std::size_t bytes = std::size_t{count} * blockSize_;
    if (readBuffer_.size() < bytes) readBuffer_.resize(bytes);
    ++statistics_.cacheMisses;
    // While this window is set, FlushBlockBuffers leaves its blocks alone. TakeBuffer may flush
    // during placing; a block flushed then would count as unmodified, and PlaceBlockRead would
    // overwrite it with the older image from this buffer.
    readWindowOffset_ = offset;
    readWindowLength_ = static_cast<std::int64_t>(bytes);
    std::size_t got = 0;
    {
        TFileHandlerLock lock(*this);
        got = static_cast<std::size_t>(ReadAt(offset, readBuffer_.data(),
                                              static_cast<std::int32_t>(bytes), extendedInProcess_,
                                              ec::kReadError));
    }
    ++statistics_.blockReads;
    // Blocks appended in this process but not yet written are not on disk.
    std::fill(readBuffer_.begin() + static_cast<std::ptrdiff_t>(got),
              readBuffer_.begin() + static_cast<std::ptrdiff_t>(bytes), 0);
    try {
        // The wanted block (the window's first) stays in use while the rest
        // is placed: in a cache full of changed blocks (a transaction) the
        // later blocks would otherwise evict it.
        TUseHold<TBlock> hold(PlaceBlockRead(offset, readBuffer_.data()));
        for (std::uint32_t i = 1; i < count; ++i)
            PlaceBlockRead(offset + static_cast<std::int32_t>(i * blockSize_),
                           readBuffer_.data() + std::size_t{i} * blockSize_);
    } catch (...) {
        readWindowOffset_ = readWindowLength_ = 0;
        throw;
    }
    readWindowOffset_ = readWindowLength_ = 0;
}

// Each true result raises the use count and needs one PutBlock. A false one comes only from a
// cache miss where ReadLockTable returned false, and leaves the block null.
bool TBlobFile::GetBlock(TRecordCursor* cursor, std::int32_t offset, TBlock*& block,
                         std::uint32_t readAheadCount, bool readAhead) {
    block = nullptr;
    if (!IsValidBlockOffset(offset)) Raise(ec::kBlobBuffersCorrupt);
    block = FindCached(offset);
    if (block != nullptr) {
        mru_.MoveToFront(block);
        ++statistics_.cacheHits;
    } else {
        if (cursor != nullptr && !cursor->StrictChangeDetection() && !cursor->ReadLockTable())
            return false;
        std::int64_t count = 1;
        if (readAhead) {
            const std::int64_t toEnd = (std::int64_t{GetFileSize()} - offset) / blockSize_;
            // Keeps the read inside the file and the cache's capacity: in a file of 1536 bytes
            // with 512-byte blocks, offset 1024 leaves 1 block to read, whatever was asked for.
            count = std::min<std::int64_t>({blocksPerRead_, readAheadCount, toEnd, capacity_});
        }
        ReadBlockBuffers(offset, static_cast<std::uint32_t>(std::max<std::int64_t>(count, 1)));
        block = FindCached(offset);
        if (block == nullptr) Raise(ec::kBlobBuffersCorrupt);
        // Read-ahead blocks were placed after this one and may stand in front of it, so the wanted
        // block moves up again.
        mru_.MoveToFront(block);
    }
    if (block->GetBlockOffset() != offset) Raise(ec::kBlobBuffersCorrupt);
    block->IncUseCount();
    return true;
}

void TBlobFile::PutBlock(TBlock* block) {
    if (block != nullptr) block->DecUseCount();
}

void TBlobFile::WriteRun(std::size_t first, std::size_t last) {
    const std::size_t bytes = (last - first + 1) * blockSize_;
    if (writeBuffer_.size() < bytes) writeBuffer_.resize(bytes);
    for (std::size_t i = first; i <= last; ++i)
        flushList_[i]->Write(writeBuffer_.data() + (i - first) * blockSize_);
    {
        TFileHandlerLock lock(*this);
        SeekTo(flushList_[first]->GetBlockOffset(), ec::kWriteError);
        Write(writeBuffer_.data(), static_cast<std::int32_t>(bytes));
    }
    ++statistics_.blockWrites;
    owner_->MarkTableChanged();
}

// Blocks in use are skipped, so callers release their holds before a flush that has to be
// complete. The header is not written here. The result tells whether any block was written.
bool TBlobFile::FlushBlockBuffers() {
    flushList_.clear();
    const std::int64_t windowEnd = readWindowOffset_ + readWindowLength_;
    for (const auto& block : sorted_) {
        if (!block->GetModified() || block->GetUseCount() > 0) continue;
        const std::int64_t offset = block->GetBlockOffset();
        if (readWindowLength_ > 0 && offset >= readWindowOffset_ && offset < windowEnd) continue;
        flushList_.push_back(block.get());
    }
    std::size_t runStart = 0;
    // sorted_ runs by offset, so neighbours on disk are neighbours in the list. The loop goes one
    // past the end to close the last run: changed 512-byte blocks at 512, 1024 and 2048 make two
    // writes. An empty list never enters it.
    for (std::size_t i = 1; i <= flushList_.size(); ++i) {
        const bool runEnds =
            i == flushList_.size() || std::int64_t{flushList_[i]->GetBlockOffset()} !=
                                          std::int64_t{flushList_[i - 1]->GetBlockOffset()} +
                                              blockSize_;
        if (!runEnds) continue;
        WriteRun(runStart, i - 1);
        runStart = i;
    }
    const bool wrote = !flushList_.empty();
    flushList_.clear();
    return wrote;
}

// Drops changed blocks and blocks in use alike, so no block pointer may be held across this call.
void TBlobFile::FreeBlockBuffers() {
    for (auto& block : sorted_) stack_.ReturnBlockInstance(block);
    sorted_.clear();
    mru_.Clear();
}

// Takes back the growth TakeBuffer allowed in a transaction, as far as changed and used blocks
// permit.
void TBlobFile::AdjustBlockBuffers() {
    const std::uint32_t normal = NormalCacheCapacity();
    // Highest offsets first; a block still modified or in use stays.
    for (std::size_t i = sorted_.size(); i > 0 && sorted_.size() > normal; --i) {
        TBlock* block = sorted_[i - 1].get();
        if (block->GetModified() || block->GetUseCount() > 0) continue;
        // mru_ links plain pointers, so it lets go before the block leaves sorted_. Going
        // backwards, the erase shifts no entry still to be visited.
        mru_.Unlink(block);
        stack_.ReturnBlockInstance(sorted_[i - 1]);
        sorted_.erase(sorted_.begin() + static_cast<std::ptrdiff_t>(i - 1));
    }
    capacity_ = normal;
}

// The head of the free chain, when it is sound: a valid pointer to a block
// that looks free (freed blocks carry no signature, length or back link).
// Anything else means the chain is damaged; it is dropped (its blocks are
// found again by a table repair) rather than risk handing out a block that
// a value still uses.
bool TBlobFile::TakeFreeBlock(TRecordCursor* cursor, TBlock*& block) {
    // True with no block tells the caller to append one; false means the block could not be
    // fetched because the table changed.
    block = nullptr;
    const std::int32_t head = header_.GetFirstFreeBlock();
    if (head == 0) return true;
    if (!IsValidBlockOffset(head)) {
        SetNextFreeBlockPtr(0);
        return true;
    }
    if (!GetBlock(cursor, head, block, 1, false)) return false;
    // GetBlock has just counted one use; a higher count means that someone else is holding this
    // block.
    const bool looksFree = block->GetBlobSignature() == 0 && block->GetBlobLength() == 0 &&
                           block->GetPrevBlockOffset() == 0 && block->GetUseCount() == 1;
    const std::int32_t next = block->GetNextBlockOffset();
    if (!looksFree) {
        PutBlock(block);
        block = nullptr;
        SetNextFreeBlockPtr(0);
        return true;
    }
    // A bad link costs only the rest of the chain: this block is sound and still handed out. A
    // block linked to itself would otherwise be handed out twice.
    const bool nextSound = next == 0 || (next != head && IsValidBlockOffset(next));
    SetNextFreeBlockPtr(nextSound ? next : 0);
    return true;
}

bool TBlobFile::GetNextFreeBlock(TRecordCursor* cursor, TBlock*& block) {
    if (!TakeFreeBlock(cursor, block)) return false;
    if (block == nullptr) {
        block = AppendBlock();
        // A block from the free chain was already counted by GetBlock; only an appended one is
        // counted here.
        block->IncUseCount();
    }
    const std::int32_t offset = block->GetBlockOffset();
    block->Initialize();
    block->SetBlockOffset(offset);
    block->SetModified(true);
    return true;
}

// The use count is left alone, so a caller holding the block still has to put it back.
void TBlobFile::SetNextFreeBlock(TBlock* block) {
    const std::int32_t offset = block->GetBlockOffset();
    block->Initialize();
    block->SetBlockOffset(offset);
    // The link is set before the head moves, or the block would point to itself. Freeing 2048 when
    // the head is 1024 makes 2048 the head, linked to 1024.
    block->SetNextBlockOffset(header_.GetFirstFreeBlock());
    SetNextFreeBlockPtr(offset);
}

}  // namespace veldor::engine
