// TIndexFile: creating and opening, the header and the index definitions.
#include "engine/storage/index_file.h"

#include "engine/storage/engine_error.h"
#include "engine/storage/update_stamp.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/field_types.h"
#include "engine/storage/file_names.h"
#include "engine/storage/scramble.h"
#include "engine/text/text_util.h"

#include <algorithm>

namespace veldor::engine {

namespace {

constexpr std::size_t kInitialBufferSize = 16384;

}  // namespace

// The owner is kept as a plain pointer and asked for the table name, the encryption setting and
// field definitions, so it has to outlive this object.
TIndexFile::TIndexFile(TIndexFileOwner* owner)
    : owner_(owner),
      readBuffer_(kIndexPageSize),
      writeBuffer_(kInitialBufferSize),
      stack_(this) {}

TIndexFile::~TIndexFile() {
    // Pages refer back to this file; drop them before the members go.
    for (auto& cache : caches_) cache.sorted.clear();
    stack_.FreeAllPages();
}

void TIndexFile::Raise(std::uint16_t code) const {
    RaiseError(code, owner_->GetTableName());
}

// Builds the header of an index file without pages: its size is that of the header alone, and the
// one defined slot is the deleted index, uncompressed and with a fixed key size. The header is
// marked as changed so that the next WriteHeader stores it even when not forced.
void TIndexFile::CreateFile() {
    header_.Clear();
    header_.SetVersion(kIndexFileVersion);
    header_.SetFileSize(static_cast<std::int32_t>(kIndexHeaderSize));
    TIndexDefinition deleted;
    deleted.SetName(kDeletedIndexName);
    deleted.SetKeySize(kDeletedIndexKeySize);
    deleted.SetCompression(icNone);
    header_.SetSlot(kDeletedIndexSlot, deleted);
    header_.SetHeaderChanged(true);
    TFileHandler::CreateFile();
    ResetCaches();
    extendedInProcess_ = false;
}

// Opening an open file does nothing. If the header cannot be read or fails its checks, the file is
// closed again before the error goes on, so a failed open leaves no handle behind.
void TIndexFile::OpenFile() {
    if (GetIsOpen()) return;
    TFileHandler::OpenFile();
    try {
        ReadHeader();
        ResetCaches();
        extendedInProcess_ = false;
    } catch (...) {
        TFileHandler::CloseFile();
        throw;
    }
}

// The buffers and pages are let go while the file is still open; the handle is closed last.
void TIndexFile::CloseFile() {
    FreePageBuffers(true);
    stack_.FreeAllPages();
    TFileHandler::CloseFile();
}

void TIndexFile::ResetCaches() {
    FreePageBuffers(true);
    for (auto& cache : caches_) cache.capacity = kInitialSlotCapacity;
    statistics_ = {};
}

// Reads the stored header into `header` and leaves header_ alone, so callers can compare or check
// before they accept it. The image is marked as unchanged because it came straight from the file.
void TIndexFile::ReadHeaderImage(TIndexHeader& header) {
    {
        TFileHandlerLock lock(*this);
        const auto read = ReadAt(0, header.Bytes(), kIndexHeaderSize, true, ec::kReadError);
        if (read != static_cast<std::int32_t>(kIndexHeaderSize)) {
            // A repair mends a header cut short: what is missing reads as zeros.
            if (headerChecks_) Raise(ec::kHeaderCorrupt);
            // The max turns a negative count into 0, in which case the whole header is zeroed.
            std::fill(header.Bytes() + std::max<std::int32_t>(read, 0),
                      header.Bytes() + kIndexHeaderSize, std::uint8_t{0});
        }
    }
    if (owner_->GetEncrypted())
        DecryptBuffer(header.Bytes(), kIndexHeaderSize, GetScrambleSettings().data);
    header.SetHeaderChanged(false);
}

// Pages written before a crash can lie past the stored file size (pages go
// out before the header); new pages start past them so none is handed out
// twice.
void TIndexFile::TakeHeader(const TIndexHeader& header) {
    // Accepts a header and corrects its file size from the real one.
    header_ = header;
    // The division drops an incomplete page at the end: if pages were 4096 bytes, a file of 10000
    // would count as 8192.
    const std::int64_t real = GetSize() / static_cast<std::int64_t>(kIndexPageSize) *
                              static_cast<std::int64_t>(kIndexPageSize);
    // The size is raised but not lowered, and a real size above the limit leaves the stored value
    // in place.
    if (real > header_.GetFileSize() && real <= kMaxIndexFileSize)
        header_.SetFileSize(static_cast<std::int32_t>(real));
}

// CheckHeader works on header_, so the new header is put there first and the previous one is
// restored if the check raises. TakeHeader comes after the check, which therefore sees the size as
// stored and not the corrected one.
void TIndexFile::ReadHeader() {
    TIndexHeader fresh;
    ReadHeaderImage(fresh);
    const TIndexHeader previous = header_;
    header_ = fresh;
    try {
        if (headerChecks_) CheckHeader();
    } catch (...) {
        header_ = previous;
        throw;
    }
    TakeHeader(fresh);
}

// Does nothing for an unchanged header unless forced.
void TIndexFile::WriteHeader(bool force) {
    if (!force && !header_.GetHeaderChanged()) return;
    // The stamp moves on before the image is taken, so that CheckForChanges in another user of the
    // file sees a difference.
    header_.SetUpdateStamp(NextUpdateStamp(header_.GetUpdateStamp()));
    // Encryption works on a copy; header_ stays readable in memory.
    TIndexHeader image = header_;
    if (owner_->GetEncrypted())
        EncryptBuffer(image.Bytes(), kIndexHeaderSize, GetScrambleSettings().data);
    {
        TFileHandlerLock lock(*this);
        SeekTo(0, ec::kWriteError);
        Write(image.Bytes(), kIndexHeaderSize);
    }
    // Cleared after the write, so a write that raises leaves the header marked and a later call
    // tries again.
    header_.SetHeaderChanged(false);
}

// Advances the stamp in memory and informs the owner; writing the header is left to WriteHeader.
void TIndexFile::UpdateHeaderStamp() {
    header_.SetUpdateStamp(NextUpdateStamp(header_.GetUpdateStamp()));
    owner_->MarkTableChanged();
}

// Tells whether the stored header carries another stamp than the one in memory, and takes it over
// if so. With equal stamps header_ stays untouched, including changes not yet written. The page
// buffers are not dropped here, so after true they may hold older pages.
bool TIndexFile::CheckForChanges() {
    TIndexHeader fresh;
    ReadHeaderImage(fresh);
    if (fresh.GetUpdateStamp() == header_.GetUpdateStamp()) return false;
    const TIndexHeader previous = header_;
    header_ = fresh;
    try {
        CheckHeader();
    } catch (...) {
        header_ = previous;
        throw;
    }
    TakeHeader(fresh);
    return true;
}

// Empties all indexes but keeps their definitions.
void TIndexFile::ClearHeader() {
    // The buffered pages belong to the part of the file that is about to be cut, so they go first.
    FreePageBuffers(true);
    {
        TFileHandlerLock lock(*this);
        SeekTo(kIndexHeaderSize, ec::kWriteError);
        // Writing zero bytes cuts the file at the current position, just behind the header.
        Write(nullptr, 0);
    }
    header_.SetFileSize(static_cast<std::int32_t>(kIndexHeaderSize));
    header_.SetActiveRecordCount(0);
    // Every slot, in use or not: a stale pointer past the count would come
    // back with the next index added there.
    for (std::uint8_t slot = 0; slot < kIndexSlotCount; ++slot) {
        TIndexDefinition definition = header_.GetSlot(slot);
        definition.SetRootPage(0);
        definition.SetFreePage(0);
        header_.SetSlot(slot, definition);
    }
    extendedInProcess_ = false;
    header_.SetHeaderChanged(true);
}

// Adds up the storage size of the key fields plus one byte for each, and the record id bytes if
// the index is not unique. Fields of 4 and 20 bytes give 5 + 21 = 26 for a unique index. An
// unknown field makes the result 0, and an index without fields gets no record id bytes either, so
// 0 stands for no usable key.
std::uint32_t TIndexFile::ComputeKeySize(const TIndexDefinition& definition) const {
    std::uint32_t size = 0;
    const std::uint8_t count = std::min(definition.GetFieldCount(), kMaxKeyFields);
    for (std::uint8_t i = 0; i < count; ++i) {
        const TFieldDefinition* field = owner_->GetKeyField(definition.GetField(i));
        if (field == nullptr) return 0;
        size += field->GetStorageSize() + 1u;
    }
    if (size != 0 && !definition.GetUnique()) size += kRecordIdKeyBytes;
    return size;
}

// Fills the primary slot, which must be empty; key size 0 is the sign of that. A definition
// without fields is the request for a table with no primary index.
void TIndexFile::AddPrimaryIndex(const TIndexDefinition& definition) {
    if (header_.GetSlot(kPrimaryIndexSlot).GetKeySize() != 0) Raise(ec::kPrimaryExists);
    if (definition.GetFieldCount() > kMaxKeyFields) Raise(ec::kIndexLimits);
    if (definition.GetFieldCount() == 0) {
        SetNoPrimaryIndex(true);
        return;
    }
    header_.SetNoPrimaryIndex(false);
    // The stored definition is built up from a blank one, so whatever root page the caller's
    // definition carries is not taken over.
    TIndexDefinition stored;
    stored.SetName("");
    stored.SetDescending(definition.GetDescending());
    stored.SetCaseInsensitive(definition.GetCaseInsensitive());
    // Unique whatever the caller asked for, so the key size includes no record id bytes and can be
    // compared directly with the limit for field bytes.
    stored.SetUnique(true);
    stored.SetCompression(definition.GetCompression());
    stored.SetFieldCount(definition.GetFieldCount());
    for (std::uint8_t i = 0; i < definition.GetFieldCount(); ++i) {
        const TFieldDefinition* field = owner_->GetKeyField(definition.GetField(i));
        if (field == nullptr) RaiseError(ec::kInvalidIndexField, GetTableName(), "", kPrimaryIndexName);
        if (field->GetType() == fldBlob)
            RaiseError(ec::kInvalidIndexFieldType, GetTableName(), field->GetName(),
                       kPrimaryIndexName);
        stored.SetField(i, definition.GetField(i));
        stored.SetFieldDescending(i, definition.GetFieldDescending(i));
    }
    const std::uint32_t keySize = ComputeKeySize(stored);
    if (keySize > kMaxKeyFieldBytes || definition.GetCompression() > icFull)
        RaiseError(ec::kIndexLimits, GetTableName(), "", kPrimaryIndexName);
    stored.SetKeySize(static_cast<std::uint16_t>(keySize));
    // Pages freed from an earlier primary index stay available to the new one.
    stored.SetFreePage(header_.GetSlot(kPrimaryIndexSlot).GetFreePage());
    header_.SetSlot(kPrimaryIndexSlot, stored);
    header_.SetHeaderChanged(true);
}

// Secondary indexes occupy slots 1 to the index count without gaps, and a new one goes to the slot
// after the last. The checks come before the first change to header_, so a refused definition
// leaves the header as it was.
void TIndexFile::AddSecondaryIndex(const TIndexDefinition& definition) {
    const std::uint8_t count = header_.GetIndexCount();
    const std::string name = definition.GetName();
    if (count >= kMaxSecondaryIndexes || definition.GetFieldCount() > kMaxKeyFields ||
        definition.GetFieldCount() == 0 || definition.GetCompression() > icFull)
        RaiseError(ec::kIndexLimits, GetTableName(), "", name);
    // Blanks around the name do not count in the checks: a name of blanks is missing, and two
    // names that differ in outer blanks or case are the same.
    const std::string trimmed = TrimName(name);
    if (trimmed.empty()) RaiseError(ec::kIndexNameMissing, GetTableName());
    if (!IsIndexNameStart(static_cast<unsigned char>(trimmed[0])))
        RaiseError(ec::kInvalidIndexName, GetTableName(), "", name);
    for (std::uint8_t slot = 1; slot <= count; ++slot)
        if (SameText(TrimName(header_.GetSlot(slot).GetName()), trimmed))
            RaiseError(ec::kIndexExists, GetTableName(), "", name);
    TIndexDefinition stored = definition;
    for (std::uint8_t i = 0; i < definition.GetFieldCount(); ++i) {
        const TFieldDefinition* field = owner_->GetKeyField(definition.GetField(i));
        if (field == nullptr) RaiseError(ec::kInvalidIndexField, GetTableName(), "", name);
        if (field->GetType() == fldBlob)
            RaiseError(ec::kInvalidIndexFieldType, GetTableName(), field->GetName(), name);
    }
    // Entries past the field count are cleared, so nothing left over in the caller's definition
    // reaches the file.
    for (std::size_t i = definition.GetFieldCount(); i < kMaxKeyFields; ++i) {
        stored.SetField(i, 0);
        stored.SetFieldDescending(i, false);
    }
    // The limit applies to the fields alone, so the record id bytes are taken off again. The
    // subtraction cannot go below zero, because the loop above has found each field and there is
    // at least one.
    const std::uint32_t fieldBytes =
        ComputeKeySize(stored) - (stored.GetUnique() ? 0 : kRecordIdKeyBytes);
    if (fieldBytes > kMaxKeyFieldBytes) RaiseError(ec::kIndexLimits, GetTableName(), "", name);
    stored.SetKeySize(static_cast<std::uint16_t>(ComputeKeySize(stored)));
    // The new index starts without a tree, whatever root the caller's definition held.
    stored.SetRootPage(0);
    // The pages of an index deleted from this slot come back to use.
    stored.SetFreePage(header_.GetSlot(count + 1u).GetFreePage());
    stored.SetRemovalMark(false);
    header_.SetSlot(count + 1u, stored);
    header_.SetIndexCount(static_cast<std::uint8_t>(count + 1));
    header_.SetHeaderChanged(true);
}

// The primary slot is cleared in place, whatever `removeDefinition` says. A secondary index is
// taken out of the row of slots, and a slot past the count is ignored.
void TIndexFile::DeleteIndex(std::uint8_t slot, bool removeDefinition) {
    if (slot == kPrimaryIndexSlot) {
        SetNoPrimaryIndex(true);
        return;
    }
    const std::uint8_t count = header_.GetIndexCount();
    if (!removeDefinition || slot > count) return;
    // The caches follow slot numbers, which move.
    FlushPageBuffers();
    // Flushed first, because pages not yet written would be lost with their buffers.
    FreePageBuffers(false);
    const TIndexDefinition removed = header_.GetSlot(slot);
    // Copies upwards from the deleted slot, so a definition is read before it is overwritten. With
    // 4 indexes and slot 2 deleted, 3 moves to 2 and 4 to 3, the removed one is put in slot 4 and
    // the count becomes 3. AddSecondaryIndex next uses slot 4 and finds the old free chain there.
    for (std::uint8_t i = slot; i < count; ++i) header_.SetSlot(i, header_.GetSlot(i + 1u));
    header_.SetSlot(count, removed);
    header_.SetIndexCount(static_cast<std::uint8_t>(count - 1));
    header_.SetHeaderChanged(true);
}

// Returns a copy; a change to it has to be stored with SetSlot to take effect. A slot out of range
// raises, which also protects the functions below that go through here.
TIndexDefinition TIndexFile::GetIndexDefinition(std::uint8_t slot) const {
    if (slot >= kIndexSlotCount) Raise(ec::kIndexBuffersCorrupt);
    return header_.GetSlot(slot);
}

// Replaces the description of an index while the slot keeps its own free chain. The caller's root
// page and free page are not copied, as they are page offsets that need not belong to this file.
void TIndexFile::SetIndexDefinition(std::uint8_t slot, const TIndexDefinition& definition) {
    if (slot >= kIndexSlotCount) Raise(ec::kIndexBuffersCorrupt);
    TIndexDefinition stored;
    stored.SetName(definition.GetName());
    stored.SetKeySize(definition.GetKeySize());
    stored.SetDescending(definition.GetDescending());
    stored.SetCaseInsensitive(definition.GetCaseInsensitive());
    stored.SetUnique(definition.GetUnique());
    stored.SetCompression(definition.GetCompression());
    stored.SetFieldCount(definition.GetFieldCount());
    for (std::size_t i = 0; i < kMaxKeyFields; ++i) {
        stored.SetFieldDescending(i, definition.GetFieldDescending(i));
        stored.SetField(i, definition.GetField(i));
    }
    stored.SetFreePage(header_.GetSlot(slot).GetFreePage());
    header_.SetSlot(slot, stored);
    header_.SetHeaderChanged(true);
}

// Changes the name and the field list and leaves the rest as stored, including root page, key size
// and flags. It suits changes that leave the keys in the pages valid.
void TIndexFile::UpdateIndexDefinition(std::uint8_t slot, const TIndexDefinition& definition) {
    TIndexDefinition stored = GetIndexDefinition(slot);
    stored.SetName(definition.GetName());
    stored.SetFieldCount(definition.GetFieldCount());
    for (std::size_t i = 0; i < kMaxKeyFields; ++i) stored.SetField(i, definition.GetField(i));
    header_.SetSlot(slot, stored);
    header_.SetHeaderChanged(true);
}

// The slot's free chain stays: its pages are used again by the next index
// there, or by another index that runs out of free pages.
void TIndexFile::ClearIndexDefinition(std::uint8_t slot) {
    TIndexDefinition cleared;
    cleared.SetFreePage(header_.GetSlot(slot).GetFreePage());
    header_.SetSlot(slot, cleared);
    header_.SetHeaderChanged(true);
}

std::uint8_t TIndexFile::GetKeyFieldCount(std::uint8_t slot) const {
    return GetIndexDefinition(slot).GetFieldCount();
}

bool TIndexFile::GetKeyUnique(std::uint8_t slot) const {
    return GetIndexDefinition(slot).GetUnique();
}

bool TIndexFile::GetKeyDescending(std::uint8_t slot) const {
    return GetIndexDefinition(slot).GetDescending();
}

void TIndexFile::SetIndexCount(std::uint8_t count) {
    header_.SetIndexCount(count);
    header_.SetHeaderChanged(true);
}

// Setting the flag also clears the primary slot's definition; resetting it changes the flag alone,
// and AddPrimaryIndex supplies the definition.
void TIndexFile::SetNoPrimaryIndex(bool value) {
    header_.SetNoPrimaryIndex(value);
    if (value) ClearIndexDefinition(kPrimaryIndexSlot);
    header_.SetHeaderChanged(true);
}

std::int32_t TIndexFile::GetRootPtr(std::uint8_t slot) const {
    return GetIndexDefinition(slot).GetRootPage();
}

// Together with SetNextFreePagePtr this changes one offset in the slot and keeps the rest of the
// definition; the new value reaches the file with the next WriteHeader.
void TIndexFile::SetRootPtr(std::uint8_t slot, std::int32_t offset) {
    TIndexDefinition definition = GetIndexDefinition(slot);
    definition.SetRootPage(offset);
    header_.SetSlot(slot, definition);
    header_.SetHeaderChanged(true);
}

std::int32_t TIndexFile::GetNextFreePagePtr(std::uint8_t slot) const {
    const std::int32_t free = GetIndexDefinition(slot).GetFreePage();
    // Free page 0 means an empty chain, and the next page then lies at the end of the file: with a
    // file size of 40960 the result is 40960. Nothing is reserved here; the caller has to move the
    // chain or the file size on.
    return free == 0 ? header_.GetFileSize() : free;
}

void TIndexFile::SetNextFreePagePtr(std::uint8_t slot, std::int32_t offset) {
    TIndexDefinition definition = GetIndexDefinition(slot);
    definition.SetFreePage(offset);
    header_.SetSlot(slot, definition);
    header_.SetHeaderChanged(true);
}

void TIndexFile::SetFileSize(std::int32_t size) {
    header_.SetFileSize(size);
    header_.SetHeaderChanged(true);
}

void TIndexFile::SetActualRecordCount(std::int32_t count) {
    header_.SetActiveRecordCount(count);
    header_.SetHeaderChanged(true);
}

// Derived from the size in the header, so pages on a free chain are counted too. A size up to that
// of the header gives 0 and not a negative number.
std::int32_t TIndexFile::GetPageCount() const {
    const std::int32_t size = header_.GetFileSize();
    return size <= static_cast<std::int32_t>(kIndexHeaderSize)
               ? 0
               : (size - static_cast<std::int32_t>(kIndexHeaderSize)) /
                     static_cast<std::int32_t>(kIndexPageSize);
}

// A valid offset lies behind the header, on a page boundary, and leaves room for a whole page: the
// last one allowed is the file size less one page. Offset 0, used for no page, fails the first
// test, as do negative values. The 64-bit size keeps the subtraction from overflowing.
bool TIndexFile::IsValidPagePointer(std::int32_t offset) const {
    const std::int64_t size = header_.GetFileSize();
    return offset >= static_cast<std::int32_t>(kIndexHeaderSize) &&
           offset % static_cast<std::int32_t>(kIndexPageSize) == 0 &&
           offset <= size - static_cast<std::int64_t>(kIndexPageSize);
}

TPageSettings TIndexFile::GetPageSettings(std::uint8_t slot) const {
    const TIndexDefinition definition = GetIndexDefinition(slot);
    TPageSettings settings;
    settings.keySize = definition.GetKeySize();
    settings.slot = slot;
    // The deleted index has fixed settings, ascending, unique and uncompressed, whatever its slot
    // in the file says; the other slots follow their definition.
    settings.descending = slot != kDeletedIndexSlot && definition.GetDescending();
    settings.unique = slot == kDeletedIndexSlot || definition.GetUnique();
    settings.compression = slot == kDeletedIndexSlot ? std::uint8_t{icNone} : definition.GetCompression();
    return settings;
}

}  // namespace veldor::engine
