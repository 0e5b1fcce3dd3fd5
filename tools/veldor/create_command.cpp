// veldor create: a new table from the JSON that `veldor info --json`
// prints, so that the info of one table creates its twin. Keys the
// definition does not use are ignored.
#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/file_names.h"
#include "tools/veldor/commands.h"
#include "tools/veldor/field_parse.h"
#include "tools/veldor/json_reader.h"
#include "tools/veldor/tool_engine.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

namespace veldor::tools {

using namespace veldor::engine;

namespace {

// A schema is a few kilobytes; anything far larger is not one.
constexpr std::streamsize kMaxSchemaBytes = 16 * 1024 * 1024;
// The position in this list is the compression code stored in the index definition: "none" is 0
// and "full" is 3. Reordering the names would change what a schema creates.
const char* const kCompressions[] = {"none", "duplicate", "trailing", "full"};

// Being noreturn, it may end a function that must return a value, as in CompressionFrom. The
// exception travels up to RunCommand, which prints the message and exits with status 1.
[[noreturn]] void Fail(const std::string& message) {
    throw std::runtime_error(message);
}

// Reads a whole number between low and high, both included. A missing or null key gives the
// fallback, which is not checked against the range, so a caller can pick a value outside it to
// recognize absence, as AddIndexes does with -1.
long long Int(const JsonValue& object, const char* key, long long low, long long high,
              long long fallback) {
    const JsonValue* value = object.Find(key);
    if (value == nullptr || value->kind == JsonValue::Kind::Null) return fallback;
    long long number = 0;
    const std::string& text = value->text;
    // The parse has to use up the whole text, so 1.5 and 1e3 are refused although JSON allows them
    // as numbers.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
    if (value->kind != JsonValue::Kind::Number || result.ec != std::errc() ||
        result.ptr != text.data() + text.size() || number < low || number > high)
        Fail(std::string("schema: '") + key + "' must be a whole number from " +
             std::to_string(low) + " to " + std::to_string(high));
    return number;
}

// Anything but a JSON true counts as false, without an error: a missing key, a null, and also the
// string "true".
bool Bool(const JsonValue& object, const char* key) {
    const JsonValue* value = object.Find(key);
    return value != nullptr && value->kind == JsonValue::Kind::Boolean && value->boolean;
}

// A missing key or a value of another kind gives empty text. Text that cannot be converted from
// UTF-8 stops the command instead of being stored altered.
std::string Text(const JsonValue& object, const char* key) {
    const JsonValue* value = object.Find(key);
    if (value == nullptr || value->kind != JsonValue::Kind::String) return {};
    std::string ansi;
    if (!Utf8ToAnsi(value->text, ansi)) Fail(std::string("schema: '") + key + "' has characters tables cannot hold");
    return ansi;
}

// Returns a reference into the schema, which must outlive it. For a missing or null key it refers
// to one shared empty array, so callers can loop over the result without a test of their own.
const JsonValue& Array(const JsonValue& object, const char* key) {
    static const JsonValue empty{JsonValue::Kind::Array, false, {}, {}, {}};
    const JsonValue* value = object.Find(key);
    if (value == nullptr || value->kind == JsonValue::Kind::Null) return empty;
    if (value->kind != JsonValue::Kind::Array) Fail(std::string("schema: '") + key + "' must be an array");
    return *value;
}

// The casts to one byte lose nothing, since Int has already held each number to a range of at most
// 0 to 255. Keys left out become 0, false or empty text.
TFieldDefinition FieldFrom(const JsonValue& json) {
    if (json.kind != JsonValue::Kind::Object) Fail("schema: each field must be an object");
    TFieldDefinition field;
    field.SetName(Text(json, "name"));
    field.SetType(static_cast<std::uint8_t>(Int(json, "typeCode", 1, 15, 0)));
    field.SetSubtype(static_cast<std::uint8_t>(Int(json, "subtype", 0, 255, 0)));
    field.SetSize(static_cast<std::uint8_t>(Int(json, "size", 0, 255, 0)));
    field.SetDecimals(static_cast<std::uint8_t>(Int(json, "decimals", 0, 255, 0)));
    field.SetRequired(Bool(json, "required"));
    field.SetCharCase(static_cast<std::uint8_t>(Int(json, "charCase", 0, 2, 0)));
    field.SetDescription(Text(json, "description"));
    field.SetMinimum(Text(json, "minimum"));
    field.SetMaximum(Text(json, "maximum"));
    field.SetDefault(Text(json, "default"));
    return field;
}

// A missing compression means code 0, "none", while a word not in kCompressions is an error.
std::uint8_t CompressionFrom(const JsonValue& slot) {
    const JsonValue* value = slot.Find("compression");
    if (value == nullptr || value->kind != JsonValue::Kind::String) return 0;
    for (std::uint8_t i = 0; i < std::size(kCompressions); ++i)
        if (value->text == kCompressions[i]) return i;
    Fail("schema: unknown index compression '" + value->text + "'");
}

// Key fields name fields by their number in the schema; the new table
// numbers its fields 1, 2, ... in order.
TIndexDefinition IndexFrom(const JsonValue& slot, const std::map<long long, std::uint16_t>& numbers) {
    TIndexDefinition index;
    index.SetName(Text(slot, "name"));
    index.SetUnique(Bool(slot, "unique"));
    index.SetDescending(Bool(slot, "descending"));
    index.SetCaseInsensitive(Bool(slot, "caseInsensitive"));
    index.SetCompression(CompressionFrom(slot));
    const JsonValue& fields = Array(slot, "fields");
    // The limit is checked before the count is narrowed to a byte and before SetField uses the
    // positions.
    if (fields.items.empty() || fields.items.size() > kMaxKeyFields) Fail("schema: an index needs 1 to 16 key fields");
    index.SetFieldCount(static_cast<std::uint8_t>(fields.items.size()));
    for (std::size_t i = 0; i < fields.items.size(); ++i) {
        // A key field without a number yields 0. The map's keys start at 1, so the search fails
        // and the error below reports it.
        const auto found = numbers.find(Int(fields.items[i], "number", 1, kMaxFieldCount, 0));
        if (found == numbers.end()) Fail("schema: an index names a field the schema does not have");
        index.SetField(i, found->second);
        index.SetFieldDescending(i, Bool(fields.items[i], "descending"));
    }
    return index;
}

// Adds the indexes with the primary first and the secondary ones after it, in the order the schema
// lists them. A schema without an indexFile object gives a table without indexes.
void AddIndexes(const JsonValue& schema, const std::map<long long, std::uint16_t>& numbers,
                TTableDefinition& definition) {
    const JsonValue* file = schema.Find("indexFile");
    if (file == nullptr || file->kind != JsonValue::Kind::Object) return;
    const bool noPrimary = Bool(*file, "noPrimaryIndex");
    const JsonValue* primary = nullptr;
    std::vector<const JsonValue*> secondary;
    for (const JsonValue& slot : Array(*file, "slots").items) {
        // A slot without a number becomes -1 and is passed over, as are the slots from
        // kDeletedIndexSlot up. The primary slot is passed over too when noPrimaryIndex is set.
        const long long number = Int(slot, "slot", 0, kIndexSlotCount - 1, -1);
        if (number == kPrimaryIndexSlot && !noPrimary) primary = &slot;
        else if (number >= 1 && number < kDeletedIndexSlot) secondary.push_back(&slot);
    }
    // The definition's list receives no slot numbers, so without a primary index the first
    // secondary one would take its place at the front.
    if (primary == nullptr && !secondary.empty())
        Fail("schema: secondary indexes need a primary index here");
    if (primary != nullptr) definition.indexes.push_back(IndexFrom(*primary, numbers));
    for (const JsonValue* slot : secondary) definition.indexes.push_back(IndexFrom(*slot, numbers));
}

// Fields come before indexes because IndexFrom needs the finished number map to translate its key
// fields.
TTableDefinition DefinitionFrom(const JsonValue& schema) {
    if (schema.kind != JsonValue::Kind::Object) Fail("schema: not a JSON object");
    TTableDefinition definition;
    TDataFileCreateParams& data = definition.data;
    data.languageId = static_cast<std::int16_t>(Int(schema, "languageId", 0, INT16_MAX, 0));
    data.sortId = static_cast<std::uint16_t>(Int(schema, "sortId", 0, UINT16_MAX, 0));
    data.blobBlockSize = static_cast<std::uint32_t>(Int(schema, "blobBlockSize", 0, INT32_MAX, 0));
    data.description = Text(schema, "description");
    data.encrypted = Bool(schema, "encrypted");
    data.userMajorVersion = static_cast<std::uint16_t>(Int(schema, "userMajorVersion", 0, UINT16_MAX, 0));
    data.userMinorVersion = static_cast<std::uint16_t>(Int(schema, "userMinorVersion", 0, UINT16_MAX, 0));
    std::map<long long, std::uint16_t> numbers;
    for (const JsonValue& field : Array(schema, "fields").items) {
        data.fields.push_back(FieldFrom(field));
        // Maps the schema's field number to the field's position in the new table; a field without
        // a number uses its position. Fields numbered 1, 3 and 4 become 1, 2 and 3, so an index on
        // field 3 is created on field 2.
        numbers[Int(field, "number", 1, kMaxFieldCount, static_cast<long long>(data.fields.size()))] =
            static_cast<std::uint16_t>(data.fields.size());
    }
    if (data.fields.empty()) Fail("schema: a table needs at least one field");
    if (data.fields.size() > kMaxFieldCount) Fail("schema: too many fields");
    LayOutFields(data.fields);
    AddIndexes(schema, numbers, definition);
    return definition;
}

JsonValue ReadSchema(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("cannot read " + path);
    std::string text;
    text.resize(static_cast<std::size_t>(kMaxSchemaBytes) + 1);
    // Asks for one byte more than the limit to tell a file of exactly 16 MiB, which is accepted,
    // from a longer one. A shorter file puts the stream in a failed state, so gcount is what
    // counts here.
    in.read(text.data(), kMaxSchemaBytes + 1);
    if (in.gcount() > kMaxSchemaBytes) Fail(path + ": too large for a schema");
    text.resize(static_cast<std::size_t>(in.gcount()));
    JsonValue schema;
    std::string error;
    if (!ParseJson(text, schema, error)) Fail(path + ": " + error);
    return schema;
}

}  // namespace

// The schema is read and checked in full before the engine starts, so a faulty one ends the
// command before any table is created.
int RunCreate(const CommandOptions& options) {
    if (options.schema.empty()) Fail("--schema FILE.json is required");
    const TTableDefinition definition = DefinitionFrom(ReadSchema(options.schema));
    ToolEngine engine;
    std::string name;
    TDataDirectory& directory = engine.DirectoryOf(options.arguments[0], name);
    // Creating over a table would empty it.
    if (std::filesystem::exists(EnsureFileExt(options.arguments[0], ".DAT")))
        Fail(options.arguments[0] + ": the table exists already");
    TDataTable* table = nullptr;
    const std::int32_t result = directory.CreateDataTable(name, definition, false, false, table);
    // A negative result is an engine error code with its sign turned; negating it gives the code
    // RaiseError expects.
    if (result < 0) RaiseError(static_cast<std::uint16_t>(-result), name);
    directory.CloseDataTable(table, false);
    return 0;
}

}  // namespace veldor::tools
