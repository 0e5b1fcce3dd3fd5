// TDataCursor: the BLOB buffers a cursor has open. A record's BLOB slot then
// holds the buffer's handle, a negative number checked against the list
// before every use.
#include "engine/cursor/data_cursor.h"

#include "engine/storage/engine_error.h"
#include "engine/storage/field_types.h"
#include "engine/storage/little_endian.h"

#include <algorithm>
#include <cstring>

namespace veldor::engine {

namespace {
// The signature follows the reference in the slot.
constexpr std::size_t kBlobSignatureOffset = 5;
}  // namespace

// A linear search over the open buffers. The pointer leads into blobs_ itself, so it must not be
// kept across an OpenBlob or FreeBlob, which add to or erase from that list.
TDataCursor::TOpenBlob* TDataCursor::FindBlob(std::int32_t handle) {
    for (TOpenBlob& blob : blobs_)
        if (blob.handle == handle) return &blob;
    return nullptr;
}

const TDataCursor::TOpenBlob* TDataCursor::FindBlob(std::int32_t handle) const {
    for (const TOpenBlob& blob : blobs_)
        if (blob.handle == handle) return &blob;
    return nullptr;
}

// Zero is refused before the search, because in a slot it means an empty BLOB with no buffer.
bool TDataCursor::ValidBlobBufferHandle(std::int32_t handle) const {
    return handle != 0 && FindBlob(handle) != nullptr;
}

// The slot starts with a flag byte, then comes the four-byte reference, then the signature. For a
// field at offset 20 the flag is byte 20, the reference bytes 21 to 24, and the signature starts
// at 25. A negative reference is a handle, zero means nothing is stored, and a positive one points
// into the BLOB file.
std::int32_t TDataCursor::BlobReference(const TFieldDefinition& field,
                                        const std::uint8_t* record) const {
    return le::GetI32(record, field.GetOffset() + 1u);
}

// Answers false for a field of another type instead of raising. Callers ask this before OpenBlob
// to learn whether the buffer was open already and so must not be freed by them.
bool TDataCursor::ValidBlobHandle(std::uint16_t field, const std::uint8_t* record,
                                  bool physical) const {
    const TFieldDefinition& def = LookupField(field, physical);
    if (def.GetType() != fldBlob) return false;
    const std::int32_t reference = BlobReference(def, record);
    return reference < 0 && ValidBlobBufferHandle(reference);
}

// A table with a BLOB file keeps the content in `buffer`; without one the bytes live in the vector
// `empty`.
std::int32_t TDataCursor::BlobSizeOf(const TOpenBlob& blob) const {
    return blob.buffer ? blob.buffer->GetSize() : static_cast<std::int32_t>(blob.empty.size());
}

std::uint8_t* TDataCursor::BlobData(TOpenBlob& blob) {
    return blob.buffer ? blob.buffer->GetBuffer() : blob.empty.data();
}

// Resizing a file-backed buffer also marks it modified, so the next FlushBlobBuffers picks it up.
// The vector has no such mark and the flush skips it.
void TDataCursor::ResizeBlob(TOpenBlob& blob, std::int32_t size) {
    if (blob.buffer) blob.buffer->SetSize(size), blob.buffer->SetModified(true);
    else blob.empty.resize(static_cast<std::size_t>(size));
}

// Puts a buffer behind the field's slot and replaces the stored reference in `record` with the new
// handle. Failures the code can report are returned as codes, with the list and the record
// unchanged.
std::uint16_t TDataCursor::OpenBlob(std::uint16_t field, std::uint8_t* record, bool physical,
                                    TBlobOpenMode mode) {
    const TFieldDefinition& def = LookupField(field, physical);
    if (def.GetType() != fldBlob) return ec::kInvalidBlobField;
    const std::int32_t reference = BlobReference(def, record);
    // A slot that already holds a handle is left as it is: an open buffer counts as success and
    // keeps its first mode, while an unknown handle is an error.
    if (reference < 0) return ValidBlobBufferHandle(reference) ? 0 : ec::kInvalidBlobOffset;
    if (blobs_.size() >= kMaxOpenBlobs) return ec::kTooManyBlobs;
    TOpenBlob blob;
    blob.handle = nextBlobHandle_;
    blob.fieldNumber = def.GetNumber();
    // The handle is about to overwrite the reference in the record, so this copy is what FreeBlob
    // and UpdateBlobOffsets put back.
    blob.storedReference = reference;
    blob.mode = mode;
    if (TBlobFile* file = table_->BlobFile()) {
        const std::int32_t signature = le::GetI32(record, def.GetOffset() + kBlobSignatureOffset);
        blob.buffer = std::make_unique<TBlobBuffer>(*file, this, GetBlobRecord(record), reference,
                                                    signature);
        // Reference 0 has no stored content to load. Reading comes before the list and the record
        // change, so an exception here leaves both as they were.
        if (reference != 0) blob.buffer->Read();
    }
    // Handles count down from -1 and wrap before reaching 0.
    nextBlobHandle_ = nextBlobHandle_ == INT32_MIN ? -1 : nextBlobHandle_ - 1;
    const std::int32_t handle = blob.handle;
    blobs_.push_back(std::move(blob));
    std::int32_t stored = handle;
    InternalPutField(def, record, false, &stored);
    return 0;
}

// The shared entry check of the calls that need an open buffer. A slot with a stored reference or
// zero counts as not open and gives kInvalidBlobHandle; on success `blob` points into blobs_.
std::uint16_t TDataCursor::CheckBlobField(std::uint16_t field, const std::uint8_t* record,
                                          bool physical, TOpenBlob*& blob) {
    const TFieldDefinition& def = LookupField(field, physical);
    if (def.GetType() != fldBlob) return ec::kInvalidBlobField;
    const std::int32_t reference = BlobReference(def, record);
    blob = reference < 0 ? FindBlob(reference) : nullptr;
    return blob == nullptr ? ec::kInvalidBlobHandle : 0;
}

// Closes the buffer without flushing it and puts the stored reference back in the slot. That
// reference is the one from opening, or the new first block if FlushBlobBuffers has run since.
std::uint16_t TDataCursor::FreeBlob(std::uint16_t field, std::uint8_t* record, bool physical) {
    TOpenBlob* blob = nullptr;
    if (const std::uint16_t code = CheckBlobField(field, record, physical, blob)) return code;
    // Copied first, because the erase below ends the life of the entry `blob` points to.
    const std::int32_t stored = blob->storedReference;
    blobs_.erase(blobs_.begin() + (blob - blobs_.data()));
    InternalPutField(LookupField(field, physical), record, false, &stored);
    return 0;
}

// Copies what is there and reports a short read through the code. With 10 bytes, offset 8 and
// count 5, two bytes are copied, `read` is 2, and kEndOfBlob is returned because 13 is past 10.
// Callers must therefore look at `read` even when the code is not 0.
std::uint16_t TDataCursor::GetBlob(std::uint16_t field, const std::uint8_t* record, bool physical,
                                   std::int32_t& read, std::int32_t count, void* dest,
                                   std::int32_t offset) {
    read = 0;
    TOpenBlob* blob = nullptr;
    if (const std::uint16_t code = CheckBlobField(field, record, physical, blob)) return code;
    if (count < 0 || offset < 0) return ec::kInvalidBlobLength;
    const std::int64_t size = BlobSizeOf(*blob);
    // An offset past the end would make this negative; it is raised to 0, so nothing is copied.
    const std::int64_t available = std::max<std::int64_t>(0, size - offset);
    read = static_cast<std::int32_t>(std::min<std::int64_t>(count, available));
    if (read > 0) std::memcpy(dest, BlobData(*blob) + offset, static_cast<std::size_t>(read));
    return static_cast<std::int64_t>(offset) + count > size ? ec::kEndOfBlob : 0;
}

std::uint16_t TDataCursor::PutBlob(std::uint16_t field, std::uint8_t* record, bool physical,
                                   std::int32_t count, const void* source, std::int32_t offset) {
    TOpenBlob* blob = nullptr;
    if (const std::uint16_t code = CheckBlobField(field, record, physical, blob)) return code;
    // The sum is formed in 64 bits, so two large values cannot overflow before the test. Past it,
    // offset + count fits the 32-bit arithmetic below.
    if (count < 0 || offset < 0 || static_cast<std::int64_t>(offset) + count > INT32_MAX)
        return ec::kInvalidBlobLength;
    // A write past the end grows the BLOB, but one inside it keeps the size: 10 bytes written at
    // offset 8 with count 5 become 13.
    if (offset + count > BlobSizeOf(*blob)) ResizeBlob(*blob, offset + count);
    if (count > 0) std::memcpy(BlobData(*blob) + offset, source, static_cast<std::size_t>(count));
    // A write within the present size does not pass through ResizeBlob, so the mark has to be set
    // here for the flush to see it.
    if (blob->buffer) blob->buffer->SetModified(true);
    const std::int32_t handle = blob->handle;
    InternalPutField(LookupField(field, physical), record, false, &handle);
    return 0;
}

// Sets the size exactly, so a larger value grows the BLOB. Size 0 on a file-backed buffer makes
// the next flush remove the stored BLOB.
std::uint16_t TDataCursor::TruncateBlob(std::uint16_t field, std::uint8_t* record, bool physical,
                                        std::int32_t size) {
    TOpenBlob* blob = nullptr;
    if (const std::uint16_t code = CheckBlobField(field, record, physical, blob)) return code;
    if (size < 0) return ec::kInvalidBlobLength;
    ResizeBlob(*blob, size);
    const std::int32_t handle = blob->handle;
    InternalPutField(LookupField(field, physical), record, false, &handle);
    return 0;
}

std::uint16_t TDataCursor::GetBlobSize(std::uint16_t field, const std::uint8_t* record,
                                       bool physical, std::int32_t& size) {
    size = 0;
    TOpenBlob* blob = nullptr;
    if (const std::uint16_t code = CheckBlobField(field, record, physical, blob)) return code;
    size = BlobSizeOf(*blob);
    return 0;
}

// A new buffer on `record` holding the current record's BLOB of `field`.
void TDataCursor::CopyBlobInto(std::uint16_t field, std::uint8_t* record) {
    const auto raise = [&](std::uint16_t code) {
        if (code != 0) Raise(code, GetFieldDefinition(field).GetName());
    };
    std::uint8_t* source = currentRecord_.data();
    // Remembered before opening, so that a buffer the caller already had on the current record
    // survives this copy.
    const bool wasOpen = ValidBlobHandle(field, source, false);
    raise(OpenBlob(field, source, false, bomRead));
    std::int32_t size = 0;
    raise(GetBlobSize(field, source, false, size));
    // The bytes pass through a copy of their own, since the source buffer may be freed before the
    // target's is opened.
    std::vector<std::uint8_t> content(static_cast<std::size_t>(size));
    std::int32_t read = 0;
    // Asking for exactly `size` bytes from offset 0 ends at the end, not past it, so even an empty
    // BLOB returns 0 here and does not raise.
    raise(GetBlob(field, source, false, read, size, content.data(), 0));
    if (!wasOpen) raise(FreeBlob(field, source, false));
    // The target may carry the source's reference or handle. Left in place, a live handle would
    // pass as already open and PutBlob would write into the source's buffer.
    le::PutI32(record, GetFieldDefinition(field).GetOffset() + 1u, 0);
    raise(OpenBlob(field, record, false, bomReadWrite));
    raise(PutBlob(field, record, false, size, content.data(), 0));
}

// Empties the buffers but leaves them open and marked modified; the stored BLOBs go when
// FlushBlobBuffers runs.
void TDataCursor::DeleteAllBlobs(std::uint8_t* record) {
    for (std::uint16_t position = 1; position <= fieldCount_; ++position) {
        if (GetFieldDefinition(position).GetType() != fldBlob) continue;
        std::uint16_t code = OpenBlob(position, record, false, bomReadWrite);
        if (code == 0) code = TruncateBlob(position, record, false, 0);
        if (code != 0) Raise(code, GetFieldDefinition(position).GetName());
    }
}

// Visits the BLOB slots of a record that hold the handle of an open buffer.
template <typename Visit>
static void ForEachOpenBlobSlot(TDataCursor& cursor, std::uint8_t* record, bool physical,
                                Visit visit) {
    const std::uint16_t count = physical ? cursor.GetPhysicalFieldCount() : cursor.GetFieldCount();
    for (std::uint16_t position = 1; position <= count; ++position) {
        const TFieldDefinition& field = physical ? cursor.GetPhysicalFieldDefinitionByPos(position)
                                                 : cursor.GetFieldDefinitionByPos(position);
        if (field.GetType() != fldBlob) continue;
        const std::int32_t handle = le::GetI32(record, field.GetOffset() + 1u);
        // Handles not in the list are passed over, which is why the visitors below may dereference
        // FindBlob without a test.
        if (handle < 0 && cursor.ValidBlobBufferHandle(handle)) visit(field, handle);
    }
}

// Turns handles back into stored references, so it has to follow FlushBlobBuffers, which sets the
// new first block. Afterwards the record no longer leads to its buffers, though they stay in
// blobs_.
void TDataCursor::UpdateBlobOffsets(std::uint8_t* record, bool physical) {
    ForEachOpenBlobSlot(*this, record, physical, [&](const TFieldDefinition& field, std::int32_t handle) {
        const TOpenBlob& blob = *FindBlob(handle);
        le::PutI32(record, field.GetOffset() + 1u, blob.storedReference);
        record[field.GetOffset()] = blob.storedReference != 0 ? 1 : 0;
    });
}

// Needs the handles still in the slots, so it runs before UpdateBlobOffsets, and before the flush
// so that buffer and record carry the same new signature when the buffer is written.
void TDataCursor::UpdateBlobSignatures(std::uint8_t* record, bool physical) {
    ForEachOpenBlobSlot(*this, record, physical, [&](const TFieldDefinition& field, std::int32_t handle) {
        TOpenBlob& blob = *FindBlob(handle);
        if (!blob.buffer || !blob.buffer->GetModified()) return;
        const std::int32_t signature = table_->DataFile().GetNextFreeBlobSignature();
        blob.buffer->SetSignature(signature);
        le::PutI32(record, field.GetOffset() + kBlobSignatureOffset, signature);
    });
}

// Every modified buffer belongs to the record being stored; one of another
// record would be written into the wrong chain.
void TDataCursor::FlushBlobBuffers() {
    std::int32_t record = 0;
    // Tells "no modified buffer seen yet" apart from a real record number. The whole list is
    // checked before the first write: buffers of records 7, 7 and 9 raise at the third with
    // nothing written.
    bool first = true;
    for (const TOpenBlob& blob : blobs_) {
        if (!blob.buffer || !blob.buffer->GetModified()) continue;
        if (!first && blob.buffer->GetRecordNumber() != record) Raise(ec::kBlobBuffersCorrupt);
        record = blob.buffer->GetRecordNumber();
        first = false;
    }
    for (TOpenBlob& blob : blobs_) {
        if (!blob.buffer || !blob.buffer->GetModified()) continue;
        if (blob.buffer->GetSize() <= 0) {
            blob.buffer->Remove();
            // Cleared so that a later flush does not remove the same BLOB again.
            blob.buffer->SetModified(false);
        } else {
            blob.buffer->Write();
        }
        blob.storedReference = blob.buffer->GetSize() <= 0 ? 0 : blob.buffer->GetFirstBlock();
    }
}

// Drops the buffers from the newest back, with no flush and without touching a record. Slots that
// still hold a handle keep it, and it then fails the lookup.
void TDataCursor::FreeAllBlobs() {
    while (!blobs_.empty()) blobs_.pop_back();
}

}  // namespace veldor::engine
