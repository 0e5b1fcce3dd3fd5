/*
 * Gives stream access to a BLOB that the dataset's cursor opens against the active record buffer.
 * The constructor checks the state, opens the BLOB and, for bmWrite, empties it; Read, Write and
 * Seek then share position_, which stays between 0 and kMaxBlobSize. Changes set modified_, and
 * the destructor uses it to choose between notifying the dataset and freeing the BLOB.
 */
#include "engine/components/veldor_blob_stream.h"

#include "engine/components/veldor_dataset.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"

#include <limits>

namespace veldor::engine {

namespace {
constexpr std::int64_t kMaxBlobSize = std::numeric_limits<std::int32_t>::max();
}  // namespace

TVELDORBlobStream::TVELDORBlobStream(TVELDORDataSet& dataSet, platform::TField& field,
                                     platform::TBlobStreamMode mode)
    : dataSet_(dataSet), field_(field), cursor_(dataSet.Handle()), record_(dataSet.RecordBuffer()),
      number_(static_cast<std::uint16_t>(field.FieldNo())) {
    const bool writing = mode != platform::bmRead;
    if (writing) {
        const platform::TDataSetState state = dataSet.State();
        if (state != platform::dsEdit && state != platform::dsInsert)
            throw platform::EDatabaseError("Dataset not in edit or insert mode");
        if (field.ReadOnly()) throw platform::EDatabaseError("Field '" + field.FieldName() + "' cannot be modified");
    }
    // Without a cursor or record the stream stays unopened: Read and Write then return 0 and
    // Truncate does nothing.
    if (cursor_ == nullptr || record_ == nullptr) return;
    Check(cursor_->OpenBlob(number_, record_, false, writing ? bomReadWrite : bomRead));
    opened_ = true;
    // position_ is still 0, so this drops the whole old value and marks the field modified even if
    // nothing is written.
    if (mode == platform::bmWrite) Truncate();
}

TVELDORBlobStream::~TVELDORBlobStream() {
    if (!opened_) return;
    try {
        // A changed BLOB stays open in the record buffer; an unchanged one is released at once.
        if (modified_) dataSet_.DataEvent(platform::deFieldChange, &field_);
        else cursor_->FreeBlob(number_, record_, false);
    } catch (...) {
        // A destructor cannot report; the record's BLOBs go when it ends.
    }
}

std::int64_t TVELDORBlobStream::Read(void* buffer, std::int64_t count) {
    if (!opened_ || count <= 0) return 0;
    std::int32_t read = 0;
    const auto wanted = static_cast<std::int32_t>(std::min(count, kMaxBlobSize));
    const std::uint16_t code = cursor_->GetBlob(number_, record_, false, read, wanted, buffer, position_);
    // Reading from beyond the end counts as end of stream, not as an error.
    if (code == ec::kInvalidBlobOffset) return 0;
    // kEndOfBlob marks a short read; the bytes that did arrive are still counted below.
    if (code != ec::kSuccess && code != ec::kEndOfBlob) Check(code);
    position_ += read;
    return read;
}

std::int64_t TVELDORBlobStream::Write(const void* buffer, std::int64_t count) {
    if (!opened_ || count <= 0) return 0;
    // Added in 64 bits: position 2147483000 plus 1000 bytes is 2147484000, above the limit of
    // 2147483647, and raises.
    if (position_ + count > kMaxBlobSize) RaiseError(ec::kInvalidBlobLength, cursor_->GetTableName(), field_.FieldName());
    Check(cursor_->PutBlob(number_, record_, false, static_cast<std::int32_t>(count), buffer, position_));
    // Reached only after a successful PutBlob, so a failed write moves nothing.
    position_ += static_cast<std::int32_t>(count);
    modified_ = true;
    return count;
}

std::int32_t TVELDORBlobStream::BlobSize() {
    std::int32_t size = 0;
    if (opened_) Check(cursor_->GetBlobSize(number_, record_, false, size));
    return size;
}

std::int64_t TVELDORBlobStream::Seek(std::int64_t offset, platform::TSeekOrigin origin) {
    const std::int64_t base = origin == platform::soBeginning ? 0
                              : origin == platform::soCurrent ? position_
                                                              : BlobSize();
    // Positions past the current end are accepted up to the limit; a refused target leaves
    // position_ as it was.
    const std::int64_t target = base + offset;
    if (target < 0 || target > kMaxBlobSize) throw platform::EDatabaseError("Invalid BLOB stream position");
    position_ = static_cast<std::int32_t>(target);
    return position_;
}

void TVELDORBlobStream::Truncate() {
    if (!opened_) return;
    Check(cursor_->TruncateBlob(number_, record_, false, position_));
    modified_ = true;
}

}  // namespace veldor::engine
