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

// RFC 4180: a field with a separator, quote, line break or edge blank is
// quoted, its quotes doubled.
std::string CsvField(const std::string& text) {
    const bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) return text;
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// CSV has no place for a read error: the export stops with it.
std::string BlobCsv(TDataCursor& cursor, const TFieldDefinition& field,
                    const BlobValue& value) {
    if (!value.ok) RaiseError(ec::kBlobBuffersCorrupt, cursor.GetTableName(), field.GetName());
    return IsTextBlob(field) ? AnsiToUtf8(value.bytes, TableCodePage(cursor)) : Base64(value.bytes);
}

void WriteCsvHeader(TDataCursor& cursor) {
    for (std::uint16_t i = 1; i <= cursor.GetFieldCount(); ++i)
        std::cout << (i > 1 ? "," : "") << CsvField(AnsiToUtf8(cursor.GetFieldDefinitionByPos(i).GetName(), TableCodePage(cursor)));
    std::cout << "\r\n";
}

void WriteCsvRecord(TDataCursor& cursor, Record& record) {
    const std::uint32_t size = cursor.GetTable()->DataFile().GetRecordSize();
    const std::uint16_t codePage = TableCodePage(cursor);
    for (std::uint16_t i = 1; i <= cursor.GetFieldCount(); ++i) {
        const TFieldDefinition& field = cursor.GetFieldDefinitionByPos(i);
        if (i > 1) std::cout << ',';
        if (HasBlobValue(cursor, i, record.data())) {
            std::cout << CsvField(BlobCsv(cursor, field, ReadBlob(cursor, i, record)));
            continue;
        }
        const FieldText value = DecodeField(field, record.data(), size, codePage);
        if (value.kind != FieldText::Kind::Null) std::cout << CsvField(value.text);
    }
    std::cout << "\r\n";
}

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
