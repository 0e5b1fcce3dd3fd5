/*
 * Moves a table's image in or out through the table's own buffer calls. The constructor begins a
 * load or a save on the cursor's table, Read or Write then advances a position that Seek can also
 * move, and Finish ends the work once. The destructor calls Finish too, so a caller who needs to
 * see errors must call it first.
 */
#include "engine/components/veldor_table_stream.h"

#include "engine/cursor/data_cursor.h"
#include "engine/storage/data_table.h"
#include "platform/data/database_error.h"

#include <limits>

namespace veldor::engine {

namespace {
// The table's buffer calls take 32-bit offsets and counts, so positions stop at 2147483647
// although the stream interface uses 64 bits.
constexpr std::int64_t kMaxImage = std::numeric_limits<std::int32_t>::max();
}  // namespace

TVELDORTableStream::TVELDORTableStream(TDataCursor& cursor, TVELDORTableStreamMode mode)
    : cursor_(cursor), mode_(mode) {
    TDataTable& table = *cursor_.GetTable();
    if (mode_ == msWrite) {
        table.BeginBufferSave();
        table.SaveToBuffer(nullptr, 0, 0);
    } else {
        table.BeginBufferLoad();
    }
}

TVELDORTableStream::~TVELDORTableStream() {
    try {
        Finish();
    } catch (...) {
        // A destructor cannot report; Finish raises for callers that ask.
    }
}

// A save brings the written image into the table; the cursor then starts
// over without its range and filters.
void TVELDORTableStream::Finish() {
    if (!open_) return;
    // Cleared before the work that may throw, so the destructor's later call does not end the same
    // load or save twice.
    open_ = false;
    TDataTable& table = *cursor_.GetTable();
    if (mode_ == msRead) return table.EndBufferLoad();
    table.EndBufferSave();
    cursor_.ResetRange();
    cursor_.DropAllFilters();
    cursor_.Refresh();
}

std::int64_t TVELDORTableStream::Read(void* buffer, std::int64_t count) {
    if (!open_ || mode_ != msRead || count <= 0 || position_ >= kMaxImage) return 0;
    // Trimmed to what lies below the limit: at position 2147483640 a request for 100 bytes asks
    // for 7.
    const auto wanted = static_cast<std::int32_t>(std::min(count, kMaxImage - position_));
    const std::int32_t read =
        cursor_.GetTable()->LoadFromBuffer(buffer, static_cast<std::int32_t>(position_), wanted);
    position_ += read;
    return read;
}

std::int64_t TVELDORTableStream::Write(const void* buffer, std::int64_t count) {
    if (!open_ || mode_ != msWrite || count <= 0) return 0;
    // Unlike Read, which shortens the request, an oversized write is refused whole, before the
    // count is narrowed to 32 bits.
    if (position_ + count > kMaxImage) throw platform::EDatabaseError("In-memory table image too large");
    const std::int32_t written = cursor_.GetTable()->SaveToBuffer(
        buffer, static_cast<std::int32_t>(position_), static_cast<std::int32_t>(count));
    position_ += written;
    return written;
}

std::int64_t TVELDORTableStream::Seek(std::int64_t offset, platform::TSeekOrigin origin) {
    const std::int64_t size = cursor_.GetTable()->GetBufferSize();
    const std::int64_t base = origin == platform::soBeginning ? 0
                              : origin == platform::soCurrent ? position_
                                                              : size;
    // From the end, offset -10 in a 100-byte image gives 90. A refused move leaves the position
    // unchanged.
    if (base + offset < 0 || base + offset > kMaxImage) throw platform::EDatabaseError("Invalid table stream position");
    position_ = base + offset;
    return position_;
}

}  // namespace veldor::engine
