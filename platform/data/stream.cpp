/*
 * Builds exact reads, exact writes, size queries and copying on the three virtual operations Read,
 * Write and Seek, and implements these over a byte vector. The memory stream keeps one position
 * for reading and writing, so data just written is read back only after a seek. The position may
 * lie beyond the end of the data.
 */
#include "platform/data/stream.h"

#include "platform/data/database_error.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace veldor::platform {

namespace {

constexpr std::int64_t kCopyChunk = 64 * 1024;
// A memory stream never grows past this, whatever a caller asks.
constexpr std::int64_t kMaxMemoryStreamSize = std::int64_t{1} << 32;

}  // namespace

// Finds the size by seeking to the end, then restores the position, so callers see no movement.
std::int64_t TStream::GetSize() {
    const std::int64_t position = Seek(0, soCurrent);
    const std::int64_t size = Seek(0, soEnd);
    Seek(position, soBeginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
    if (count > 0 && Read(buffer, count) != count) throw EDatabaseError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
    if (count > 0 && Write(buffer, count) != count) throw EDatabaseError("Stream write error");
}

// Copies through a buffer of at most 64 KB: 150000 bytes go as 65536, 65536 and 18928. A source
// that ends early raises an error, with the earlier chunks already written.
std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
    if (count == 0) {
        source.SetPosition(0);
        count = source.GetSize();
    }
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min(count, kCopyChunk)));
    std::int64_t copied = 0;
    while (copied < count) {
        const std::int64_t step = std::min<std::int64_t>(count - copied, kCopyChunk);
        source.ReadBuffer(chunk.data(), step);
        WriteBuffer(chunk.data(), step);
        copied += step;
    }
    return copied;
}

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
    const auto size = static_cast<std::int64_t>(data_.size());
    // The lower bound of 0 covers a position beyond the end, where size - position_ is negative.
    const std::int64_t moved = std::clamp<std::int64_t>(size - position_, 0, std::max<std::int64_t>(count, 0));
    if (moved > 0) std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(moved));
    position_ += moved;
    return moved;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    if (position_ + count > kMaxMemoryStreamSize) throw EDatabaseError("Out of memory while expanding memory stream");
    // Growing also fills any gap with zeros: with 4 bytes of data, writing 2 at position 10 gives
    // 12 bytes, of which 4 to 9 are zero.
    if (position_ + count > static_cast<std::int64_t>(data_.size()))
        data_.resize(static_cast<std::size_t>(position_ + count));
    std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(count));
    position_ += count;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    const std::int64_t base = origin == soBeginning ? 0
                              : origin == soCurrent ? position_
                                                    : static_cast<std::int64_t>(data_.size());
    // Tested before position_ changes, so a refused seek leaves the stream where it was.
    if (base + offset < 0) throw EDatabaseError("Stream seek before the start");
    position_ = base + offset;
    return position_;
}

void TMemoryStream::Clear() {
    data_.clear();
    position_ = 0;
}

void TMemoryStream::SetSize(std::int64_t size) {
    if (size < 0 || size > kMaxMemoryStreamSize) throw EDatabaseError("Invalid stream size");
    data_.resize(static_cast<std::size_t>(size));
    // Shrinking pulls the position back to the new end; growing leaves it and adds zero bytes.
    position_ = std::min(position_, size);
}

}  // namespace veldor::platform
