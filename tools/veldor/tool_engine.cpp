#include "tools/veldor/tool_engine.h"

#include "engine/expr/exp_filter.h"
#include "engine/storage/data_session.h"
#include "engine/storage/file_names.h"

#include <filesystem>

namespace veldor::tools {

using namespace veldor::engine;

ToolEngine::ToolEngine() {
    InitializeVELDOR();
    SetFieldExpressionVerifier(this);
}

ToolEngine::~ToolEngine() {
    SetFieldExpressionVerifier(nullptr);
    ExitVELDOR();
}

bool ToolEngine::VerifyFieldExpression(const TFieldDefinition& field, const std::string& text) {
    return VerifyExpression(text, field.GetType());
}

TDataDirectory& ToolEngine::DirectoryOf(const std::string& argument, std::string& name) {
    return OpenTableDirectory(argument, name);
}

TDataDirectory& OpenTableDirectory(const std::string& argument, std::string& name) {
    const std::filesystem::path path(EnsureFileExt(argument, ".DAT"));
    const std::string folder = path.has_parent_path() ? path.parent_path().string() : ".";
    name = path.filename().string();
    return *GetCurrentDataSession().OpenDataDirectory(folder, folder);
}

}  // namespace veldor::tools
