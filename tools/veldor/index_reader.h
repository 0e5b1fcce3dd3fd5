// Opens a table's index file read-only beside its data file, for inspection:
// the header is checked as on every open, and pages are read only through
// the engine's checks, so a damaged file gives the engine's error.
#pragma once

#include "engine/storage/index_file.h"
#include "engine/storage/index_keys.h"
#include "tools/veldor/table_reader.h"

#include <memory>
#include <optional>
#include <string>

namespace veldor::tools {

class IndexReader : public engine::TIndexFileOwner {
public:
    // Nothing opens when the table has no index file (Exists() is false).
    explicit IndexReader(TableReader& table);
    ~IndexReader() override;

    bool Exists() const { return file_ != nullptr; }
    engine::TIndexFile& File() { return *file_; }
    // The slots in use: 0 (with a primary index), 1..count, 31.
    std::vector<std::uint8_t> SlotsInUse() const;
    // The slot of an index named (trimmed, any case) `name`; "Primary" is
    // slot 0. Nothing when no index has that name.
    std::optional<std::uint8_t> FindSlot(const std::string& name) const;
    engine::TIndexKeys Keys(std::uint8_t slot) const;

    std::string GetTableName() const override { return name_; }
    bool GetEncrypted() const override { return table_.File().GetEncrypted(); }
    bool HoldsTransactionLock() const override { return false; }
    void MarkTableChanged() override {}
    const engine::TFieldDefinition* GetKeyField(std::uint16_t number) const override {
        return table_.File().GetFieldDefinitionByNumber(number);
    }

private:
    TableReader& table_;
    std::string name_;
    std::unique_ptr<engine::TIndexFile> file_;
};

}  // namespace veldor::tools
