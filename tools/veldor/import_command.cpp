// veldor import: appends records to a table from JSON lines (as `veldor
// dump --json` prints them) or CSV with a header line. The table is opened
// shared, so several imports can run at once. A record that gives its
// auto-increment value keeps it; the others get new ones.
#include "engine/cursor/data_cursor.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/field_types.h"
#include "platform/data/database_error.h"
#include "platform/terminal.h"
#include "tools/veldor/commands.h"
#include "tools/veldor/csv_reader.h"
#include "tools/veldor/field_parse.h"
#include "tools/veldor/json_reader.h"
#include "tools/veldor/tool_engine.h"

#include <charconv>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>

namespace veldor::tools {

using namespace veldor::engine;

namespace {

using FieldValues = std::vector<std::pair<std::string, std::optional<std::string>>>;
// The key `veldor dump --json` gives the physical record number.
constexpr const char* kRecordNumberKey = "#";
constexpr long long kProgressEvery = 1000;

// Inside the import loop RunImport catches this and adds the line number; thrown earlier, it
// passes on to RunImport's caller.
[[noreturn]] void Fail(const std::string& message) {
    throw std::runtime_error(message);
}

// Appends records one at a time and groups them into transactions of `batch` records. It keeps up
// to two cursors on the table: one that lets the engine number new records, and one, opened on
// first need, that keeps the IDs given in the input. Transactions go through the first cursor's
// table, whichever cursor appends. Call Finish after the last Add, or the open batch is rolled
// back on destruction.
class Importer {
public:
    Importer(TDataDirectory& directory, const std::string& name, long long batch)
        : directory_(directory), name_(name), batch_(batch) {
        normal_ = OpenCursor(false);
        // Field positions count from 1. The names stay in the table's code page and are matched
        // exactly, case included; Position converts the input's UTF-8 names before looking them
        // up.
        for (std::uint16_t position = 1; position <= normal_->GetFieldCount(); ++position)
            positions_[normal_->GetFieldDefinitionByPos(position).GetName()] = position;
    }

    ~Importer() {
        // A batch not committed goes; what was committed stays.
        try {
            // Runs while the cursors still exist. An engine error is swallowed because an
            // exception leaving a destructor would end the program.
            if (Table().GetTransactionInProgress()) Table().RollbackTransaction();
        } catch (const EVELDOREngineError&) {
        }
    }
    Importer(const Importer&) = delete;
    Importer& operator=(const Importer&) = delete;

    // With a batch of 500, the transaction opens at record 1 and commits after record 500, and the
    // next opens at record 501. If record 620 fails, the first 500 stay and 501 to 619 are rolled
    // back when the importer is destroyed. A batch of 0 starts no transaction here.
    void Add(const FieldValues& values) {
        // Settled before anything else, because it decides which cursor builds and appends the
        // record.
        const std::optional<std::int32_t> id = GivenID(values);
        TDataCursor& cursor = id ? KeepingCursor() : *normal_;
        std::vector<std::uint8_t> record(cursor.GetRecordSize(), 0);
        cursor.InitRecord(record.data());
        // Must follow InitRecord, which prepares the same buffer.
        if (id) TDataCursor::PutRecordID(*id, record.data());
        if (batch_ > 0 && !Table().GetTransactionInProgress()) Table().StartTransaction();
        try {
            for (const auto& [name, value] : values) Put(cursor, record, name, value);
            cursor.AppendRecord(record.data(), false);
        } catch (...) {
            // BLOBs opened by Put belong to this record, so they are released on failure as well
            // as after a successful append.
            cursor.FreeAllBlobs();
            throw;
        }
        cursor.FreeAllBlobs();
        ++count_;
        if (batch_ > 0 && count_ % batch_ == 0) Table().CommitTransaction(true);
    }

    // Commits the last, partly filled batch: with 1250 records and a batch of 500, the final 250.
    void Finish() {
        if (Table().GetTransactionInProgress()) Table().CommitTransaction(true);
    }

    long long GetCount() const { return count_; }

private:
    TDataTable& Table() { return *normal_->GetTable(); }

    // `keepIDs` stops the engine from assigning a new auto-increment value on append.
    std::unique_ptr<TDataCursor> OpenCursor(bool keepIDs) {
        auto cursor = std::make_unique<TDataCursor>(&directory_);
        cursor->SetTableName(name_);
        cursor->OpenCursor();
        cursor->SetSuppressAutoIncValues(keepIDs);
        return cursor;
    }

    TDataCursor& KeepingCursor() {
        if (!keeping_) keeping_ = OpenCursor(true);
        return *keeping_;
    }

    // A name that cannot be written in the table's code page cannot be a field of it, so it fails
    // just as an unknown name does.
    std::uint16_t Position(const std::string& utf8) const {
        std::string ansi;
        const auto found =
            Utf8ToAnsi(utf8, ansi, TableCodePage(*normal_)) ? positions_.find(ansi) : positions_.end();
        if (found == positions_.end()) Fail("unknown field '" + utf8 + "'");
        return found->second;
    }

    // Returns the first auto-increment value that is not null. A null one counts as not given, so
    // the record gets a new ID.
    std::optional<std::int32_t> GivenID(const FieldValues& values) const {
        for (const auto& [name, value] : values) {
            if (name == kRecordNumberKey || !value) continue;
            if (!normal_->GetFieldDefinitionByPos(Position(name)).IsAutoIncrement()) continue;
            std::int32_t id = 0;
            const auto result = std::from_chars(value->data(), value->data() + value->size(), id);
            // The whole text must be a 32-bit integer: "12a", an empty text and 3000000000 are all
            // refused.
            if (result.ec != std::errc() || result.ptr != value->data() + value->size())
                Fail("invalid value for field '" + name + "': " + *value);
            return id;
        }
        return std::nullopt;
    }

    void Put(TDataCursor& cursor, std::vector<std::uint8_t>& record, const std::string& name,
             const std::optional<std::string>& text) {
        if (name == kRecordNumberKey) return;
        const std::uint16_t position = Position(name);
        const TFieldDefinition& field = cursor.GetFieldDefinitionByPos(position);
        // Add has already put a given ID into the record; otherwise the engine assigns one.
        if (field.IsAutoIncrement()) return;
        // A null data pointer stores null.
        if (!text) return cursor.PutField(position, record.data(), false, nullptr);
        std::vector<std::uint8_t> value;
        std::string error;
        if (!ParseFieldText(field, *text, value, error, TableCodePage(cursor))) Fail(error);
        if (field.GetType() != fldBlob) return cursor.PutField(position, record.data(), false, value.data());
        // The BLOB calls report failure by a nonzero code, which is raised here with the table and
        // field name.
        const auto check = [&](std::uint16_t code) {
            if (code != 0) RaiseError(code, name_, field.GetName());
        };
        // The BLOB has to be open before its content can be written, from offset 0 in one piece.
        check(cursor.OpenBlob(position, record.data(), false, bomReadWrite));
        check(cursor.PutBlob(position, record.data(), false, static_cast<std::int32_t>(value.size()),
                             value.data(), 0));
    }

    TDataDirectory& directory_;
    std::string name_;
    long long batch_;
    long long count_ = 0;
    std::unique_ptr<TDataCursor> normal_;
    std::unique_ptr<TDataCursor> keeping_;
    std::map<std::string, std::uint16_t> positions_;
};

// Values stay text, numbers included, so ParseFieldText converts them by the type of the field.
// Arrays and nested objects have no field form and fail.
FieldValues ValuesOfJsonLine(const std::string& line) {
    JsonValue object;
    std::string error;
    if (!ParseJson(line, object, error)) Fail(error);
    if (object.kind != JsonValue::Kind::Object) Fail("a record must be a JSON object");
    FieldValues values;
    for (const auto& [name, value] : object.members) {
        switch (value.kind) {
        case JsonValue::Kind::Null: values.emplace_back(name, std::nullopt); break;
        case JsonValue::Kind::Boolean: values.emplace_back(name, value.boolean ? "true" : "false"); break;
        case JsonValue::Kind::Number:
        case JsonValue::Kind::String: values.emplace_back(name, value.text); break;
        default: Fail("field '" + name + "' must be a number, text, true, false or null");
        }
    }
    return values;
}

// Shows the count on a terminal only; a pipe gets nothing extra.
class Progress {
public:
    Progress() : shown_(platform::StandardErrorIsTerminal()) {}
    ~Progress() {
        // Moves off the line that "\r" keeps rewriting. On an error this runs during unwinding, so
        // the message starts on a line of its own.
        if (shown_ && last_ > 0) std::cerr << "\n";
    }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void Update(long long count) {
        if (!shown_ || count % kProgressEvery != 0) return;
        last_ = count;
        std::cerr << "\rimported " << count << " records" << std::flush;
    }

private:
    bool shown_;
    long long last_ = 0;
};

// Calls `step` until it returns false. An exception from it skips Finish, which leaves the open
// batch to be rolled back.
template <typename Step>
int RunLines(Importer& importer, long long& line, Step step) {
    Progress progress;
    while (step()) progress.Update(importer.GetCount());
    importer.Finish();
    static_cast<void>(line);
    return 0;
}

void ImportJsonLines(std::istream& in, Importer& importer, long long& line) {
    std::string text;
    RunLines(importer, line, [&] {
        if (!std::getline(in, text)) return false;
        // Blank lines count too, so an error names the line as an editor shows it.
        ++line;
        // The file is opened in binary, so CRLF line ends leave a "\r" behind.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text.find_first_not_of(" \t") == std::string::npos) return true;
        importer.Add(ValuesOfJsonLine(text));
        return true;
    });
}

void ImportCsv(std::istream& in, Importer& importer, long long& line) {
    CsvReader reader(in);
    CsvRecord header;
    std::string error;
    // An empty file imports nothing and is not an error.
    if (!reader.Next(header, line, error)) return;
    if (!error.empty()) Fail(error);
    CsvRecord record;
    RunLines(importer, line, [&] {
        if (!reader.Next(record, line, error)) return false;
        if (!error.empty()) Fail(error);
        // Equal sizes are what makes record[i] valid for each header column below.
        if (record.size() != header.size())
            Fail("expected " + std::to_string(header.size()) + " fields, found " + std::to_string(record.size()));
        FieldValues values;
        for (std::size_t i = 0; i < header.size(); ++i) {
            if (!header[i]) Fail("the header line has an empty field name");
            // A column without a value is passed on as null.
            values.emplace_back(*header[i], record[i]);
        }
        importer.Add(values);
        return true;
    });
}

}  // namespace

int RunImport(const CommandOptions& options) {
    const std::string format = options.format.empty() ? "jsonl" : options.format;
    if (format != "jsonl" && format != "json" && format != "csv")
        Fail("unknown format '" + format + "' (jsonl or csv)");
    // Opened before the engine, so an unreadable input fails before the table is touched.
    std::ifstream in(options.arguments[1], std::ios::binary);
    if (!in) Fail("cannot read " + options.arguments[1]);
    ToolEngine engine;
    std::string name;
    TDataDirectory& directory = engine.DirectoryOf(options.arguments[0], name);
    // Declared outside the try block, so its rollback comes after the error message, and after the
    // engine, so it is destroyed while the directory still exists.
    Importer importer(directory, name, options.batch);
    long long line = 0;
    try {
        // "json" is accepted as another name for "jsonl".
        format == "csv" ? ImportCsv(in, importer, line) : ImportJsonLines(in, importer, line);
    } catch (const platform::EDatabaseError& error) {
        std::cerr << "veldor import: line " << line << ": " << error.what() << "\n";
        return 1;
    } catch (const std::runtime_error& error) {
        std::cerr << "veldor import: line " << line << ": " << error.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace veldor::tools
