#include "tools/veldor/table_reader.h"

#include "engine/text/collation.h"
#include "engine/expr/exp_filter.h"
#include "engine/storage/file_names.h"

namespace veldor::tools {

namespace {

constexpr const char* kDataExtension = ".DAT";
constexpr const char* kBlobExtension = ".BLB";

}  // namespace

TableReader::TableReader(const std::string& path)
    : path_(engine::EnsureFileExt(path, kDataExtension)),
      name_(engine::ExtractFileName(path_)),
      file_(std::make_unique<engine::TDataFile>(this)) {
    file_->SetFileName(path_);
    file_->SetReadOnly(true);
    file_->SetSequentialScan(true);
    file_->OpenFile();
    file_->CheckHeader();
}

TableReader::~TableReader() {
    if (blobs_ != nullptr) blobs_->CloseFile();
    file_->CloseFile();
}

engine::TBlobFile* TableReader::Blobs() {
    if (file_->GetBlobFieldCount() == 0) return nullptr;
    if (blobs_ != nullptr) return blobs_.get();
    auto blobs = std::make_unique<engine::TBlobFile>(this);
    blobs->SetFileName(engine::EnsureFileExt(path_, kBlobExtension));
    blobs->SetReadOnly(true);
    blobs->SetBlockSize(file_->GetBlobBlockSize());
    blobs->SetEncrypted(file_->GetEncrypted());
    blobs->OpenFile();
    blobs->CheckHeader();
    blobs_ = std::move(blobs);
    return blobs_.get();
}

bool TableReader::VerifyFieldExpression(const engine::TFieldDefinition& field,
                                        const std::string& text) {
    return engine::VerifyExpression(text, field.GetType());
}

bool TableReader::IsLocaleKnown(std::uint16_t, std::uint16_t) {
    return true;
}

std::string TableReader::UpperFieldName(const std::string& name) {
    return engine::UpperString(static_cast<engine::TLanguageID>(file_->GetLanguageID()),
                               file_->GetSortID(), name);
}

}  // namespace veldor::tools
