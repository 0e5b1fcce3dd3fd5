// TDataFile: creating and opening, the header and the field definitions.
#include "engine/storage/data_file.h"

#include "engine/text/text_util.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/update_stamp.h"
#include "engine/storage/field_types.h"
#include "engine/storage/file_names.h"
#include "engine/storage/scramble.h"
#include "platform/local_time.h"

#include <algorithm>

namespace veldor::engine {

namespace {

// Equals kMaxRecordSize, so the read and write buffers can each hold at least one record of the
// largest size allowed.
constexpr std::size_t kInitialBufferSize = 65535;
// Twice the largest record size, so even a table of 65535-byte records gets a cache of two.
constexpr std::uint32_t kCacheBytes = 131070;
constexpr std::uint32_t kMaxCacheRecords = 8191;

// Serves both directions: the header stores its result, and GetPassword and GetDescription run it
// again over the stored bytes to get the plain text back. That holds only while a second
// EncryptBuffer pass with the same settings undoes the first.
std::string Scrambled(std::string text) {
    auto* bytes = reinterpret_cast<std::uint8_t*>(text.data());
    EncryptBuffer(bytes, static_cast<std::uint32_t>(text.size()), GetScrambleSettings().header);
    return text;
}

}  // namespace

TDataFile::TDataFile(TDataFileOwner* owner)
    : owner_(owner),
      readBuffer_(kInitialBufferSize),
      writeBuffer_(kInitialBufferSize),
      stack_(this) {}

TDataFile::~TDataFile() {
    // Records refer back to this file; drop them before the members go.
    sorted_.clear();
    stack_.FreeAllRecords();
}

void TDataFile::Raise(std::uint16_t code) const {
    RaiseError(code, owner_->GetTableName());
}

std::int64_t TDataFile::DefinitionsSize() const {
    return static_cast<std::int64_t>(kFieldDefinitionSize) * header_.GetFieldCount();
}

// Takes the header as a parameter so that CheckStructure can measure a freshly read header before
// it replaces header_.
std::int64_t TDataFile::RecordAreaStart(const TDataHeader& header) const {
    return static_cast<std::int64_t>(kDataHeaderSize) +
           static_cast<std::int64_t>(kFieldDefinitionSize) * header.GetFieldCount();
}

// Record numbers start at 1: with 100-byte records, record 3 begins 200 bytes after the start of
// the record area. The product is taken in 64 bits because the record count and size allowed can
// exceed 32 bits together.
std::int64_t TDataFile::RecordOffset(std::int32_t number) const {
    return RecordAreaStart(header_) +
           (std::int64_t{number} - 1) * std::int64_t{header_.GetRecordSize()};
}

// The record size the loaded definitions imply, independent of the one the header states;
// CheckForChanges compares the two. Slots of 5 and 11 bytes give rco::kFirstField + 16.
std::uint32_t TDataFile::LayoutRecordSize() const {
    std::uint32_t size = rco::kFirstField;
    for (const auto& field : fields_) size += field.SlotSize();
    return size;
}

// Computed from the header's record count, not asked of the file system, so it can differ from
// GetSize while another process is appending.
std::int64_t TDataFile::GetFileSize() const {
    return RecordOffset(1) +
           static_cast<std::int64_t>(header_.GetRecordSize()) * GetPhysicalRecordsUsed();
}

// Must run after header_ has its final record size, since both limits derive from it. With
// 100-byte records one read covers 655 records and the cache holds 1310.
void TDataFile::ResetCache() {
    FreeRecordBuffers();
    const std::uint16_t size = header_.GetRecordSize();
    // A record size of 0 can get here when a damaged table is opened for repair; the test avoids
    // dividing by it.
    recordsPerRead_ = size == 0 ? 1 : std::max<std::uint32_t>(1, kInitialBufferSize / size);
    capacity_ = NormalCacheCapacity();
    statistics_ = {};
}

std::uint32_t TDataFile::NormalCacheCapacity() const {
    const std::uint16_t size = header_.GetRecordSize();
    if (size == 0) return kMaxCacheRecords;
    // Small records hit the count limit instead of the byte limit: at 10 bytes, 131070 / 10 =
    // 13107 is cut to 8191.
    return std::max<std::uint32_t>(1, std::min(kCacheBytes / size, kMaxCacheRecords));
}

// Builds the header and definitions in memory and creates the file, but writes neither of them
// itself. Both are left flagged as changed for WriteHeader and WriteFields.
void TDataFile::CreateDataFile(const TDataFileCreateParams& params) {
    header_.Clear();
    header_.SetLanguageId(params.languageId);
    header_.SetSortId(params.sortId);
    header_.SetUserMajorVersion(params.userMajorVersion);
    header_.SetUserMinorVersion(params.userMinorVersion);
    header_.SetEncrypted(params.encrypted);
    if (params.encrypted) {
        // Cut to the maximum length before scrambling, so that the stored bytes are a complete
        // scrambled text. A table that is not encrypted stores no password at all.
        header_.SetRawPassword(Scrambled(params.password.substr(0, kMaxTablePasswordLength)));
        header_.SetRawDescription(Scrambled(params.description.substr(0, kMaxDescriptionLength)));
    } else {
        header_.SetRawDescription(params.description);
    }
    // The limits are checked before CreateFile, so a refused definition leaves no new file behind.
    // The header and fields_ in memory have already been changed by then.
    if (params.fields.size() > kMaxFieldCount) Raise(ec::kFieldLimits);
    fields_ = params.fields;
    const auto blobs = std::count_if(fields_.begin(), fields_.end(),
                                     [](const auto& f) { return f.GetType() == fldBlob; });
    if (blobs > kMaxBlobFieldCount) Raise(ec::kBlobBlockSize);
    header_.SetFieldCount(static_cast<std::uint16_t>(fields_.size()));
    header_.SetBlobFieldCount(static_cast<std::uint16_t>(blobs));
    header_.SetBlobBlockSize(params.blobBlockSize);
    header_.SetVersion(kDataFileVersion);
    // The next record number is one past the last used, so 1 means an empty table and
    // GetPhysicalRecordsUsed gives 0.
    header_.SetNextRecord(1);
    std::uint32_t recordSize = rco::kFirstField;
    for (const auto& field : fields_) recordSize += field.SlotSize();
    // Checked while the sum is still 32 bits wide; narrowed to 16 bits first, a size of 65536
    // would become 0 and pass.
    if (recordSize > kMaxRecordSize) Raise(ec::kMaxRecordSize);
    header_.SetRecordSize(static_cast<std::uint16_t>(recordSize));
    header_.SetHeaderChanged(true);
    fieldsChanged_ = true;
    TFileHandler::CreateFile();
    ResetCache();
}

// Does nothing when the file is already open. If the structure is refused, the file is closed
// again before the error goes on, so a later call starts from the beginning.
void TDataFile::OpenFile() {
    if (GetIsOpen()) return;
    TFileHandler::OpenFile();
    try {
        LoadStructure();
        extendedInProcess_ = false;
    } catch (...) {
        fields_.clear();
        TFileHandler::CloseFile();
        throw;
    }
}

// The header and field definitions as the file holds them, checked.
void TDataFile::LoadStructure() {
    // The order matters: the header gives the field count, the check bounds it before memory is
    // sized by it, ReadFields fills exactly the entries assigned here, and the cache limits come
    // last from the accepted record size.
    ReadHeader();
    CheckStructure(header_, GetSize());
    fields_.assign(header_.GetFieldCount(), TFieldDefinition());
    ReadFields();
    ResetCache();
}

// Cached records go first because they belong to the replaced content and may have another record
// size. They are not brought back on failure; only the header and definitions are.
void TDataFile::ReloadFromFile() {
    FreeRecordBuffers();
    const TDataHeader previous = header_;
    std::vector<TFieldDefinition> previousFields = fields_;
    try {
        LoadStructure();
    } catch (...) {
        header_ = previous;
        fields_ = std::move(previousFields);
        throw;
    }
}

// Does not write the header or definitions, so pending changes to them need WriteHeader and
// WriteFields beforehand. header_ keeps its last values after the close.
void TDataFile::CloseFile() {
    FreeRecordBuffers();
    stack_.FreeAllRecords();
    fields_.clear();
    TFileHandler::CloseFile();
}

// What must hold before any definition or record is touched; everything a
// damaged or foreign file could use to make us read out of bounds, or read
// one record's bytes for another's.
void TDataFile::CheckStructure(const TDataHeader& header, std::int64_t fileSize) const {
    // Applies to a repair too, because ReadFields sizes its buffer and its read by this count.
    if (header.GetFieldCount() > kMaxFieldCount || fileSize < RecordAreaStart(header))
        Raise(ec::kHeaderCorrupt);
    // Repair mends record size and count from the definitions and the length.
    if (openingForRepair_) return;
    if (header.GetRecordSize() < rco::kFirstField || header.GetNextRecord() < 1)
        Raise(ec::kHeaderCorrupt);
    // Every record the header counts must be in the file. A longer file is
    // sound: another process writes its records before its header.
    const std::int64_t used = RecordAreaStart(header) + std::int64_t{header.GetRecordSize()} *
                                                            (header.GetNextRecord() - 1);
    // With 100-byte records and a next record number of 4, the file must reach at least 300 bytes
    // past the start of the record area.
    if (fileSize < used) Raise(ec::kHeaderCorrupt);
}

void TDataFile::RaiseUnlessRecordsReadable() const {
    // Only an open for repair gets here with a damaged record size.
    if (header_.GetRecordSize() < rco::kFirstField) Raise(ec::kHeaderCorrupt);
}

void TDataFile::ReadHeaderImage(TDataHeader& header) {
    TFileHandlerLock lock(*this);
    ReadAt(0, header.Bytes(), kDataHeaderSize, false, ec::kReadError);
    // The image now matches the disk, so there is nothing to write back.
    header.SetHeaderChanged(false);
}

void TDataFile::ReadHeader() {
    ReadHeaderImage(header_);
}

// Writes when the header was changed or when forced. Each write moves the update stamp on, which
// is how CheckForChanges in another process notices it.
void TDataFile::WriteHeader(bool force) {
    const bool changed = header_.GetHeaderChanged();
    if (!force && !changed) return;
    header_.SetUpdateStamp(NextUpdateStamp(header_.GetUpdateStamp()));
    header_.SetEngineBuild(kEngineBuild);
    header_.SetLastUpdated(platform::LocalDateTimeNow());
    {
        TFileHandlerLock lock(*this);
        SeekTo(0, ec::kWriteError);
        Write(header_.Bytes(), kDataHeaderSize);
    }
    // Cleared only after the write has succeeded, so an error does not make an unsaved header look
    // saved.
    header_.SetHeaderChanged(false);
}

// Advances the stamp in memory only and tells the owning table; the disk sees it with the next
// WriteHeader.
void TDataFile::UpdateHeaderStamp() {
    header_.SetUpdateStamp(NextUpdateStamp(header_.GetUpdateStamp()));
    owner_->MarkTableChanged();
}

// Empties the table but keeps its field definitions. Until WriteHeader runs, the header on disk
// still counts the removed records, and CheckStructure would refuse such a file.
void TDataFile::ClearHeader() {
    {
        TFileHandlerLock lock(*this);
        SeekTo(RecordOffset(1), ec::kWriteError);
        // A write of no bytes cuts the file at the current position, here just after the
        // definitions. If it fails, the header fields below keep their values.
        Write(nullptr, 0);
    }
    header_.SetUpdateStamp(0);
    header_.SetFirstFreeRecord(0);
    header_.SetNextRecord(1);
    header_.SetLastRecordId(0);
    header_.SetHeaderChanged(true);
}

// Changes the header in memory only; WriteHeader stores it. Without encryption the password given
// is discarded, in line with GetPassword, which then answers an empty string.
void TDataFile::UpdateHeader(const std::string& password, const std::string& description,
                             std::int32_t lastRecordId, std::uint16_t userMajor,
                             std::uint16_t userMinor) {
    if (header_.GetEncrypted()) {
        header_.SetRawPassword(Scrambled(password.substr(0, kMaxTablePasswordLength)));
        header_.SetRawDescription(Scrambled(description.substr(0, kMaxDescriptionLength)));
    } else {
        header_.SetRawPassword("");
        header_.SetRawDescription(description);
    }
    header_.SetLastRecordId(lastRecordId);
    header_.SetUserMajorVersion(userMajor);
    header_.SetUserMinorVersion(userMinor);
    header_.SetHeaderChanged(true);
}

// Answers true when the stamp on disk differs from ours, after taking over the new header. It
// leaves the record cache and definitions alone, so acting on stale records is up to the caller.
bool TDataFile::CheckForChanges() {
    TDataHeader fresh;
    ReadHeaderImage(fresh);
    if (fresh.GetUpdateStamp() == header_.GetUpdateStamp()) return false;
    // Another process wrote it: outside input, checked like the one read at
    // open and against the definitions we hold.
    CheckStructure(fresh, GetSize());
    if (fresh.GetFieldCount() != header_.GetFieldCount() ||
        (!openingForRepair_ && fresh.GetRecordSize() != LayoutRecordSize()))
        Raise(ec::kHeaderCorrupt);
    // Replaced only after all checks passed: if one raises, the old stamp stays and the next call
    // sees the difference again.
    header_ = fresh;
    return true;
}

std::string TDataFile::GetDescription() const {
    return header_.GetEncrypted() ? Scrambled(header_.GetRawDescription())
                                  : header_.GetRawDescription();
}

std::string TDataFile::GetPassword() const {
    return header_.GetEncrypted() ? Scrambled(header_.GetRawPassword()) : std::string();
}

// Expects fields_ to be sized to the header's field count already, as LoadStructure does; it fills
// entries but does not add any.
void TDataFile::ReadFields() {
    const auto size = static_cast<std::uint32_t>(DefinitionsSize());
    std::vector<std::uint8_t> area(size);
    {
        TFileHandlerLock lock(*this);
        SeekTo(kDataHeaderSize, ec::kReadError);
        Read(area.data(), size, false);
    }
    if (header_.GetEncrypted()) {
        // Older writers scrambled the area over a 16-bit length.
        const std::uint32_t scrambled = header_.GetEngineBuild() == 0 ? size % 65536 : size;
        // A build number of 0 marks such a file. For an area of 65536 + n bytes only the first n
        // are unscrambled, since the rest was stored plain.
        DecryptBuffer(area.data(), scrambled, GetScrambleSettings().data);
    }
    for (std::size_t i = 0; i < fields_.size(); ++i)
        std::copy_n(area.data() + i * kFieldDefinitionSize, kFieldDefinitionSize,
                    fields_[i].Bytes());
    fieldsChanged_ = false;
}

void TDataFile::WriteFields() {
    if (!fieldsChanged_) return;
    const auto size = static_cast<std::uint32_t>(DefinitionsSize());
    std::vector<std::uint8_t> area(size);
    for (std::size_t i = 0; i < fields_.size(); ++i)
        std::copy_n(fields_[i].Bytes(), kFieldDefinitionSize,
                    area.data() + i * kFieldDefinitionSize);
    // Scrambles the copy in area, so the definitions in fields_ stay readable.
    if (header_.GetEncrypted()) EncryptBuffer(area.data(), size, GetScrambleSettings().data);
    // A write of no bytes cuts the file there: a header without fields
    // would lose every record.
    if (size > 0) {
        TFileHandlerLock lock(*this);
        SeekTo(kDataHeaderSize, ec::kWriteError);
        Write(area.data(), size);
    }
    fieldsChanged_ = false;
}

const TFieldDefinition& TDataFile::GetFieldDefinitionByPos(std::uint16_t position) const {
    // Position 0 must be refused here, as position - 1 would index outside the list. The reference
    // returned is valid only until fields_ is cleared or reloaded.
    if (position < 1 || position > fields_.size())
        RaiseError(ec::kInvalidField, owner_->GetTableName(), std::to_string(position));
    return fields_[position - 1];
}

// Searches by the number stored in the definition, which need not equal its position; nullptr when
// no field has it.
const TFieldDefinition* TDataFile::GetFieldDefinitionByNumber(std::uint16_t number) const {
    for (const auto& field : fields_)
        if (field.GetNumber() == number) return &field;
    return nullptr;
}

// Copies the first match into definition; when nothing matches, definition is left untouched.
bool TDataFile::GetFieldDefinitionByName(const std::string& name,
                                         TFieldDefinition& definition) const {
    const std::string wanted = TrimName(name);
    for (const auto& field : fields_) {
        if (!SameText(TrimName(field.GetName()), wanted)) continue;
        definition = field;
        return true;
    }
    return false;
}

// Copies descriptive attributes only. The field's type is deliberately not among them, since
// records already stored hold their bytes in that form. WriteFields must follow to put the change
// on disk.
void TDataFile::UpdateFieldDefinitionByPos(std::uint16_t position,
                                           const TFieldDefinition& definition) {
    GetFieldDefinitionByPos(position);  // raises for a position out of range
    TFieldDefinition& target = fields_[position - 1];
    target.SetNumber(definition.GetNumber());
    target.SetName(definition.GetName());
    target.SetSubtype(definition.GetSubtype());
    target.SetDescription(definition.GetDescription());
    target.SetRequired(definition.GetRequired());
    target.SetMinimum(definition.GetMinimum());
    target.SetMaximum(definition.GetMaximum());
    target.SetDefault(definition.GetDefault());
    fieldsChanged_ = true;
}

}  // namespace veldor::engine
