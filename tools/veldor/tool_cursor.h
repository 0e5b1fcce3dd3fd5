// The engine and the read-only cursor the record-reading commands (dump,
// count) work through, with the filter of --filter.
#pragma once

#include "engine/cursor/data_cursor.h"
#include "engine/storage/engine_state.h"

#include <memory>
#include <string>

namespace veldor::tools {

// The engine with its own session for one command, checking field
// expressions as the tool's other commands do.
class ToolEngine : public engine::TFieldExpressionVerifier {
public:
    ToolEngine();
    ~ToolEngine() override;
    ToolEngine(const ToolEngine&) = delete;
    ToolEngine& operator=(const ToolEngine&) = delete;
    bool VerifyFieldExpression(const engine::TFieldDefinition& field,
                               const std::string& text) override;
};

// A read-only cursor in physical order (the table's index file may be
// missing) showing the records `filter` accepts (all when empty); a filter
// error is the engine's 10051.
std::unique_ptr<engine::TDataCursor> OpenToolCursor(const std::string& argument,
                                                    const std::string& filter);

}  // namespace veldor::tools
