// TDataTable: the whole-table image of an in-memory table. Layout: int32
// data length, the data file's bytes, int32 index length, the index file's
// bytes, and for a table with BLOB fields int32 BLOB length and the BLOB
// file's bytes (lengths little-endian).
//
// An image to load comes from outside: it is checked whole before any file
// changes, and a table whose files another table object uses is refused.
#include "engine/storage/data_table.h"

#include "engine/storage/data_header.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/index_header.h"
#include "engine/storage/little_endian.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace veldor::engine {

namespace {

constexpr std::size_t kImageLengthSize = 4;
constexpr std::size_t kImageGranularity = 65535;

struct TImagePart {
    std::size_t offset = 0;  // of the part's bytes
    std::int32_t length = 0;
};

// The parts of an image, or false when its lengths do not describe it
// exactly.
bool SplitImage(const std::vector<std::uint8_t>& image, std::size_t parts,
                std::vector<TImagePart>& found) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < parts; ++i) {
        if (image.size() - at < kImageLengthSize) return false;
        const std::int32_t length = le::GetI32(image.data(), at);
        at += kImageLengthSize;
        if (length < 0 || static_cast<std::size_t>(length) > image.size() - at) return false;
        found.push_back({at, length});
        at += static_cast<std::size_t>(length);
    }
    return at == image.size();
}

std::int32_t ReadWhole(TFileHandler& file, std::vector<std::uint8_t>& into) {
    const std::int32_t size = file.GetSize();
    const std::size_t start = into.size();
    into.resize(start + kImageLengthSize + static_cast<std::size_t>(size));
    le::PutI32(into.data(), start, size);
    file.SeekTo(0, ec::kReadError);
    if (size > 0) file.Read(into.data() + start + kImageLengthSize, size);
    return size;
}

void WriteWhole(TFileHandler& file, const std::uint8_t* bytes, std::int32_t length) {
    TFileHandlerLock lock(file);
    file.SeekTo(0, ec::kWriteError);
    if (length > 0) file.Write(bytes, length);
    file.Write(nullptr, 0);
}

}  // namespace

void TDataTable::LockImageSections() {
    if (imageSectionsHeld_) return;
    dataFile_->LockFileHandler();
    indexFile_->LockFileHandler();
    if (HasBlobFile()) blobFile_->LockFileHandler();
    imageSectionsHeld_ = true;
}

void TDataTable::UnlockImageSections() {
    if (!imageSectionsHeld_) return;
    if (HasBlobFile()) blobFile_->UnlockFileHandler();
    indexFile_->UnlockFileHandler();
    dataFile_->UnlockFileHandler();
    imageSectionsHeld_ = false;
}

void TDataTable::ResizeMemoryBuffer(std::int32_t size) {
    if (size < 0) Raise(ec::kInvalidMemoryLength);
    const std::size_t rounded =
        (static_cast<std::size_t>(size) + kImageGranularity - 1) / kImageGranularity *
        kImageGranularity;
    image_.reserve(rounded);
    image_.resize(static_cast<std::size_t>(size));
}

void TDataTable::BeginBufferLoad() {
    if (!isOpen_ || !inMemory_) return;
    LockImageSections();
    try {
        image_.clear();
        ReadWhole(*dataFile_, image_);
        ReadWhole(*indexFile_, image_);
        if (HasBlobFile()) ReadWhole(*blobFile_, image_);
    } catch (...) {
        image_.clear();
        UnlockImageSections();
        throw;
    }
}

std::int32_t TDataTable::LoadFromBuffer(void* destination, std::int32_t offset,
                                        std::int32_t count) {
    if (!isOpen_ || !inMemory_ || offset < 0 || count <= 0) return 0;
    if (static_cast<std::size_t>(offset) >= image_.size()) return 0;
    const std::size_t copied =
        std::min(static_cast<std::size_t>(count), image_.size() - static_cast<std::size_t>(offset));
    std::memcpy(destination, image_.data() + offset, copied);
    return static_cast<std::int32_t>(copied);
}

void TDataTable::EndBufferLoad() {
    if (!isOpen_ || !inMemory_) return;
    image_.clear();
    image_.shrink_to_fit();
    UnlockImageSections();
}

void TDataTable::BeginBufferSave() {
    if (!isOpen_ || !inMemory_) return;
    LockImageSections();
    image_.clear();
}

std::int32_t TDataTable::SaveToBuffer(const void* source, std::int32_t offset,
                                      std::int32_t count) {
    if (!isOpen_ || !inMemory_) return 0;
    if (offset < 0 || count < 0 ||
        std::int64_t{offset} + count > std::numeric_limits<std::int32_t>::max())
        Raise(ec::kInvalidMemoryLength);
    if (count == 0) {
        ResizeMemoryBuffer(offset);
        return 0;
    }
    if (image_.size() < static_cast<std::size_t>(offset) + count) ResizeMemoryBuffer(offset + count);
    std::memcpy(image_.data() + offset, source, static_cast<std::size_t>(count));
    return count;
}

// The whole image before any file changes: its lengths add up to its size,
// the data part holds at least a header, the index part whole pages, and a
// BLOB part is there exactly when this table has BLOB fields.
void TDataTable::CheckImage() const {
    const bool blobs = HasBlobFile();
    std::vector<TImagePart> parts;
    if (!SplitImage(image_, blobs ? 3 : 2, parts)) Raise(ec::kInvalidMemoryLength);
    if (parts[0].length < static_cast<std::int32_t>(kDataHeaderSize) ||
        parts[1].length < static_cast<std::int32_t>(kIndexPageSize) ||
        parts[1].length % static_cast<std::int32_t>(kIndexPageSize) != 0)
        Raise(ec::kInvalidMemoryLength);
    TDataHeader header;
    std::memcpy(header.Bytes(), image_.data() + parts[0].offset, kDataHeaderSize);
    if ((header.GetBlobFieldCount() > 0) != blobs) Raise(ec::kInvalidMemoryLength);
}

void TDataTable::EndBufferSave() {
    if (!isOpen_ || !inMemory_) return;
    try {
        // Only this table object may have the files open while they change.
        if (dataFile_->GetFile()->GetHandleCount() > 1 ||
            indexFile_->GetFile()->GetHandleCount() > 1)
            Raise(ec::kAccessDenied);
        if (image_.empty()) {
            ClearHeaders();
            FlushFiles(false, true, true);
            FreeBuffers(false, false);
        } else {
            CheckImage();
            RestoreFromImage();
        }
    } catch (...) {
        image_.clear();
        UnlockImageSections();
        throw;
    }
    image_.clear();
    image_.shrink_to_fit();
    UnlockImageSections();
}

void TDataTable::WriteImageParts(const std::vector<std::uint8_t>& image) {
    std::vector<TImagePart> parts;
    SplitImage(image, HasBlobFile() ? 3 : 2, parts);
    WriteWhole(*dataFile_, image.data() + parts[0].offset, parts[0].length);
    WriteWhole(*indexFile_, image.data() + parts[1].offset, parts[1].length);
    if (HasBlobFile()) WriteWhole(*blobFile_, image.data() + parts[2].offset, parts[2].length);
}

void TDataTable::ReloadFiles() {
    dataFile_->ReloadFromFile();
    indexFile_->FreePageBuffers(true);
    indexFile_->ReadHeader();
    if (!HasBlobFile()) return;
    blobFile_->FreeBlockBuffers();
    blobFile_->ReadHeader();
    blobFile_->CheckHeader();
}

// Writes each file's part and reads every header and definition again; an
// image whose headers the files refuse puts the previous content back.
void TDataTable::RestoreFromImage() {
    std::vector<std::uint8_t> previous;
    ReadWhole(*dataFile_, previous);
    ReadWhole(*indexFile_, previous);
    if (HasBlobFile()) ReadWhole(*blobFile_, previous);
    WriteImageParts(image_);
    try {
        ReloadFiles();
    } catch (const EVELDOREngineError&) {
        WriteImageParts(previous);
        ReloadFiles();
        Raise(ec::kInvalidMemoryLength);
    }
}

}  // namespace veldor::engine
