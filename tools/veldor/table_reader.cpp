#include "tools/veldor/table_reader.h"

#include "engine/expr/exp_filter.h"

#include <cctype>

namespace veldor::tools {

namespace {

constexpr const char* kDataExtension = ".DAT";

bool EndsWithDat(const std::string& path) {
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return tail == kDataExtension;
}

std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

TableReader::TableReader(const std::string& path)
    : path_(EndsWithDat(path) ? path : path + kDataExtension),
      name_(BaseName(path_)),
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
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

}  // namespace veldor::tools
