/*
 * Moves a BLOB value between a memory buffer and a chain of file blocks that carry a signature.
 * Open only sizes the buffer from the length in the first block, Read fills it by walking the
 * chain, and SetSize changes the buffer alone until Write stores it. Write overwrites the old
 * chain, takes free blocks for what is missing and frees what is left over. chainSignature_ is
 * what the stored blocks are expected to carry, signature_ is what Write stamps on them, and the
 * two are equal after a successful Write.
 */
#include "engine/storage/blob_buffer.h"

#include "engine/storage/engine_error.h"

#include <algorithm>
#include <unordered_set>

namespace veldor::engine {

namespace {

// A read restarts when another process changed the table; a reader that
// keeps seeing changes gives up rather than spin.
constexpr int kMaxReadRestarts = 64;

}  // namespace

// A first block of 0 stands for a value without blocks.
TBlobBuffer::TBlobBuffer(TBlobFile& file, TRecordCursor* cursor, std::int32_t recordNumber,
                         std::int32_t firstBlock, std::int32_t signature, bool allowMissing)
    : file_(file),
      cursor_(cursor),
      recordNumber_(recordNumber),
      firstBlock_(firstBlock),
      signature_(signature),
      chainSignature_(signature),
      allowMissing_(allowMissing) {}

void TBlobBuffer::Raise(std::uint16_t code) const {
    RaiseError(code, file_.GetTableName());
}

void TBlobBuffer::SetSize(std::int32_t size) {
    // Tested before the cast, which would turn a negative size into a huge one.
    if (size < 0) Raise(ec::kInvalidBlobLength);
    // Content up to the new size stays; growth reads as zeros.
    buffer_.resize(static_cast<std::size_t>(size), 0);
    modified_ = true;
}

// Limits a request to the blocks the value still needs: with 3 left and 8 per read it asks for 3,
// with 20 left for 8.
std::uint32_t TBlobBuffer::BlocksLeft(std::int64_t bytes) const {
    return static_cast<std::uint32_t>(
        std::min<std::int64_t>(file_.BlocksForLength(bytes), file_.GetBlocksPerRead()));
}

// False asks the caller to start over; damage is raised as an error instead. On success the buffer
// has the value's length but holds zeros.
bool TBlobBuffer::TryOpen() {
    if (firstBlock_ == 0) {
        buffer_.clear();
        return true;
    }
    TBlockHold first(file_);
    if (!first.Get(cursor_, firstBlock_, 1, true)) return false;
    // A foreign signature means the value is gone. It then reads as empty if the caller allowed
    // that, and counts as corruption otherwise.
    if (first->GetBlobSignature() != chainSignature_) {
        if (!allowMissing_) Raise(ec::kBlobBuffersCorrupt);
        buffer_.clear();
        return true;
    }
    const std::int64_t length = first->GetBlobLength();
    // The length sizes the buffer: check it before anything is allocated.
    if (length < 0 || length > file_.GetMaxBlobLength()) Raise(ec::kBlobBuffersCorrupt);
    buffer_.assign(static_cast<std::size_t>(length), 0);
    return true;
}

void TBlobBuffer::Open() {
    for (int attempt = 0; attempt < kMaxReadRestarts; ++attempt)
        if (TryOpen()) return;
    Raise(ec::kRecordChanged);
}

bool TBlobBuffer::TryRead() {
    // Each attempt reads the length again, so a restart does not mix an old length with new
    // content.
    if (!TryOpen()) return false;
    const std::int64_t size = GetSize();
    if (size == 0) return true;
    const std::uint32_t capacity = file_.GetBlockBufferSize();
    std::unordered_set<std::int32_t> visited;
    TBlockHold block(file_);
    std::int32_t offset = firstBlock_;
    std::int64_t copied = 0;
    while (true) {
        if (!block.Get(cursor_, offset, BlocksLeft(size - copied), true)) return false;
        // TryOpen has already matched the first block, so a mismatch here is reported as a changed
        // record, not as corruption. It is raised at once and uses up no restarts.
        if (block->GetBlobSignature() != chainSignature_) Raise(ec::kRecordChanged);
        visited.insert(offset);
        // A value of 2500 bytes with 1000 per block is copied as 1000, 1000 and 500.
        const auto count = static_cast<std::uint32_t>(std::min<std::int64_t>(capacity, size - copied));
        copied += block->GetBlockData(0, count, buffer_.data() + copied);
        offset = block->GetNextBlockOffset();
        block.Release();  // only this walk's set guards against loops
        // The length decides where the value ends, so a link after the last needed block is not
        // followed. A chain that ends early leaves copied short and is caught after the loop.
        if (copied == size || offset == 0) break;
        if (!file_.IsValidBlockOffset(offset) || visited.count(offset) != 0)
            Raise(ec::kBlobBuffersCorrupt);
    }
    if (copied != size) Raise(ec::kEndOfBlob);
    return true;
}

void TBlobBuffer::Read() {
    for (int attempt = 0; attempt < kMaxReadRestarts; ++attempt) {
        if (TryRead()) {
            modified_ = false;
            return;
        }
    }
    Raise(ec::kRecordChanged);
}

// Lists the block offsets in chain order, for Write to reuse or free. A link outside the file's
// valid offsets or back to a visited block raises an error before anything has been changed.
std::vector<std::int32_t> TBlobBuffer::OldChain() {
    std::vector<std::int32_t> chain;
    if (firstBlock_ == 0) return chain;
    std::unordered_set<std::int32_t> visited;
    TBlockHold block(file_);
    std::int32_t offset = firstBlock_;
    while (offset != 0) {
        if (!file_.IsValidBlockOffset(offset) || visited.count(offset) != 0)
            Raise(ec::kBlobBuffersCorrupt);
        block.Fetch(cursor_, offset, file_.GetBlocksPerRead());
        // Blocks of another value end the chain: they are neither reused nor freed.
        if (block->GetBlobSignature() != chainSignature_) break;
        visited.insert(offset);
        chain.push_back(offset);
        offset = block->GetNextBlockOffset();
    }
    return chain;
}

// Needs at least one block, because the last link is set through previous after the loop; Write
// ensures this by handling the empty value itself. Reused blocks come first, so a value that had a
// chain keeps its first block.
void TBlobBuffer::WriteBlocks(const std::vector<std::int32_t>& reuse, std::int64_t needed) {
    const std::int64_t size = GetSize();
    const std::uint32_t capacity = file_.GetBlockBufferSize();
    TBlockHold previous(file_);
    TBlockHold current(file_);
    std::int64_t written = 0;
    for (std::int64_t i = 0; i < needed; ++i) {
        if (i < static_cast<std::int64_t>(reuse.size())) {
            current.Fetch(cursor_, reuse[static_cast<std::size_t>(i)], BlocksLeft(size - written));
        } else if (!current.GetFree(cursor_)) {
            Raise(ec::kRecordChanged);
        }
        const auto count = static_cast<std::uint32_t>(std::min<std::int64_t>(capacity, size - written));
        current->SetBlobSignature(signature_);
        // The total length is stored in the first block alone, where TryOpen looks for it; the
        // others carry 0.
        current->SetBlobLength(i == 0 ? static_cast<std::int32_t>(size) : 0);
        current->SetPrevBlockOffset(i == 0 ? 0 : previous->GetBlockOffset());
        current->PutBlockData(0, count, buffer_.data() + written);
        // A reused block may have held more data than it gets now, and the surplus is cut off.
        current->TruncateBlockData(count);
        if (i == 0) firstBlock_ = current->GetBlockOffset();
        else previous->SetNextBlockOffset(current->GetBlockOffset());
        written += count;
        // The finished block stays held as previous, since its forward link can be set only when
        // the next block's offset is known.
        current.MoveTo(previous);
    }
    // A reused last block may still link to the rest of the old chain; 0 ends the new one here.
    previous->SetNextBlockOffset(0);
    if (written != size) Raise(ec::kEndOfBlob);
}

void TBlobBuffer::Write() {
    if (buffer_.empty()) {
        // An empty value has no blocks; an old chain would only mislead readers.
        Remove();
        chainSignature_ = signature_;
        modified_ = false;
        return;
    }
    const std::int64_t needed = file_.BlocksForLength(GetSize());
    // Everything that can fail is checked before the first byte is overwritten.
    const std::vector<std::int32_t> old = OldChain();
    // With 5 old blocks and 3 needed, 3 are reused and 2 freed below. With 2 old and 5 needed, 3
    // blocks count as growth in the size check.
    const auto reused = std::min<std::int64_t>(needed, static_cast<std::int64_t>(old.size()));
    const std::int64_t appended = (needed - reused) * file_.GetBlockSize();
    if (file_.GetFileSize() + appended > kMaxBlobFileSize) Raise(ec::kTableFull);
    WriteBlocks(std::vector<std::int32_t>(old.begin(), old.begin() + reused), needed);
    TBlockHold rest(file_);
    // The surplus is freed after the new chain has been ended, so its links no longer lead to
    // these blocks.
    for (auto it = old.begin() + reused; it != old.end(); ++it) {
        rest.Fetch(cursor_, *it);
        file_.SetNextFreeBlock(rest.Get());
    }
    chainSignature_ = signature_;
    modified_ = false;
}

void TBlobBuffer::Remove() {
    if (firstBlock_ == 0) return;
    TBlobChainCheck check;
    check.cursor = cursor_;
    check.recordNumber = recordNumber_;
    // The stored blocks still carry the old signature, so the check is given that one and not the
    // one meant for the next write.
    check.signature = chainSignature_;
    file_.FreeBlobBlocks(check, firstBlock_);
}

}  // namespace veldor::engine
