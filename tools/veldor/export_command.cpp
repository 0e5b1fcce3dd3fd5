// veldor export: every active record of a table in the order of one of its
// indexes (the primary index unless --index names another; physical order
// for a table without one), as JSON lines or CSV with a header line. Values
// are rendered as `dump --json` renders them.
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_types.h"
#include "engine/text/text_util.h"
#include "tools/veldor/commands.h"
#include "tools/veldor/record_reading.h"

#include <iostream>

namespace veldor::tools {

using namespace veldor::engine;

namespace {

using Record = std::vector<std::uint8_t>;

void WriteJsonRecord(TDataCursor& cursor, Record& record) {
    JsonWriter json(std::cout);
    json.BeginObject();
    WriteJsonFields(json, cursor, record);
    json.EndObject();
    std::cout << "\n";
}

}  // namespace

int RunExport(const CommandOptions& options) {
    const bool csv = options.format == "csv";
    if (!csv && !options.format.empty() && options.format != "jsonl") {
        std::cerr << "veldor export: unknown format '" << options.format << "'\n";
        return 2;
    }
    ToolEngine engine;
    std::unique_ptr<TDataCursor> cursor = OpenReadCursor(options.arguments[0], options.filter);
    SelectIndex(*cursor, options.index);
    if (csv) WriteCsvHeader(*cursor);
    Record record(cursor->GetRecordSize(), 0);
    cursor->SetToBegin();
    while (cursor->GetNextRecord(record.data()) == 0)
        csv ? WriteCsvRecord(*cursor, record) : WriteJsonRecord(*cursor, record);
    std::cout.flush();
    return 0;
}

}  // namespace veldor::tools
