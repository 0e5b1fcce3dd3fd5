// veldor sql: one SELECT statement on the tables of a directory, its result
// printed as aligned columns (on a terminal), JSON lines or CSV.
#include "engine/cursor/data_cursor.h"
#include "engine/sql/query_directory.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_state.h"
#include "platform/terminal.h"
#include "tools/veldor/commands.h"
#include "tools/veldor/record_reading.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

namespace veldor::tools {

using namespace veldor::engine;

namespace {

using Record = std::vector<std::uint8_t>;
using TextRow = std::vector<std::string>;

// Characters a UTF-8 text takes on screen (one per code point).
std::size_t DisplayWidth(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string CellText(TDataCursor& cursor, std::uint16_t position, Record& record) {
    const TFieldDefinition& field = cursor.GetFieldDefinitionByPos(position);
    if (HasBlobValue(cursor, position, record.data())) {
        const BlobValue value = ReadBlob(cursor, position, record);
        if (!value.ok) return "(" + value.error + ")";
        return IsTextBlob(field) ? AnsiToUtf8(value.bytes, TableCodePage(cursor)) : Base64(value.bytes);
    }
    const FieldText value =
        DecodeField(field, record.data(), cursor.GetTable()->DataFile().GetRecordSize(),
                    TableCodePage(cursor));
    return value.kind == FieldText::Kind::Null ? "NULL" : value.text;
}

void PrintRow(const TextRow& row, const std::vector<std::size_t>& widths) {
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i > 0) std::cout << " | ";
        std::cout << row[i];
        if (i + 1 < row.size()) std::cout << std::string(widths[i] - DisplayWidth(row[i]), ' ');
    }
    std::cout << "\n";
}

void PrintAligned(TDataCursor& cursor) {
    std::vector<TextRow> rows(1);
    for (std::uint16_t i = 1; i <= cursor.GetFieldCount(); ++i)
        rows[0].push_back(AnsiToUtf8(cursor.GetFieldDefinitionByPos(i).GetName(), TableCodePage(cursor)));
    Record record(cursor.GetRecordSize(), 0);
    while (cursor.GetNextRecord(record.data()) == 0) {
        TextRow row;
        for (std::uint16_t i = 1; i <= cursor.GetFieldCount(); ++i)
            row.push_back(CellText(cursor, i, record));
        rows.push_back(std::move(row));
    }
    std::vector<std::size_t> widths(rows[0].size(), 0);
    for (const TextRow& row : rows)
        for (std::size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], DisplayWidth(row[i]));
    PrintRow(rows[0], widths);
    std::string rule;
    for (std::size_t i = 0; i < widths.size(); ++i)
        rule += (i > 0 ? "-+-" : "") + std::string(widths[i], '-');
    std::cout << rule << "\n";
    for (std::size_t r = 1; r < rows.size(); ++r) PrintRow(rows[r], widths);
    std::cout << "(" << rows.size() - 1 << (rows.size() == 2 ? " row)\n" : " rows)\n");
}

void PrintJsonLines(TDataCursor& cursor) {
    Record record(cursor.GetRecordSize(), 0);
    while (cursor.GetNextRecord(record.data()) == 0) {
        JsonWriter json(std::cout);
        json.BeginObject();
        WriteJsonFields(json, cursor, record);
        json.EndObject();
        std::cout << "\n";
    }
}

void PrintCsv(TDataCursor& cursor) {
    WriteCsvHeader(cursor);
    Record record(cursor.GetRecordSize(), 0);
    while (cursor.GetNextRecord(record.data()) == 0) WriteCsvRecord(cursor, record);
}

}  // namespace

int RunSql(const CommandOptions& options) {
    if (options.json && options.csv) {
        std::cerr << "veldor sql: --json and --csv exclude each other\n";
        return 2;
    }
    const std::string& folder = options.arguments[0];
    if (!std::filesystem::is_directory(folder)) {
        std::cerr << "veldor sql: " << folder << ": not a directory\n";
        return 1;
    }
    ToolEngine engine;
    TDataDirectory* directory = GetCurrentDataSession().OpenDataDirectory(folder, folder);
    TEngineQueryDirectory queryDirectory(*directory);
    TQueryStatement statement(&queryDirectory);
    statement.PrepareStatement(options.arguments[1]);
    TDataCursor& result = *statement.ExecuteStatement();
    result.SetToBegin();
    if (options.csv)
        PrintCsv(result);
    else if (options.json || !platform::StandardOutputIsTerminal())
        PrintJsonLines(result);
    else
        PrintAligned(result);
    std::cout.flush();
    return 0;
}

}  // namespace veldor::tools
