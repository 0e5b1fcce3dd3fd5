// Opens a table's data file read-only for inspection, without a session:
// the tool never changes the file and never takes part in its locking.
#pragma once

#include "engine/storage/blob_file.h"
#include "engine/storage/data_file.h"

#include <memory>
#include <string>
#include <vector>

namespace veldor::tools {

class TableReader : public engine::TDataFileOwner {
public:
    // `path` names the table with or without its ".DAT" extension.
    explicit TableReader(const std::string& path);
    ~TableReader() override;

    engine::TDataFile& File() { return *file_; }
    // The table's BLOB file, opened read-only on first use (nullptr for a
    // table without BLOB fields).
    engine::TBlobFile* Blobs();
    const std::string& Path() const { return path_; }

    // Calls `visit` for every active record, in physical order, with its
    // plain bytes.
    template <class Visit>
    void ForEachRecord(Visit&& visit);

    std::string GetTableName() const override { return name_; }
    bool HasPrimaryIndex() const override { return false; }
    bool HoldsTransactionLock() const override { return false; }
    void MarkTableChanged() override {}
    bool VerifyFieldExpression(const engine::TFieldDefinition&, const std::string&) override;
    bool IsLocaleKnown(std::uint16_t languageId, std::uint16_t sortId) override;
    std::string UpperFieldName(const std::string& name) override;

private:
    std::string path_;
    std::string name_;
    std::unique_ptr<engine::TDataFile> file_;
    std::unique_ptr<engine::TBlobFile> blobs_;
};

template <class Visit>
void TableReader::ForEachRecord(Visit&& visit) {
    const std::int32_t count = file_->GetPhysicalRecordsUsed();
    for (std::int32_t number = 1; number <= count; ++number) {
        engine::TRecordHold hold(*file_, number);
        if (!hold->GetIsDeleted()) visit(number, hold->GetRecordBufferPtr());
    }
}

}  // namespace veldor::tools
