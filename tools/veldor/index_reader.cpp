/*
 * Finds and opens the index file that belongs to a table's data file, and answers which index
 * slots are in use, which slot a name means and how a slot's keys are built. The reader is also
 * the index file's owner object, through which the engine asks for the table name, encryption and
 * key fields. The table reader must outlive it, and the other methods need Exists() to be true,
 * since they use the file unchecked.
 */
#include "tools/veldor/index_reader.h"

#include "engine/storage/file_names.h"
#include "engine/text/text_util.h"

namespace veldor::tools {

namespace {

constexpr const char* kIndexExtension = ".IDX";
constexpr const char* kPrimaryName = "Primary";

}  // namespace

IndexReader::IndexReader(TableReader& table) : table_(table) {
    // Table file names resolve in any case, as the data file's did.
    const std::string path = engine::EnsureFileExt(table.Path(), kIndexExtension);
    // Set before the file object gets this reader as its owner, because GetTableName returns it.
    name_ = engine::ExtractFileName(path);
    file_ = std::make_unique<engine::TIndexFile>(this);
    file_->SetFileName(path);
    file_->SetReadOnly(true);
    if (!file_->Exists()) {
        file_.reset();
        return;
    }
    file_->OpenFile();
}

IndexReader::~IndexReader() {
    if (file_) file_->CloseFile();
}

std::vector<std::uint8_t> IndexReader::SlotsInUse() const {
    std::vector<std::uint8_t> slots;
    // With a primary index and two secondary ones this gives 0, 1, 2 and then the deleted-records
    // slot.
    if (!file_->GetNoPrimaryIndex()) slots.push_back(engine::kPrimaryIndexSlot);
    for (std::uint8_t slot = 1; slot <= file_->GetIndexCount(); ++slot) slots.push_back(slot);
    slots.push_back(engine::kDeletedIndexSlot);
    return slots;
}

std::optional<std::uint8_t> IndexReader::FindSlot(const std::string& name) const {
    const std::string wanted = engine::TrimName(name);
    for (const std::uint8_t slot : SlotsInUse()) {
        // The primary index is matched by a fixed name, not by its stored one; as its slot comes
        // first, it wins over a secondary index also called "Primary".
        const std::string own = slot == engine::kPrimaryIndexSlot
                                    ? std::string(kPrimaryName)
                                    : engine::TrimName(file_->GetIndexDefinition(slot).GetName());
        if (engine::SameText(own, wanted)) return slot;
    }
    return std::nullopt;
}

engine::TIndexKeys IndexReader::Keys(std::uint8_t slot) const {
    // The deleted-records index has a fixed key form, so no field definitions are gathered for it.
    if (slot == engine::kDeletedIndexSlot) return engine::TIndexKeys::DeletedIndex();
    const engine::TIndexDefinition definition = file_->GetIndexDefinition(slot);
    std::vector<engine::TFieldDefinition> fields;
    for (std::uint8_t i = 0; i < definition.GetFieldCount(); ++i)
        if (const auto* field = GetKeyField(definition.GetField(i))) fields.push_back(*field);
    const engine::TDataFile& data = table_.File();
    return engine::TIndexKeys(definition, slot, fields,
                              static_cast<std::uint16_t>(data.GetLanguageID()), data.GetSortID());
}

}  // namespace veldor::tools
