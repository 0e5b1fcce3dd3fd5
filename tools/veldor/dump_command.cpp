// veldor dump: every active record of a table, one per line.
#include "engine/cursor/data_cursor.h"
#include "engine/expr/exp_filter.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/engine_state.h"
#include "engine/storage/field_types.h"
#include "engine/storage/file_names.h"
#include "tools/veldor/blob_text.h"
#include "tools/veldor/commands.h"
#include "tools/veldor/field_text.h"
#include "tools/veldor/json_writer.h"

#include <filesystem>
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

// The engine with its own session for one listing, checking field
// expressions as the tool's other commands do.
class DumpEngine : public TFieldExpressionVerifier {
public:
    DumpEngine() {
        InitializeVELDOR();
        SetFieldExpressionVerifier(this);
    }
    ~DumpEngine() override {
        SetFieldExpressionVerifier(nullptr);
        ExitVELDOR();
    }
    DumpEngine(const DumpEngine&) = delete;
    DumpEngine& operator=(const DumpEngine&) = delete;
    bool VerifyFieldExpression(const TFieldDefinition& field, const std::string& text) override {
        return VerifyExpression(text, field.GetType());
    }
};

// The tool reads table files directly, as its other commands do, and so
// needs no table password: the session gets the one the header keeps.
void GrantTablePassword(TDataDirectory& directory, const std::string& name) {
    TOpenTableRequest request;
    request.readOnly = true;
    request.indexOptional = true;
    TDataTable* table = nullptr;
    const std::int32_t result = directory.OpenDataTable(name, table, request);
    if (result < 0) RaiseError(static_cast<std::uint16_t>(-result), name);
    const std::string password =
        table->DataFile().GetEncrypted() ? table->DataFile().GetPassword() : std::string();
    directory.CloseDataTable(table, true);
    directory.GetSession().AddPassword(password);
}

// A read-only cursor in physical order; the table's index file may be
// missing.
std::unique_ptr<TDataCursor> OpenDumpCursor(const std::string& argument) {
    const std::filesystem::path path(EnsureFileExt(argument, ".DAT"));
    const std::string folder = path.has_parent_path() ? path.parent_path().string() : ".";
    TDataDirectory* directory = GetCurrentDataSession().OpenDataDirectory(folder, folder);
    const std::string name = path.filename().string();
    GrantTablePassword(*directory, name);
    auto cursor = std::make_unique<TDataCursor>(directory);
    cursor->SetTableName(name);
    cursor->SetReadOnly(true);
    cursor->SetIsSequentialScan(true);
    cursor->SetIndexOptional(true);
    cursor->OpenCursor();
    return cursor;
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
    DumpEngine engine;
    std::unique_ptr<TDataCursor> cursor = OpenDumpCursor(options.arguments[0]);
    Record record(cursor->GetRecordSize(), 0);
    while (cursor->GetNextRecord(record.data()) == 0) {
        const std::int32_t number = cursor->GetPhysicalRecordNumber();
        options.json ? PrintRecordJson(*cursor, number, record)
                     : PrintRecordText(*cursor, number, record);
    }
    return 0;
}

}  // namespace veldor::tools
