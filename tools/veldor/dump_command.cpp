// veldor dump: every active record of a table, one per line.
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

void PrintRecordJson(TDataFile& file, std::int32_t number, const std::uint8_t* record) {
    JsonWriter json(std::cout);
    json.BeginObject();
    json.Key("#"), json.Integer(number);
    for (std::uint16_t i = 1; i <= file.GetFieldCount(); ++i) {
        const TFieldDefinition& field = file.GetFieldDefinitionByPos(i);
        json.Key(AnsiToUtf8(field.GetName()));
        WriteJsonValue(json, DecodeField(field, record, file.GetRecordSize()));
    }
    json.EndObject();
    std::cout << "\n";
}

void PrintRecordText(TDataFile& file, std::int32_t number, const std::uint8_t* record) {
    std::cout << number;
    for (std::uint16_t i = 1; i <= file.GetFieldCount(); ++i) {
        const FieldText value =
            DecodeField(file.GetFieldDefinitionByPos(i), record, file.GetRecordSize());
        std::cout << '\t' << (value.kind == FieldText::Kind::Null ? "NULL" : value.text);
    }
    std::cout << "\n";
}

}  // namespace

int RunDump(const CommandOptions& options) {
    TableReader reader(options.arguments[0]);
    TDataFile& file = reader.File();
    reader.ForEachRecord([&](std::int32_t number, const std::uint8_t* record) {
        options.json ? PrintRecordJson(file, number, record)
                     : PrintRecordText(file, number, record);
    });
    return 0;
}

}  // namespace veldor::tools
