// The engine with its own session for one command of the tool that creates
// or changes tables, checking field expressions as the engine's callers do.
#pragma once

#include "engine/storage/data_directory.h"
#include "engine/storage/engine_state.h"

#include <string>

namespace veldor::tools {

class ToolEngine : public engine::TFieldExpressionVerifier {
public:
    ToolEngine();
    ~ToolEngine() override;
    ToolEngine(const ToolEngine&) = delete;
    ToolEngine& operator=(const ToolEngine&) = delete;

    bool VerifyFieldExpression(const engine::TFieldDefinition& field,
                               const std::string& text) override;

    // The directory a table argument (a path, ".DAT" optional) lies in, and
    // the table's file name there.
    engine::TDataDirectory& DirectoryOf(const std::string& argument, std::string& name);
};

// DirectoryOf for callers that hold no ToolEngine themselves.
engine::TDataDirectory& OpenTableDirectory(const std::string& argument, std::string& name);

}  // namespace veldor::tools
