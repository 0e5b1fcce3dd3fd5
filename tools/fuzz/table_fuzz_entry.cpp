/*
 * Builds a sound table once per process, then for each input writes a fresh copy of its three
 * files with one replaced by the fuzz data. RunTableFuzzInput opens, verifies and repairs that
 * copy in this order, tolerating engine errors up to and including the repair. After a successful
 * repair the tolerance ends: a second verification and a full read through ReadEverything must
 * succeed, and a mismatch aborts the process. The sound files are kept in memory by TSoundTable,
 * which also owns the temporary folder that the cases are written under.
 */
#include "tools/fuzz/table_fuzz_entry.h"

#include "engine/cursor/data_cursor.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/engine_state.h"
#include "engine/storage/field_types.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <vector>

namespace veldor::fuzz {

namespace {

namespace fs = std::filesystem;
using namespace veldor::engine;

// In the order of TTableFileKind, whose values index both this array and TSoundTable::files.
const char* const kExtensions[] = {".DAT", ".IDX", ".BLB"};
const char* const kTable = "FUZZ";
constexpr int kRecords = 24;

TFieldDefinition Field(const std::string& name, std::uint8_t type, std::uint8_t size = 0,
                       std::uint8_t subtype = 0) {
    TFieldDefinition field;
    field.SetName(name);
    field.SetType(type);
    field.SetSize(size);
    field.SetSubtype(subtype);
    return field;
}

TIndexDefinition Index(const std::string& name, std::uint16_t field, bool unique) {
    TIndexDefinition index;
    index.SetName(name);
    index.SetFieldCount(1);
    index.SetField(0, field);
    index.SetUnique(unique);
    return index;
}

// Fills the table with enough variety to give the fuzzer useful seeds: unique names, repeated
// counts, BLOBs of many sizes and some deleted records. Any failure here throws, as the sound
// table has to exist before a case can run.
void MakeTable(TDataDirectory& directory) {
    TTableDefinition definition;
    definition.data.fields = {Field("ID", fldInteger, 0, fsbAutoInc), Field("Name", fldString, 10),
                              Field("Count", fldInteger), Field("Notes", fldBlob, 0, fsbMemo)};
    LayOutFields(definition.data.fields);
    definition.data.blobBlockSize = 512;
    definition.indexes = {Index("", 1, true), Index("ByName", 2, true), Index("ByCount", 3, false)};
    TDataTable* table = nullptr;
    // The result is negated before it is narrowed to the unsigned code that Check takes.
    Check(static_cast<std::uint16_t>(-directory.CreateDataTable(kTable, definition, false, false, table)));
    directory.CloseDataTable(table, false);
    TDataCursor cursor(&directory);
    cursor.SetTableName(kTable);
    cursor.OpenCursor();
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    for (std::int32_t n = 1; n <= kRecords; ++n) {
        cursor.InitRecord(record.data());
        const std::string name = "N" + std::to_string(n);
        cursor.PutField(2, record.data(), false, name.c_str());
        // Counts run from 0 to 4 and repeat, which is why ByCount is not a unique index while
        // ByName is.
        const std::int32_t count = n % 5;
        cursor.PutField(3, record.data(), false, &count);
        // Lengths vary around the 512-byte block size: record 1 gets 97 bytes, record 13 gets 1261
        // and so needs at least three blocks, and record 14 wraps round to 58.
        const std::string notes(static_cast<std::size_t>(n * 97 % 1300), static_cast<char>('a' + n % 26));
        if (!notes.empty()) {
            Check(cursor.OpenBlob(4, record.data(), false, bomReadWrite));
            Check(cursor.PutBlob(4, record.data(), false, static_cast<std::int32_t>(notes.size()),
                                 notes.data(), 0));
        }
        cursor.AppendRecord(record.data(), false);
        // The BLOB buffers belong to the record just appended and are dropped before the next one
        // is started.
        cursor.FreeAllBlobs();
    }
    // Physical order, as the loop addresses records by physical number: 2, 7, 12, 17 and 22 are
    // deleted, leaving 19 of the 24.
    cursor.SetIndexPos(kNoIndex);
    for (std::int32_t n = 2; n <= kRecords; n += 5) {
        cursor.GotoPhysicalRecordNumber(n);
        cursor.GetCurrentRecord(record.data(), false);
        cursor.DeleteRecord(record.data(), false);
    }
}

// Binary mode keeps the bytes exact. A file that cannot be opened gives an empty string, not an
// exception.
std::string Load(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The sound table's files, made once per process.
struct TSoundTable {
    TSoundTable() {
        InitializeVELDOR();
        // The random suffix keeps fuzzer processes running side by side out of each other's
        // folders.
        folder = fs::temp_directory_path() / ("veldor-fuzz-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder / "base");
        const std::string base = (folder / "base").string();
        MakeTable(*GetCurrentDataSession().OpenDataDirectory(base, base));
        // Read only after MakeTable has returned and its cursor has been destroyed.
        for (int i = 0; i < 3; ++i) files[i] = Load(folder / "base" / (std::string(kTable) + kExtensions[i]));
    }
    ~TSoundTable() {
        // The engine is shut down before its folder is removed. The error code overload keeps a
        // failed removal from throwing out of the destructor.
        ExitVELDOR();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    fs::path folder;
    std::string files[3];
};

// Built on the first call, so the engine is initialized before any case uses it, and destroyed at
// process exit.
TSoundTable& Sound() {
    static TSoundTable table;
    return table;
}

// Runs a verification or a repair and returns its log lines. The callback has no captures and gets
// the vector through its context pointer, so it must be set before RepairTable starts logging.
std::vector<std::string> Lines(TDataDirectory& directory, bool verifyOnly) {
    std::vector<std::string> lines;
    TDataCursor cursor(&directory);
    cursor.SetTableName(kTable);
    cursor.SetExclusive(true);
    cursor.SetRepairLogCallback(&lines, [](void* context, const std::string& line) {
        static_cast<std::vector<std::string>*>(context)->push_back(line);
    });
    cursor.RepairTable(verifyOnly, false);
    return lines;
}

// A damaged data file may come out of a repair with other field types or
// fewer indexes than the sound table: what is read is taken from the
// repaired table itself.
void ReadEverything(TDataDirectory& directory) {
    TDataCursor cursor(&directory);
    cursor.SetTableName(kTable);
    cursor.OpenCursor();
    std::vector<std::uint16_t> blobs;
    for (std::uint16_t field = 1; field <= cursor.GetFieldCount(); ++field)
        if (cursor.GetFieldDefinition(field).GetType() == fldBlob) blobs.push_back(field);
    TIndexFile& index = cursor.GetTable()->IndexFile();
    // Every order the table offers is walked: physical, primary when there is one, then each
    // secondary slot from 1.
    std::vector<std::uint8_t> positions = {kNoIndex};
    if (!index.GetNoPrimaryIndex()) positions.push_back(kPrimaryIndexSlot);
    for (std::uint8_t slot = 1; slot <= index.GetIndexCount(); ++slot) positions.push_back(slot);
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    for (const std::uint8_t position : positions) {
        cursor.SetIndexPos(position);
        cursor.SetToBegin();
        std::int32_t seen = 0;
        while (cursor.GetNextRecord(record.data()) == 0) {
            for (const std::uint16_t field : blobs) {
                bool blank = true;
                cursor.GetField(field, record.data(), blank, nullptr);
                if (blank) continue;
                std::int32_t size = 0;
                Check(cursor.OpenBlob(field, record.data(), false, bomRead));
                Check(cursor.GetBlobSize(field, record.data(), false, size));
                cursor.FreeAllBlobs();
            }
            // Stops an index whose links run in a circle, which would otherwise never reach the
            // end.
            if (++seen > cursor.GetRecordCount()) std::abort();
        }
        // Each order must also reach all records, so an index that lost entries in the repair is
        // caught here.
        if (seen != cursor.GetRecordCount()) std::abort();
    }
}

}  // namespace

std::string SoundTableFile(TTableFileKind kind) {
    return Sound().files[static_cast<int>(kind)];
}

bool RunTableFuzzInput(TTableFileKind kind, const std::uint8_t* data, std::size_t size) {
    TSoundTable& sound = Sound();
    const fs::path folder = sound.folder / "case";
    // Nothing an earlier case or its repair left behind may reach this one.
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (int i = 0; i < 3; ++i) {
        // The stream is local to the loop body, so each file is flushed and closed before the
        // engine opens it.
        std::ofstream out(folder / (std::string(kTable) + kExtensions[i]), std::ios::binary);
        if (i == static_cast<int>(kind))
            out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        else
            out << sound.files[i];
    }
    TDataDirectory& directory =
        *GetCurrentDataSession().OpenDataDirectory(folder.string(), folder.string());
    // The cursor is destroyed at the end of this block, before Lines asks for exclusive access.
    try {
        TDataCursor cursor(&directory);
        cursor.SetTableName(kTable);
        cursor.OpenCursor();
    } catch (const EVELDOREngineError&) {
        // A damaged file is refused at open.
    }
    try {
        Lines(directory, true);
    } catch (const EVELDOREngineError&) {
        // Or stops a verification.
    }
    try {
        Lines(directory, false);
    } catch (const EVELDOREngineError&) {
        return false;
    }
    // What a repair accepts it must leave sound.
    const std::vector<std::string> after = Lines(directory, true);
    // A sound table is expected to log exactly two lines; anything else is printed and aborts.
    // These last checks stand outside the try blocks, so even an engine error escapes as a fault.
    if (after.size() != 2) {
        for (const std::string& line : after) std::cerr << line << '\n';
        std::abort();
    }
    ReadEverything(directory);
    return true;
}

}  // namespace veldor::fuzz
