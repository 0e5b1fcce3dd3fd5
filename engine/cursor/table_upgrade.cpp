// TDataCursor::UpgradeTable: the files of a table written by an earlier
// file version (0 to 3) rebuilt in the current one, swapped in, repaired.
//
// Earlier layouts: the data header is the current one with an older
// version byte. Versions 0 to 2 keep 265-byte field definitions (number 0,
// name 2, description 33, type 84, subtype 85, size 86, decimals 87, record
// offset 88, required 90, minimum 92, maximum 143, default 194); version 3
// keeps the current 768-byte ones. Every earlier record stores a BLOB as
// its flag and a 4-byte reference (no signature). The index and BLOB
// headers are the current ones with an older version byte; the index pages
// are not carried (the repair rebuilds every key) and the BLOB blocks are
// carried as they are (the repair's second pass gives them their record's
// signature).
//
// Nothing is written until the old header, definitions and record area
// have been checked; the three old files stay open with the exclusive
// sharing lock until the new ones are built, repaired and in place.
#include "engine/cursor/data_cursor.h"

#include "engine/cursor/table_replace.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/field_types.h"
#include "engine/storage/file_names.h"
#include "engine/storage/record.h"
#include "engine/storage/scramble.h"
#include "engine/storage/blob_header.h"
#include "engine/storage/index_header.h"
#include "platform/clock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace veldor::engine {

namespace {

// Converts a table's three files to the current layout in the private directory, then has the
// result repaired and swapped in. UpgradeTable drives it: ReadOldLayout checks the old data file
// and works out both record layouts, UpgradeFiles writes the new data, index and BLOB files,
// RepairUpgraded runs a repair on them, and ReplaceTableFiles moves them into place. The writing
// steps share the layout and do not change it. Until the swap the old files are only read, so a
// failure costs no more than the new ones, which are deleted.
constexpr std::size_t kOldDefinitionSize = 265;
constexpr std::uint8_t kFirstLongDefinitionVersion = 3;
constexpr std::size_t kOldOffset = 88;
constexpr std::size_t kOldRequired = 90;
// The three expression fields lie back to back, 51 bytes each: 92 + 51 = 143 and 143 + 51 = 194.
constexpr std::size_t kOldMinimum = 92;
constexpr std::size_t kOldMaximum = 143;
constexpr std::size_t kOldDefault = 194;
// Short strings: a length byte and up to 50 characters.
constexpr std::size_t kExpressionBytes = kMaxExpressionLength + 1;
constexpr std::size_t kOldBlobSlot = 5;
constexpr std::size_t kNewBlobSlot = 9;
// The new slot is the old one followed by the BLOB's signature.
static_assert(kNewBlobSlot == kOldBlobSlot + sizeof(std::int32_t));
constexpr double kPercent = 100.0;
const char* const kCurrentVersionText = "2.00";

// One of the old table's files, open with the exclusive sharing lock.
struct TOldFile {
    explicit TOldFile(const std::string& name) {
        file.SetFileName(name);
        file.SetExclusive(true);
        // A missing file is left closed and raises nothing; the code that uses it asks GetIsOpen,
        // since only the .DAT file is required.
        if (file.Exists()) file.OpenFile();
    }
    std::vector<std::uint8_t> ReadAt(std::int64_t offset, std::int64_t count) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
        TFileHandlerLock lock(file);
        file.SeekTo(offset, ec::kReadError);
        file.Read(bytes.data(), static_cast<std::int32_t>(count));
        return bytes;
    }
    TFileHandler file;
};

// What the reading step found, for the writing steps to share. The two field lists run in
// parallel, so one index names the same field in both; the second starts as a copy and is then
// laid out anew.
struct TOldLayout {
    TDataHeader header;
    std::vector<TFieldDefinition> oldFields;  // old offsets, old-style slot sizes
    std::vector<TFieldDefinition> newFields;
    std::uint32_t newRecordSize = 0;
    std::int32_t records = 0;
    std::int64_t recordStart = 0;
};

// An old BLOB slot is 5 bytes, without the signature; the other types take the same room in both
// layouts, so SlotSize serves for them.
std::uint32_t OldSlotSize(const TFieldDefinition& field) {
    return field.GetType() == fldBlob ? kOldBlobSlot : field.SlotSize();
}

TFieldDefinition CarryDefinition(const std::uint8_t* old, std::uint8_t version) {
    TFieldDefinition field;
    std::fill_n(field.Bytes(), kFieldDefinitionSize, std::uint8_t{0});
    const bool shortForm = version < kFirstLongDefinitionVersion;
    // Both layouts agree up to the decimals, so that part is copied in one piece; the rest is
    // fetched item by item from where the version keeps it. Bytes that are not copied or set below
    // stay zero from the fill above.
    std::memcpy(field.Bytes(), old, fdo::kStorageSize);  // number .. decimals
    std::memcpy(field.Bytes() + fdo::kOffset, old + (shortForm ? kOldOffset : fdo::kOffset), 2);
    field.Bytes()[fdo::kRequired] = old[shortForm ? kOldRequired : fdo::kRequired];
    const std::size_t from[] = {shortForm ? kOldMinimum : fdo::kMinimum,
                                shortForm ? kOldMaximum : fdo::kMaximum,
                                shortForm ? kOldDefault : fdo::kDefault};
    const std::size_t to[] = {fdo::kMinimum, fdo::kMaximum, fdo::kDefault};
    for (int i = 0; i < 3; ++i) std::memcpy(field.Bytes() + to[i], old + from[i], kExpressionBytes);
    field.SetCharCase(fcNoChange);
    field.UpdateFieldSize();
    return field;
}

// The old header, definitions and record area, checked before anything is written.
TOldLayout ReadOldLayout(TOldFile& data, const std::string& table) {
    TOldLayout layout;
    const std::int64_t size = data.file.GetSize();
    if (size < static_cast<std::int64_t>(kDataHeaderSize)) RaiseError(ec::kHeaderCorrupt, table);
    const auto headerBytes = data.ReadAt(0, kDataHeaderSize);
    std::memcpy(layout.header.Bytes(), headerBytes.data(), kDataHeaderSize);
    const TDataHeader& header = layout.header;
    const std::size_t definitionSize =
        header.GetVersion() < kFirstLongDefinitionVersion ? kOldDefinitionSize : kFieldDefinitionSize;
    const std::uint16_t count = header.GetFieldCount();
    layout.recordStart = static_cast<std::int64_t>(kDataHeaderSize) +
                         static_cast<std::int64_t>(definitionSize) * count;
    // The count comes from the file and decides how many bytes ReadAt allocates and reads, so it
    // is held against its limit and the file size first.
    if (count == 0 || count > kMaxFieldCount || size < layout.recordStart)
        RaiseError(ec::kHeaderCorrupt, table);
    std::vector<std::uint8_t> area = data.ReadAt(kDataHeaderSize, layout.recordStart - kDataHeaderSize);
    if (header.GetEncrypted()) {
        // With engine build 0 only the remainder after dividing by 65536 is decrypted: 100
        // definitions of 768 bytes are 76800, so the first 11264 bytes are decrypted and the rest
        // is taken as it stands.
        const auto scrambled = static_cast<std::uint32_t>(
            header.GetEngineBuild() == 0 ? area.size() % 65536 : area.size());
        DecryptBuffer(area.data(), scrambled, GetScrambleSettings().data);
    }
    const std::uint32_t oldSize = header.GetRecordSize();
    // ConvertRecord copies the first rco::kFirstField bytes of each record whole; with a smaller
    // record size it would read past the end of the buffer.
    if (oldSize < rco::kFirstField) RaiseError(ec::kHeaderCorrupt, table);
    std::uint32_t blobs = 0;
    for (std::uint16_t i = 0; i < count; ++i) {
        TFieldDefinition field = CarryDefinition(area.data() + i * definitionSize, header.GetVersion());
        if (FindFieldType(field.GetType()) == nullptr) RaiseError(ec::kHeaderCorrupt, table);
        const std::uint32_t slot = OldSlotSize(field);
        // A slot may end exactly at the record's end: in a record of 100 bytes a 10-byte slot fits
        // at 90 and is refused at 91. ConvertRecord relies on this check and copies without
        // testing offsets again.
        if (slot != 0 && (field.GetOffset() < rco::kFirstField || field.GetOffset() + slot > oldSize))
            RaiseError(ec::kHeaderCorrupt, table);
        if (field.GetType() == fldBlob) ++blobs;
        layout.oldFields.push_back(field);
    }
    layout.newFields = layout.oldFields;
    const std::uint32_t laidOut = LayOutFields(layout.newFields);
    // Each BLOB grows by its 4-byte signature, so a record of 120 bytes with two BLOBs becomes
    // 128. The fields as laid out must fit in that size, because ConvertRecord allocates just so
    // much for the new record.
    layout.newRecordSize = oldSize + 4 * blobs;
    if (laidOut > layout.newRecordSize || layout.newRecordSize > kMaxRecordSize)
        RaiseError(ec::kHeaderCorrupt, table);
    const std::int64_t records = header.GetNextRecord() - 1;
    // The file must hold every record counted. With a start of 1000, records of 100 bytes and a
    // next-record number of 11, ten records end at 2000, and a shorter file is refused. A
    // next-record number of 0 gives -1 and is refused too.
    if (records < 0 || layout.recordStart + records * oldSize > size)
        RaiseError(ec::kHeaderCorrupt, table);
    layout.records = static_cast<std::int32_t>(records);
    return layout;
}

// One old record in the new layout; `signature` counts the BLOBs given one.
std::vector<std::uint8_t> ConvertRecord(const TOldLayout& layout, const std::uint8_t* old,
                                        std::int32_t number, std::int32_t& largestSignature) {
    std::vector<std::uint8_t> record(layout.newRecordSize, 0);
    // The record header is taken over unchanged; what follows moves field by field, since a longer
    // BLOB slot can shift the fields after it.
    std::memcpy(record.data(), old, rco::kFirstField);
    std::int32_t blobIndex = 0;
    const std::int32_t blobCount = layout.header.GetBlobFieldCount();
    for (std::size_t i = 0; i < layout.oldFields.size(); ++i) {
        const TFieldDefinition& from = layout.oldFields[i];
        const TFieldDefinition& to = layout.newFields[i];
        if (to.IsAutoIncrement() || to.SlotSize() == 0) continue;
        if (to.GetType() != fldBlob) {
            std::memcpy(record.data() + to.GetOffset(), old + from.GetOffset(), to.SlotSize());
            continue;
        }
        std::memcpy(record.data() + to.GetOffset(), old + from.GetOffset(), kOldBlobSlot);
        // Signatures run on through the table: with 2 BLOB fields, record 3 gets 2 * 2 + 1 = 5 and
        // then 6, and record 4 starts at 7. Empty BLOBs use up a number as well, which lets the
        // value follow from the record number alone. The max keeps the numbers rising from record
        // to record when the header counts no BLOB fields.
        const std::int32_t signature = (number - 1) * std::max(blobCount, 1) + ++blobIndex;
        le::PutI32(record.data(), to.GetOffset() + kOldBlobSlot, signature);
        largestSignature = std::max(largestSignature, signature);
    }
    return record;
}

using TLog = std::function<void(const std::string&)>;
using TProgress = std::function<void(const std::string&, std::int64_t, std::int64_t)>;

std::string LatestVersion() {
    return std::string(" upgraded to latest table version ") + kCurrentVersionText;
}

std::string Unscrambled(std::string text) {
    EncryptBuffer(reinterpret_cast<std::uint8_t*>(text.data()),
                  static_cast<std::uint32_t>(text.size()), GetScrambleSettings().header);
    return text;
}

void WriteAt(TFileHandler& file, std::int64_t offset, const std::vector<std::uint8_t>& bytes) {
    TFileHandlerLock lock(file);
    file.SeekTo(offset, ec::kWriteError);
    file.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

void WriteDefinitions(const TOldLayout& layout, TFileHandler& out, const std::string& name,
                      const TProgress& progress) {
    // The definitions are encrypted as one block and not one at a time, so all are gathered before
    // the write. Here the full length is encrypted, whatever the old build did.
    std::vector<std::uint8_t> area(layout.newFields.size() * kFieldDefinitionSize);
    for (std::size_t i = 0; i < layout.newFields.size(); ++i) {
        std::memcpy(area.data() + i * kFieldDefinitionSize, layout.newFields[i].Bytes(),
                    kFieldDefinitionSize);
        progress("Upgrading field definitions for " + name, static_cast<std::int64_t>(i + 1),
                 static_cast<std::int64_t>(layout.newFields.size()));
    }
    if (layout.header.GetEncrypted())
        EncryptBuffer(area.data(), static_cast<std::uint32_t>(area.size()), GetScrambleSettings().data);
    WriteAt(out, kDataHeaderSize, area);
}

std::int32_t WriteRecords(const TOldLayout& layout, TOldFile& data, TFileHandler& out,
                          const std::string& name, const TProgress& progress) {
    const std::uint32_t oldSize = layout.header.GetRecordSize();
    const bool encrypted = layout.header.GetEncrypted();
    // The new definitions take 768 bytes each, so records start further on than in a file of
    // version 0 to 2: with 10 fields the definitions take 7680 bytes instead of 2650.
    const std::int64_t start = static_cast<std::int64_t>(kDataHeaderSize) +
                               static_cast<std::int64_t>(kFieldDefinitionSize) * layout.newFields.size();
    std::int32_t largestSignature = 0;
    for (std::int32_t number = 1; number <= layout.records; ++number) {
        std::vector<std::uint8_t> old =
            data.ReadAt(layout.recordStart + static_cast<std::int64_t>(number - 1) * oldSize, oldSize);
        // Each record is encrypted by itself: it is decrypted at its old size and encrypted again
        // at its new one, because the conversion has to read and move the fields in the clear.
        if (encrypted) DecryptBuffer(old.data(), oldSize, GetScrambleSettings().data);
        std::vector<std::uint8_t> record = ConvertRecord(layout, old.data(), number, largestSignature);
        if (encrypted)
            EncryptBuffer(record.data(), static_cast<std::uint32_t>(record.size()), GetScrambleSettings().data);
        // Record n of the old file becomes record n of the new one, deleted records included, so
        // record numbers stored in the header or in other records still name the same record.
        WriteAt(out, start + static_cast<std::int64_t>(number - 1) * layout.newRecordSize, record);
        progress("Upgrading records for " + name, number, layout.records);
    }
    return largestSignature;
}

void WriteDataFile(const TOldLayout& layout, TOldFile& data, const std::string& built,
                   const std::string& name, const TLog& log, const TProgress& progress) {
    TFileHandler out;
    out.SetFileName(built + ".DAT");
    out.CreateFile();
    WriteDefinitions(layout, out, name, progress);
    log("Field definitions of " + name + LatestVersion());
    const std::int32_t largestSignature = WriteRecords(layout, data, out, name, progress);
    log(std::to_string(layout.records) + " records of " + name + LatestVersion());
    // The header goes in last, as it needs the largest signature WriteRecords gave. What is not
    // set here, such as the next-record number, stays as in the old header.
    TDataHeader header = layout.header;
    header.SetVersion(kDataFileVersion);
    header.SetRecordSize(static_cast<std::uint16_t>(layout.newRecordSize));
    header.SetEngineBuild(kEngineBuild);
    header.SetHeaderChanged(false);
    header.SetLastBlobSignature(std::max(header.GetLastBlobSignature(), largestSignature));
    WriteAt(out, 0, std::vector<std::uint8_t>(header.Bytes(), header.Bytes() + kDataHeaderSize));
    out.CloseFile();
}

// The definitions are kept; every index starts empty for the repair to fill.
void WriteIndexFile(const TOldLayout& layout, TOldFile& index, const std::string& built,
                    const std::string& name, const TLog& log, const TProgress& progress) {
    if (!index.file.GetIsOpen()) return;
    if (index.file.GetSize() < static_cast<std::int32_t>(kIndexHeaderSize))
        RaiseError(ec::kHeaderCorrupt, name);
    std::vector<std::uint8_t> bytes = index.ReadAt(0, kIndexHeaderSize);
    const bool encrypted = layout.header.GetEncrypted();
    if (encrypted) DecryptBuffer(bytes.data(), kIndexHeaderSize, GetScrambleSettings().data);
    TIndexHeader header;
    std::memcpy(header.Bytes(), bytes.data(), kIndexHeaderSize);
    header.SetVersion(kIndexFileVersion);
    // The file size and the page references are reset together: the new file ends right after its
    // header, so an old root or free page would lie past its end.
    header.SetFileSize(static_cast<std::int32_t>(kIndexHeaderSize));
    header.SetActiveRecordCount(0);
    header.SetHeaderChanged(false);
    log("Index header of " + name + LatestVersion());
    for (std::size_t slot = 0; slot < kIndexSlotCount; ++slot) {
        TIndexDefinition definition = header.GetSlot(slot);
        definition.SetRootPage(0);
        definition.SetFreePage(0);
        header.SetSlot(slot, definition);
        progress("Upgrading index definitions for " + name, static_cast<std::int64_t>(slot + 1),
                 static_cast<std::int64_t>(kIndexSlotCount));
    }
    log("Index definitions of " + name + LatestVersion());
    std::memcpy(bytes.data(), header.Bytes(), kIndexHeaderSize);
    if (encrypted) EncryptBuffer(bytes.data(), kIndexHeaderSize, GetScrambleSettings().data);
    TFileHandler out;
    out.SetFileName(built + ".IDX");
    out.CreateFile();
    WriteAt(out, 0, bytes);
    out.CloseFile();
}

// The blocks as they are, behind a current header.
void WriteBlobFile(TOldFile& blobs, const std::string& built, const std::string& name,
                   const TLog& log) {
    if (!blobs.file.GetIsOpen()) return;
    if (blobs.file.GetSize() < kBlobHeaderSize) RaiseError(ec::kHeaderCorrupt, name);
    // The file is copied whole and then opened again to change its header alone; the blocks keep
    // their offsets, so the references carried over in the records still lead to them.
    blobs.file.CopyFile(built + ".BLB");
    TFileHandler out;
    out.SetFileName(built + ".BLB");
    out.OpenFile();
    TBlobHeader header;
    {
        TFileHandlerLock lock(out);
        out.SeekTo(0, ec::kReadError);
        out.Read(header.Bytes(), kBlobHeaderSize);
    }
    header.SetVersion(kBlobFileVersion);
    // Taken from the copy itself and not from the old header, so the recorded size matches what is
    // really there.
    header.SetFileSize(out.GetSize());
    WriteAt(out, 0, std::vector<std::uint8_t>(header.Bytes(), header.Bytes() + kBlobHeaderSize));
    out.CloseFile();
    log("BLOB header of " + name + LatestVersion());
}

void UpgradeFiles(const TOldLayout& layout, TOldFile& data, TOldFile& index, TOldFile& blobs,
                  const std::string& built, const TLog& log, const TProgress& progress,
                  const std::string& name) {
    WriteDataFile(layout, data, built, name, log, progress);
    WriteIndexFile(layout, index, built, name, log, progress);
    WriteBlobFile(blobs, built, name, log);
}

}  // namespace

void TDataCursor::UpgradeTable() {
    CheckClosed();
    const TLog log = [this](const std::string& line) {
        if (upgradeLog_.function)
            upgradeLog_.function(upgradeLog_.context, line.substr(0, 255));
    };
    const TProgress progress = [this](const std::string& step, std::int64_t done, std::int64_t all) {
        // A total of 0 would divide by zero. Otherwise the share is rounded to a whole percent: 1
        // of 8 is 12.5 and is reported as 13.
        if (!upgradeProgress_.function || all <= 0) return;
        upgradeProgress_.function(upgradeProgress_.context, step,
                                  static_cast<std::uint16_t>(std::lround(kPercent * done / all)));
    };
    const std::string name = tableName_;
    const std::string base = directory_->GetLocalPath() + name;
    // The last four characters are taken to be the extension, which leaves the path that the index
    // and BLOB names are built on.
    const std::string tablePath = base.substr(0, base.size() - 4);
    TOldFile data(EnsureFileExt(base, ".DAT"));
    if (!data.file.GetIsOpen()) Raise(ec::kInvalidPath);
    TOldLayout layout = ReadOldLayout(data, name);
    // The password is dealt with before the version test and before anything is built, so an error
    // here leaves no new files to clean up.
    if (layout.header.GetEncrypted()) AskForPassword(Unscrambled(layout.header.GetRawPassword()));
    if (layout.header.GetVersion() == kDataFileVersion) {
        log(name + " is already at the highest table version of " + kCurrentVersionText +
            ", upgrade aborted");
        return;
    }
    TOldFile index(tablePath + ".IDX");
    TOldFile blobs(tablePath + ".BLB");
    log("Upgrade of table " + name + " to version " + kCurrentVersionText + " started at " +
        LogDateTime());
    // The cursor's address and the tick count go into the name so that upgrades running at the
    // same time are unlikely to meet in the private directory.
    const std::string built = directory_->GetSession().GetPrivateDirectory() + "UPG" +
                              std::to_string(reinterpret_cast<std::uintptr_t>(this) % 100000) + "_" +
                              std::to_string(platform::GetTickCount());
    try {
        UpgradeFiles(layout, data, index, blobs, built, log, progress, name);
        RepairUpgraded(built);
        // The swap renames the old files: they are let go only now.
        data.file.CloseFile();
        if (index.file.GetIsOpen()) index.file.CloseFile();
        if (blobs.file.GetIsOpen()) blobs.file.CloseFile();
        ReplaceTableFiles(built, tablePath, false);
    } catch (...) {
        // After a failed build some of the three may not exist yet, and a swap may already have
        // moved them, so each is looked for before it is deleted.
        for (const char* extension : {".DAT", ".IDX", ".BLB"}) {
            TFileHandler left;
            left.SetFileName(built + extension);
            if (left.Exists()) left.DeleteFile();
        }
        throw;
    }
    log("Upgrade of table " + name + " to version " + kCurrentVersionText + " completed at " +
        LogDateTime());
}

// The new files are repaired where they were built, while the old ones
// still hold the exclusive sharing lock: under the table's name no process
// ever finds an upgraded table that is not yet repaired. The log shows the
// table's own name.
void TDataCursor::RepairUpgraded(const std::string& built) {
    TDataSession& session = directory_->GetSession();
    TDataDirectory* privateDirectory = session.OpenDataDirectory("", session.GetPrivateDirectory());
    const std::string builtName = ExtractFileName(built) + ".DAT";
    try {
        // The cursor lives inside the try block, so it is gone before either CloseDataDirectory
        // call closes the directory it works in.
        TDataCursor repair(privateDirectory);
        repair.SetTableName(builtName);
        repair.SetExclusive(true);
        repair.SetRepairProgressCallback(this, RepairProgressBridge);
        repair.SetRepairLogCallback(this, [this, &builtName](void*, const std::string& line) {
            std::string shown = line;
            // The search goes on behind the name just put in, so a table name that contains the
            // built name cannot keep the loop going forever.
            for (std::size_t at = shown.find(builtName); at != std::string::npos;
                 at = shown.find(builtName, at + tableName_.size()))
                shown.replace(at, builtName.size(), tableName_);
            RepairLogBridge(this, shown);
        });
        repair.RepairTable(false, true);
    } catch (...) {
        session.CloseDataDirectory(privateDirectory);
        throw;
    }
    session.CloseDataDirectory(privateDirectory);
}

}  // namespace veldor::engine
