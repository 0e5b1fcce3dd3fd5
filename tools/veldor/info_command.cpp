// veldor info: the header and field definitions of a table.
#include "tools/veldor/commands.h"
#include "tools/veldor/field_text.h"
#include "tools/veldor/json_writer.h"
#include "tools/veldor/table_reader.h"

#include "engine/text/date_time_text.h"

#include <cmath>
#include <cstdio>
#include <iostream>

namespace veldor::tools {

using namespace veldor::engine;

namespace {

const char* VersionText(std::uint8_t version) {
    static const char* const kVersions[] = {"1.00", "1.02", "1.04", "1.08", "2.00"};
    return version < std::size(kVersions) ? kVersions[version] : "unknown";
}

// Header date-times count days from 1899-12-30 with the time as fraction.
std::string DateTimeText(double dateTime) {
    if (!std::isfinite(dateTime) || dateTime < -693593 || dateTime > 2958466) return "invalid";
    const double day = std::floor(dateTime);
    const TDateParts date = DecodeDate(kDateDelta + static_cast<std::int32_t>(day));
    const auto seconds = static_cast<long>(std::lround((dateTime - day) * 86400.0));
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02ld:%02ld:%02ld", date.year, date.month,
                  date.day, seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
    return text;
}

struct HeaderLine {
    const char* key;
    std::string text;
    bool number;
};

std::vector<HeaderLine> HeaderLines(TDataFile& file) {
    const TDataHeader header = file.GetHeader();
    auto n = [](long long value) { return std::to_string(value); };
    return {
        {"version", VersionText(header.GetVersion()), false},
        {"recordSize", n(header.GetRecordSize()), true},
        {"fieldCount", n(header.GetFieldCount()), true},
        {"blobFieldCount", n(header.GetBlobFieldCount()), true},
        {"blobBlockSize", n(header.GetBlobBlockSize()), true},
        {"physicalRecords", n(file.GetPhysicalRecordsUsed()), true},
        {"nextRecord", n(header.GetNextRecord()), true},
        {"firstFreeRecord", n(header.GetFirstFreeRecord()), true},
        {"lastRecordId", n(header.GetLastRecordId()), true},
        {"lastBlobSignature", n(header.GetLastBlobSignature()), true},
        {"updateStamp", n(header.GetUpdateStamp()), true},
        {"lastUpdated", DateTimeText(header.GetLastUpdated()), false},
        {"engineBuild", n(header.GetEngineBuild()), true},
        {"encrypted", header.GetEncrypted() ? "true" : "false", true},
        {"passwordSet", file.GetPassword().empty() ? "false" : "true", true},
        {"description", AnsiToUtf8(file.GetDescription()), false},
        {"languageId", n(header.GetLanguageId()), true},
        {"sortId", n(header.GetSortId()), true},
        {"userMajorVersion", n(header.GetUserMajorVersion()), true},
        {"userMinorVersion", n(header.GetUserMinorVersion()), true},
    };
}

void WriteFieldJson(JsonWriter& json, const TFieldDefinition& field) {
    json.BeginObject();
    json.Key("number"), json.Integer(field.GetNumber());
    json.Key("name"), json.String(AnsiToUtf8(field.GetName()));
    json.Key("type"), json.String(TypeName(field));
    json.Key("typeCode"), json.Integer(field.GetType());
    json.Key("subtype"), json.Integer(field.GetSubtype());
    json.Key("size"), json.Integer(field.GetSize());
    json.Key("decimals"), json.Integer(field.GetDecimals());
    json.Key("offset"), json.Integer(field.GetOffset());
    json.Key("storageSize"), json.Integer(field.GetStorageSize());
    json.Key("required"), json.Bool(field.GetRequired());
    json.Key("charCase"), json.Integer(field.GetCharCase());
    json.Key("description"), json.String(AnsiToUtf8(field.GetDescription()));
    json.Key("minimum"), json.String(AnsiToUtf8(field.GetMinimum()));
    json.Key("maximum"), json.String(AnsiToUtf8(field.GetMaximum()));
    json.Key("default"), json.String(AnsiToUtf8(field.GetDefault()));
    json.EndObject();
}

void PrintJson(TableReader& reader) {
    JsonWriter json(std::cout);
    json.BeginObject();
    json.Key("table"), json.String(reader.Path());
    for (const HeaderLine& line : HeaderLines(reader.File())) {
        json.Key(line.key);
        line.number ? json.Number(line.text) : json.String(line.text);
    }
    json.Key("fields");
    json.BeginArray();
    for (std::uint16_t i = 1; i <= reader.File().GetFieldCount(); ++i)
        WriteFieldJson(json, reader.File().GetFieldDefinitionByPos(i));
    json.EndArray();
    json.EndObject();
    std::cout << "\n";
}

void PrintText(TableReader& reader) {
    std::cout << "table: " << reader.Path() << "\n";
    for (const HeaderLine& line : HeaderLines(reader.File()))
        std::cout << line.key << ": " << line.text << "\n";
    std::cout << "fields:\n";
    for (std::uint16_t i = 1; i <= reader.File().GetFieldCount(); ++i) {
        const TFieldDefinition& field = reader.File().GetFieldDefinitionByPos(i);
        std::printf("  %4u %-30s %-15s size %3u dec %u offset %5u%s\n", field.GetNumber(),
                    AnsiToUtf8(field.GetName()).c_str(), TypeName(field).c_str(), field.GetSize(),
                    field.GetDecimals(), field.GetOffset(), field.GetRequired() ? " required" : "");
    }
    std::fflush(stdout);
}

}  // namespace

int RunInfo(const CommandOptions& options) {
    TableReader reader(options.arguments[0]);
    options.json ? PrintJson(reader) : PrintText(reader);
    return 0;
}

}  // namespace veldor::tools
