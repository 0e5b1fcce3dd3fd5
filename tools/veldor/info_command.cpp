// veldor info: the header and field definitions of a table.
#include "tools/veldor/commands.h"
#include "tools/veldor/field_text.h"
#include "tools/veldor/index_reader.h"
#include "tools/veldor/json_writer.h"
#include "tools/veldor/table_reader.h"

#include "engine/text/date_time_text.h"

#include <cmath>
#include <cstdio>
#include <iostream>

namespace veldor::tools {

using namespace veldor::engine;

namespace {

// The header stores the version as a position in this list: 0 is "1.00", 4 is "2.00", and 5 or
// more is "unknown".
const char* VersionText(std::uint8_t version) {
    static const char* const kVersions[] = {"1.00", "1.02", "1.04", "1.08", "2.00"};
    return version < std::size(kVersions) ? kVersions[version] : "unknown";
}

// Header date-times count days from 1899-12-30 with the time as fraction.
std::string DateTimeText(double dateTime) {
    // NaN would pass both range comparisons, and converting it to an integer below is undefined,
    // so finiteness is tested first.
    if (!std::isfinite(dateTime) || dateTime < -693593 || dateTime > 2958466) return "invalid";
    // The floor is the day and the rest is the time: 2.5 gives day 2, and 0.5 * 86400 = 43200
    // seconds, so 1900-01-01 12:00:00.
    const double day = std::floor(dateTime);
    const TDateParts date = DecodeDate(kDateDelta + static_cast<std::int32_t>(day));
    const auto seconds = static_cast<long>(std::lround((dateTime - day) * 86400.0));
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02ld:%02ld:%02ld", date.year, date.month,
                  date.day, seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
    return text;
}

// One header value, ready for either output. `number` makes the JSON output write `text` as it
// stands, without quotes; the plain listing ignores it. `key` must point to a string that outlives
// the line, which the literals below do.
struct HeaderLine {
    const char* key;
    std::string text;
    bool number;
};

// Feeds both the JSON and the plain listing, so an entry added here appears in both, in this
// order. JSON keys are fixed by the names given here.
std::vector<HeaderLine> HeaderLines(TDataFile& file) {
    const TDataHeader header = file.GetHeader();
    // Widens integers of differing sizes to one type; an 8-bit value becomes digits, not a
    // character.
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

// Each Key must be followed by exactly one value; the comma operator keeps the pair in one
// statement. The type code is written beside the name, so a type without a known name can still be
// told apart.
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
    // Minimum, maximum and default are written as the text the definition holds, whatever the type
    // of the field.
    json.Key("minimum"), json.String(AnsiToUtf8(field.GetMinimum()));
    json.Key("maximum"), json.String(AnsiToUtf8(field.GetMaximum()));
    json.Key("default"), json.String(AnsiToUtf8(field.GetDefault()));
    json.EndObject();
}

// Indexed by the compression value stored in an index definition, so the order must not change.
const char* const kCompressionNames[] = {"none", "duplicate", "trailing", "full"};

const char* CompressionName(std::uint8_t compression) {
    return compression < std::size(kCompressionNames) ? kCompressionNames[compression] : "unknown";
}

// "descending" appears twice on purpose: once for the index as a whole and once for each of its
// key fields.
void WriteSlotJson(JsonWriter& json, std::uint8_t slot, const TIndexDefinition& d) {
    json.BeginObject();
    json.Key("slot"), json.Integer(slot);
    json.Key("name"), json.String(AnsiToUtf8(d.GetName()));
    json.Key("keySize"), json.Integer(d.GetKeySize());
    json.Key("unique"), json.Bool(d.GetUnique());
    json.Key("descending"), json.Bool(d.GetDescending());
    json.Key("caseInsensitive"), json.Bool(d.GetCaseInsensitive());
    json.Key("compression"), json.String(CompressionName(d.GetCompression()));
    json.Key("fields");
    json.BeginArray();
    // The field count comes from the definition; the second limit keeps a larger count from
    // reading past the last key field.
    for (std::uint8_t i = 0; i < d.GetFieldCount() && i < kMaxKeyFields; ++i) {
        json.BeginObject();
        json.Key("number"), json.Integer(d.GetField(i));
        json.Key("descending"), json.Bool(d.GetFieldDescending(i));
        json.EndObject();
    }
    json.EndArray();
    json.Key("root"), json.Integer(d.GetRootPage());
    json.Key("freeHead"), json.Integer(d.GetFreePage());
    json.EndObject();
}

// Writes exactly one value in either case, null without an index file, because the caller has
// already written the key.
void WriteIndexJson(JsonWriter& json, IndexReader& index) {
    if (!index.Exists()) {
        json.Null();
        return;
    }
    TIndexFile& file = index.File();
    const TIndexHeader& header = file.GetHeader();
    json.BeginObject();
    json.Key("version"), json.Integer(header.GetVersion());
    json.Key("updateStamp"), json.Integer(header.GetUpdateStamp());
    json.Key("fileSize"), json.Integer(file.GetFileSize());
    json.Key("secondaryIndexCount"), json.Integer(file.GetIndexCount());
    json.Key("activeRecordCount"), json.Integer(file.GetActualRecordCount());
    json.Key("noPrimaryIndex"), json.Bool(file.GetNoPrimaryIndex());
    json.Key("slots");
    json.BeginArray();
    for (const std::uint8_t slot : index.SlotsInUse())
        WriteSlotJson(json, slot, file.GetIndexDefinition(slot));
    json.EndArray();
    json.EndObject();
}

void PrintIndexText(IndexReader& index) {
    if (!index.Exists()) {
        std::cout << "index file: none\n";
        return;
    }
    TIndexFile& file = index.File();
    // The cast prints the count as a number; a stream would write an 8-bit integer as a character.
    std::cout << "index file: size " << file.GetFileSize() << ", " << int(file.GetIndexCount())
              << " secondary indexes, " << file.GetActualRecordCount() << " active records\n";
    for (const std::uint8_t slot : index.SlotsInUse()) {
        const TIndexDefinition d = file.GetIndexDefinition(slot);
        std::string fields;
        // Builds a list such as "3,5d": field 3 ascending, then field 5 descending.
        for (std::uint8_t i = 0; i < d.GetFieldCount() && i < kMaxKeyFields; ++i)
            fields += (i ? "," : "") + std::to_string(d.GetField(i)) + (d.GetFieldDescending(i) ? "d" : "");
        // Slot 0 shows a fixed label, in parentheses so that it does not look like a stored index
        // name.
        std::printf("  %2u %-30s key %3u%s%s%s %-9s fields %-12s root %d free %d\n", slot,
                    AnsiToUtf8(slot == 0 ? "(primary)" : d.GetName()).c_str(), d.GetKeySize(),
                    d.GetUnique() ? " unique" : "", d.GetDescending() ? " descending" : "",
                    d.GetCaseInsensitive() ? " nocase" : "", CompressionName(d.GetCompression()),
                    fields.c_str(), d.GetRootPage(), d.GetFreePage());
    }
    // The rows went through printf, so they are pushed out before anything else is written.
    std::fflush(stdout);
}

// Header values sit at the top level of the object, beside "fields" and "indexFile". "indexFile"
// is present even without an index file, so a consumer can test it for null.
void PrintJson(TableReader& reader, IndexReader& index) {
    JsonWriter json(std::cout);
    json.BeginObject();
    json.Key("table"), json.String(reader.Path());
    for (const HeaderLine& line : HeaderLines(reader.File())) {
        json.Key(line.key);
        // `text` goes out bare for numbers and booleans, and as a quoted string otherwise.
        line.number ? json.Number(line.text) : json.String(line.text);
    }
    json.Key("fields");
    json.BeginArray();
    // Field positions count from 1, so the last one equals the field count.
    for (std::uint16_t i = 1; i <= reader.File().GetFieldCount(); ++i)
        WriteFieldJson(json, reader.File().GetFieldDefinitionByPos(i));
    json.EndArray();
    json.Key("indexFile");
    WriteIndexJson(json, index);
    json.EndObject();
    std::cout << "\n";
}

// Shows the same header values as PrintJson but fewer details of each field: subtype, storage
// size, limits, default and descriptions are left to the JSON form.
void PrintText(TableReader& reader, IndexReader& index) {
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
    // PrintIndexText starts with std::cout, so the printf rows are flushed first to keep the
    // order.
    std::fflush(stdout);
    PrintIndexText(index);
}

}  // namespace

// An exception while opening either file goes to the caller with nothing printed. A missing index
// file is not such a case: the index reader then stays empty and the output says so.
int RunInfo(const CommandOptions& options) {
    // Declared before the index reader, which holds a reference to it and so must be destroyed
    // first.
    TableReader reader(options.arguments[0]);
    // Opened (and checked) before anything is printed.
    IndexReader index(reader);
    options.json ? PrintJson(reader, index) : PrintText(reader, index);
    return 0;
}

}  // namespace veldor::tools
