// veldor dump: every active record of a table (or those a filter accepts), one per line.
#include "engine/storage/field_types.h"
#include "tools/veldor/blob_text.h"
#include "tools/veldor/commands.h"
#include "tools/veldor/field_text.h"
#include "tools/veldor/json_writer.h"
#include "tools/veldor/record_reading.h"

#include <iostream>

namespace veldor::tools {

using namespace veldor::engine;

namespace {

// Text listings keep one record per line.
std::string EscapedLine(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // The backslash is doubled too, so that a backslash followed by n in the data stays
        // distinct from an escaped line feed.
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

std::string BlobText(const TFieldDefinition& field, const BlobValue& value, std::uint16_t codePage) {
    // A BLOB that cannot be read shows its error in angle brackets in place of the value, and the
    // listing goes on.
    if (!value.ok) return "<" + value.error + ">";
    return IsTextBlob(field) ? EscapedLine(AnsiToUtf8(value.bytes, codePage)) : Base64(value.bytes);
}

using Record = std::vector<std::uint8_t>;

// Writes the physical record number under "#" ahead of the fields.
void PrintRecordJson(TDataCursor& cursor, std::int32_t number, Record& record) {
    JsonWriter json(std::cout);
    json.BeginObject();
    json.Key("#"), json.Integer(number);
    WriteJsonFields(json, cursor, record);
    json.EndObject();
    std::cout << "\n";
}

void PrintRecordText(TDataCursor& cursor, std::int32_t number, Record& record) {
    const TDataFile& file = cursor.GetTable()->DataFile();
    const std::uint16_t codePage = TableCodePage(cursor);
    std::cout << number;
    for (std::uint16_t i = 1; i <= cursor.GetFieldCount(); ++i) {
        const TFieldDefinition& field = cursor.GetFieldDefinitionByPos(i);
        // Field positions start at 1. BLOB values are fetched through the cursor, while the rest,
        // including a field for which HasBlobValue says no, is decoded from the record buffer.
        if (HasBlobValue(cursor, i, record.data())) {
            std::cout << '\t' << BlobText(field, ReadBlob(cursor, i, record), codePage);
            continue;
        }
        const FieldText value = DecodeField(field, record.data(), file.GetRecordSize(), codePage);
        std::cout << '\t' << (value.kind == FieldText::Kind::Null ? "NULL" : value.text);
    }
    std::cout << "\n";
}

}  // namespace

int RunDump(const CommandOptions& options) {
    ToolEngine engine;
    std::unique_ptr<TDataCursor> cursor = OpenReadCursor(options.arguments[0], options.filter);
    // Without --index the records come in whatever order OpenReadCursor set up.
    if (!options.index.empty()) SelectIndex(*cursor, options.index);
    // One buffer of the table's record size serves the whole run; each GetNextRecord overwrites
    // it, so a record must be printed before the next is fetched.
    Record record(cursor->GetRecordSize(), 0);
    while (cursor->GetNextRecord(record.data()) == 0) {
        // The number belongs to the cursor's current record, so it is taken before the cursor
        // moves on.
        const std::int32_t number = cursor->GetPhysicalRecordNumber();
        options.json ? PrintRecordJson(*cursor, number, record)
                     : PrintRecordText(*cursor, number, record);
    }
    return 0;
}

}  // namespace veldor::tools
