// TIndexFile: checking and repairing the header. A header read from disk is
// never trusted: every slot in use and slot 31 are checked before a page is
// read through them.
#include "engine/storage/index_file.h"

#include "engine/storage/engine_error.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/field_types.h"
#include "engine/storage/file_names.h"
#include "engine/text/text_util.h"

#include <set>

namespace veldor::engine {

namespace {

// Gives the form in which index names are compared for duplicates: trimmed, then folded byte by
// byte with AsciiUpper. CheckHeader and RepairName keep these forms in a set, so "ByName" and
// "BYNAME" count as the same name.
std::string UpperName(const std::string& name) {
    std::string upper = TrimName(name);
    for (char& c : upper) c = AsciiUpper(c);
    return upper;
}

std::string Ending(bool fixed) {
    return fixed ? ", error fixed" : ", error not fixed";
}

}  // namespace

// Changes nothing and raises at the first broken rule. The order matters: the index count is
// checked before it bounds the slot loop, and a slot's field count before it bounds the reads of
// its 16-entry field list.
void TIndexFile::CheckHeader() const {
    if (header_.GetVersion() != kIndexFileVersion) Raise(ec::kWrongVersion);
    const std::int64_t fileSize = header_.GetFileSize();
    const auto pageSize = static_cast<std::int64_t>(kIndexPageSize);
    // The size includes the header, so 4096 is the smallest value and means that there are no
    // pages yet. The largest multiple of 4096 that passes is 1,999,998,976.
    if (fileSize < static_cast<std::int64_t>(kIndexHeaderSize) || fileSize % pageSize != 0 ||
        fileSize > kMaxIndexFileSize)
        Raise(ec::kHeaderCorrupt);
    const std::uint8_t count = header_.GetIndexCount();
    if (count > kMaxSecondaryIndexes) Raise(ec::kHeaderCorrupt);
    std::set<std::string> names;
    // Slot 0 is the primary index and the secondary ones follow it, hence `<=`: a count of 2
    // checks slots 0, 1 and 2.
    for (std::uint8_t slot = 0; slot <= count; ++slot) {
        const TIndexDefinition definition = header_.GetSlot(slot);
        const std::string name = TrimName(definition.GetName());
        if (slot == kPrimaryIndexSlot) {
            if (!name.empty()) Raise(ec::kHeaderCorrupt);
            if (!header_.GetNoPrimaryIndex() && !definition.GetUnique()) Raise(ec::kHeaderCorrupt);
        } else if (name.empty() || !IsIndexNameStart(static_cast<unsigned char>(name[0])) ||
                   !names.insert(UpperName(name)).second) {
            Raise(ec::kHeaderCorrupt);
        }
        if (definition.GetFieldCount() > kMaxKeyFields || definition.GetCompression() > icFull)
            Raise(ec::kHeaderCorrupt);
        std::uint32_t fieldBytes = 0;
        for (std::uint8_t i = 0; i < definition.GetFieldCount(); ++i) {
            const TFieldDefinition* field = owner_->GetKeyField(definition.GetField(i));
            if (field == nullptr || field->GetType() == fldBlob) Raise(ec::kHeaderCorrupt);
            fieldBytes += field->GetStorageSize() + 1u;
        }
        // Only the primary slot of a table marked as having no primary index may list no fields;
        // its stored key size must then be 0.
        const bool emptyPrimary = slot == kPrimaryIndexSlot && header_.GetNoPrimaryIndex();
        if (fieldBytes > kMaxKeyFieldBytes || (fieldBytes == 0 && !emptyPrimary))
            Raise(ec::kHeaderCorrupt);
        // The stored size must match the one worked out from the fields. A 4-byte and a 20-byte
        // field give 5 + 21 = 26 with their flag bytes, and a non-unique index adds the 4-byte
        // record ID, which makes 30.
        const std::uint32_t keySize =
            fieldBytes == 0 ? 0 : fieldBytes + (definition.GetUnique() ? 0 : kRecordIdKeyBytes);
        if (definition.GetKeySize() != keySize) Raise(ec::kHeaderCorrupt);
        if (!PointersValid(definition)) Raise(ec::kHeaderCorrupt);
    }
    const TIndexDefinition deleted = header_.GetSlot(kDeletedIndexSlot);
    if (deleted.GetName() != kDeletedIndexName || deleted.GetKeySize() != kDeletedIndexKeySize ||
        deleted.GetCompression() != icNone || !PointersValid(deleted))
        Raise(ec::kHeaderCorrupt);
}

// Zero means no page and is accepted for either pointer. When the file is no longer than its
// header there is no page to point to, so both must be zero.
bool TIndexFile::PointersValid(const TIndexDefinition& definition) const {
    const std::int32_t root = definition.GetRootPage();
    const std::int32_t free = definition.GetFreePage();
    if (header_.GetFileSize() == static_cast<std::int32_t>(kIndexHeaderSize))
        return root == 0 && free == 0;
    return (root == 0 || IsValidPagePointer(root)) && (free == 0 || IsValidPagePointer(free));
}

// With verifyOnly the slots, names and count in the header stay as they are and faults are only
// logged. Otherwise each slot is repaired first, and indexes that cannot be kept are deleted after
// the loop, so the slots do not move while they are being walked.
void TIndexFile::RepairHeader(const RepairLog& log, bool verifyOnly) {
    const bool fix = !verifyOnly;
    if (fix) header_.SetVersion(kIndexFileVersion);
    if (header_.GetIndexCount() > kMaxSecondaryIndexes) {
        log("Invalid secondary index count of " + std::to_string(header_.GetIndexCount()) +
            Ending(fix));
        if (fix) header_.SetIndexCount(kMaxSecondaryIndexes);
    }
    // In verify mode the header still holds the bad count, so it is capped again here. A raw 255
    // would keep `slot <= count` true forever, because an 8-bit slot wraps to 0.
    const std::uint8_t count = std::min(header_.GetIndexCount(), kMaxSecondaryIndexes);
    std::set<std::string> names;
    std::vector<std::uint8_t> removed;
    for (std::uint8_t slot = 0; slot <= count; ++slot)
        if (RepairSlot(slot, names, log, fix)) removed.push_back(slot);
    if (fix) {
        // Going from the highest slot down keeps the numbers still waiting in the list valid even
        // if a deletion moves later slots down.
        for (auto it = removed.rbegin(); it != removed.rend(); ++it) DeleteIndex(*it, true);
        // The slot is read, changed and written back, so its root and free page pointers survive
        // the reset of its name, key size and compression.
        TIndexDefinition deleted = header_.GetSlot(kDeletedIndexSlot);
        deleted.SetName(kDeletedIndexName);
        deleted.SetKeySize(kDeletedIndexKeySize);
        deleted.SetCompression(icNone);
        header_.SetSlot(kDeletedIndexSlot, deleted);
    }
    header_.SetHeaderChanged(true);
}

// Repairs one slot in memory; true when the index is to be removed.
bool TIndexFile::RepairSlot(std::uint8_t slot, std::set<std::string>& names,
                            const RepairLog& log, bool fix) {
    // This is a copy. Edits reach the header only through SetSlot below, which is why verify mode
    // can run the same steps on it.
    TIndexDefinition definition = header_.GetSlot(slot);
    if (slot == kPrimaryIndexSlot) {
        definition.SetName("");
        definition.SetUnique(true);
    } else {
        RepairName(definition, names, log, fix);
    }
    // The primary index has no name of its own to show.
    const std::string name = slot == kPrimaryIndexSlot ? kPrimaryIndexName : definition.GetName();
    std::uint8_t kept = 0;
    std::uint32_t fieldBytes = 0;
    const std::uint8_t listed = std::min(definition.GetFieldCount(), kMaxKeyFields);
    for (std::uint8_t i = 0; i < listed; ++i) {
        const std::uint16_t number = definition.GetField(i);
        const TFieldDefinition* field = owner_->GetKeyField(number);
        if (field == nullptr || field->GetType() == fldBlob) {
            log("Invalid field number " + std::to_string(number) + " in index " + name +
                ", field removed from index");
            continue;
        }
        // Valid fields close up over removed ones, and each direction flag moves with its field.
        // Fields 3, 99, 5 with 99 unknown become 3, 5 and `kept` ends at 2. As `kept` never passes
        // `i`, no entry is overwritten before it is read.
        definition.SetField(kept, number);
        definition.SetFieldDescending(kept, definition.GetFieldDescending(i));
        ++kept;
        fieldBytes += field->GetStorageSize() + 1u;
    }
    for (std::uint8_t i = kept; fix && i < kMaxKeyFields; ++i) {
        definition.SetField(i, 0);
        definition.SetFieldDescending(i, false);
    }
    if (fix) definition.SetFieldCount(kept);
    if (fix && definition.GetCompression() > icFull) definition.SetCompression(icNone);
    if (slot == kPrimaryIndexSlot && kept == 0) {
        if (fix) SetNoPrimaryIndex(true);
        return false;
    }
    // A primary index without fields has already returned, so zero here means a secondary index
    // that lost all its fields. The cleaned slot is stored before RepairHeader deletes the index.
    if (fieldBytes == 0 || fieldBytes > kMaxKeyFieldBytes) {
        log("Invalid key size of " + std::to_string(fieldBytes) + " for index " + name +
            (fix ? ", error fixed and index removed" : ", error not fixed"));
        if (fix) header_.SetSlot(slot, definition);
        return fix;
    }
    // Worked out from the kept fields, so dropping one also corrects the size. A non-unique index
    // on a 4-byte and an 8-byte field has 5 + 9 + 4 = 18; without the second field it has 9. The
    // largest result is 528, which fits the 16-bit cast.
    const std::uint32_t keySize = fieldBytes + (definition.GetUnique() ? 0 : kRecordIdKeyBytes);
    if (definition.GetKeySize() != keySize) {
        log("Invalid key size of " + std::to_string(definition.GetKeySize()) + " for index " +
            name + Ending(fix));
        definition.SetKeySize(static_cast<std::uint16_t>(keySize));
    }
    if (!fix) return false;
    header_.SetSlot(slot, definition);
    return false;
}

// Works on the caller's copy of the slot, while `names` is shared by all slots of one run. The
// earlier of two equal names therefore stays and the later one changes.
void TIndexFile::RepairName(TIndexDefinition& definition, std::set<std::string>& names,
                            const RepairLog& log, bool fix) {
    const std::string name = definition.GetName();
    const std::string trimmed = TrimName(name);
    if (trimmed.empty() || !IsIndexNameStart(static_cast<unsigned char>(trimmed[0]))) {
        log("Invalid index name for index " + name + Ending(fix));
        // The underscore is itself a valid first character, so "9Code" becomes "_9Code" and an
        // empty name becomes "_".
        if (fix) definition.SetName("_" + name);
    }
    // The name is tested after the first repair, since that can itself cause a clash: of two empty
    // names the first becomes "_", and the second becomes "_" and then "__".
    if (!names.insert(UpperName(definition.GetName())).second) {
        log("Duplicate index name for index " + name + Ending(fix));
        if (fix) {
            definition.SetName("_" + definition.GetName());
            names.insert(UpperName(definition.GetName()));
        }
    }
}

}  // namespace veldor::engine
