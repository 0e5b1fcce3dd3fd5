#include "tools/veldor/table_reader.h"

#include "engine/text/collation.h"
#include "engine/expr/exp_filter.h"
#include "engine/storage/file_names.h"

namespace veldor::tools {

namespace {

constexpr const char* kDataExtension = ".DAT";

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
    file_->CloseFile();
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
