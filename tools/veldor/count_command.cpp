// veldor count: the number of a table's active records, or of those a
// filter accepts.
#include "tools/veldor/commands.h"
#include "tools/veldor/json_writer.h"
#include "tools/veldor/record_reading.h"

#include <iostream>

namespace veldor::tools {

int RunCount(const CommandOptions& options) {
    ToolEngine engine;
    const std::unique_ptr<engine::TDataCursor> cursor =
        OpenReadCursor(options.arguments[0], options.filter);
    const std::int32_t count = cursor->GetRecordCount();
    if (options.json) {
        JsonWriter json(std::cout);
        json.BeginObject();
        json.Key("count"), json.Integer(count);
        json.EndObject();
    } else {
        std::cout << count;
    }
    std::cout << "\n";
    return 0;
}

}  // namespace veldor::tools
