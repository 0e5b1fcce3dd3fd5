// veldor dump: every active record of a table, one per line.
#include "engine/storage/field_types.h"
#include "tools/veldor/blob_text.h"
#include "tools/veldor/commands.h"
#include "tools/veldor/field_text.h"
#include "tools/veldor/json_writer.h"
#include "tools/veldor/table_reader.h"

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

bool HasBlobValue(const TFieldDefinition& field, const std::uint8_t* record,
                  std::size_t recordSize) {
    return field.GetType() == fldBlob && SlotFitsRecord(field, recordSize) &&
           record[field.GetOffset()] != 0;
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

void PrintRecordJson(TableReader& reader, std::int32_t number, const std::uint8_t* record) {
    TDataFile& file = reader.File();
    JsonWriter json(std::cout);
    json.BeginObject();
    json.Key("#"), json.Integer(number);
    for (std::uint16_t i = 1; i <= file.GetFieldCount(); ++i) {
        const TFieldDefinition& field = file.GetFieldDefinitionByPos(i);
        json.Key(AnsiToUtf8(field.GetName()));
        if (HasBlobValue(field, record, file.GetRecordSize())) {
            WriteJsonBlob(json, field, ReadBlobValue(reader, number, record + field.GetOffset()));
            continue;
        }
        WriteJsonValue(json, DecodeField(field, record, file.GetRecordSize()));
    }
    json.EndObject();
    std::cout << "\n";
}

void PrintRecordText(TableReader& reader, std::int32_t number, const std::uint8_t* record) {
    TDataFile& file = reader.File();
    std::cout << number;
    for (std::uint16_t i = 1; i <= file.GetFieldCount(); ++i) {
        const TFieldDefinition& field = file.GetFieldDefinitionByPos(i);
        if (HasBlobValue(field, record, file.GetRecordSize())) {
            std::cout << '\t'
                      << BlobText(field, ReadBlobValue(reader, number, record + field.GetOffset()));
            continue;
        }
        const FieldText value = DecodeField(field, record, file.GetRecordSize());
        std::cout << '\t' << (value.kind == FieldText::Kind::Null ? "NULL" : value.text);
    }
    std::cout << "\n";
}

}  // namespace

int RunDump(const CommandOptions& options) {
    TableReader reader(options.arguments[0]);
    reader.ForEachRecord([&](std::int32_t number, const std::uint8_t* record) {
        options.json ? PrintRecordJson(reader, number, record)
                     : PrintRecordText(reader, number, record);
    });
    return 0;
}

}  // namespace veldor::tools
