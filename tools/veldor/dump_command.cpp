// veldor dump: every active record of a table (or those a filter accepts), one per line.
#include "engine/cursor/data_cursor.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/field_types.h"
#include "tools/veldor/blob_text.h"
#include "tools/veldor/commands.h"
#include "tools/veldor/field_text.h"
#include "tools/veldor/json_writer.h"
#include "tools/veldor/tool_cursor.h"

#include <iostream>

namespace veldor::tools {

using namespace veldor::engine;

namespace {

void WriteJsonValue(JsonWriter& json, const FieldText& value) {
    switch (value.kind) {
    case FieldText::Kind::Null:
        json.Null();
        break;
    case FieldText::Kind::Number:
        json.Number(value.text);
        break;
    case FieldText::Kind::Boolean:
        json.Bool(value.text == "true");
        break;
    case FieldText::Kind::Text:
        json.String(value.text);
        break;
    }
}

bool HasBlobValue(TDataCursor& cursor, std::uint16_t position, const std::uint8_t* record) {
    const TFieldDefinition& field = cursor.GetFieldDefinitionByPos(position);
    return field.GetType() == fldBlob && record[field.GetOffset()] != 0;
}

// The whole BLOB through a buffer of the cursor; a value that cannot be
// read carries the engine's message.
BlobValue ReadBlob(TDataCursor& cursor, std::uint16_t position, std::vector<std::uint8_t>& record) {
    BlobValue value;
    const auto check = [&](std::uint16_t code) {
        if (code != 0) RaiseError(code, cursor.GetTableName());
    };
    try {
        check(cursor.OpenBlob(position, record.data(), false, bomRead));
        std::int32_t size = 0;
        check(cursor.GetBlobSize(position, record.data(), false, size));
        value.bytes.resize(static_cast<std::size_t>(size));
        std::int32_t read = 0;
        check(cursor.GetBlob(position, record.data(), false, read, size, value.bytes.data(), 0));
        check(cursor.FreeBlob(position, record.data(), false));
    } catch (const veldor::platform::EDatabaseError& error) {
        cursor.FreeAllBlobs();
        value.ok = false;
        value.error = error.what();
    }
    return value;
}

// Memos as text, other BLOBs as base64; a value that cannot be read shows
// the engine's message in its place.
void WriteJsonBlob(JsonWriter& json, const TFieldDefinition& field, const BlobValue& value) {
    if (!value.ok) {
        json.BeginObject();
        json.Key("error"), json.String(value.error);
        json.EndObject();
        return;
    }
    json.String(IsTextBlob(field) ? AnsiToUtf8(value.bytes) : Base64(value.bytes));
}

// Text listings keep one record per line.
std::string EscapedLine(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

std::string BlobText(const TFieldDefinition& field, const BlobValue& value) {
    if (!value.ok) return "<" + value.error + ">";
    return IsTextBlob(field) ? EscapedLine(AnsiToUtf8(value.bytes)) : Base64(value.bytes);
}

using Record = std::vector<std::uint8_t>;

void PrintRecordJson(TDataCursor& cursor, std::int32_t number, Record& record) {
    const TDataFile& file = cursor.GetTable()->DataFile();
    JsonWriter json(std::cout);
    json.BeginObject();
    json.Key("#"), json.Integer(number);
    for (std::uint16_t i = 1; i <= cursor.GetFieldCount(); ++i) {
        const TFieldDefinition& field = cursor.GetFieldDefinitionByPos(i);
        json.Key(AnsiToUtf8(field.GetName()));
        if (HasBlobValue(cursor, i, record.data())) {
            WriteJsonBlob(json, field, ReadBlob(cursor, i, record));
            continue;
        }
        WriteJsonValue(json, DecodeField(field, record.data(), file.GetRecordSize()));
    }
    json.EndObject();
    std::cout << "\n";
}

void PrintRecordText(TDataCursor& cursor, std::int32_t number, Record& record) {
    const TDataFile& file = cursor.GetTable()->DataFile();
    std::cout << number;
    for (std::uint16_t i = 1; i <= cursor.GetFieldCount(); ++i) {
        const TFieldDefinition& field = cursor.GetFieldDefinitionByPos(i);
        if (HasBlobValue(cursor, i, record.data())) {
            std::cout << '\t' << BlobText(field, ReadBlob(cursor, i, record));
            continue;
        }
        const FieldText value = DecodeField(field, record.data(), file.GetRecordSize());
        std::cout << '\t' << (value.kind == FieldText::Kind::Null ? "NULL" : value.text);
    }
    std::cout << "\n";
}

}  // namespace

int RunDump(const CommandOptions& options) {
    ToolEngine engine;
    std::unique_ptr<TDataCursor> cursor = OpenToolCursor(options.arguments[0], options.filter);
    Record record(cursor->GetRecordSize(), 0);
    while (cursor->GetNextRecord(record.data()) == 0) {
        const std::int32_t number = cursor->GetPhysicalRecordNumber();
        options.json ? PrintRecordJson(*cursor, number, record)
                     : PrintRecordText(*cursor, number, record);
    }
    return 0;
}

}  // namespace veldor::tools
