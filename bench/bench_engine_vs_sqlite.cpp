// The engine beside SQLite on the same work in one process: appending
// records (integer key, string(20), float, date; a primary index on the key
// and a secondary one on the string) in one transaction, once without
// syncing to disk and once durable; a full scan reading every field; random
// point lookups on the primary index; a range on the secondary index; and
// filters on an indexed column, an unindexed one, both, and a filtered count.
// VELDOR_BENCH_ROWS sets the number of records (1,000,000 by default); run
// one row at a time with --benchmark_filter.
#include "bench/bench_table.h"
#include "engine/cursor/data_cursor.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_state.h"
#include "engine/storage/field_types.h"

#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace veldor::engine;

namespace {

// Runs equal work through the engine and through SQLite, with rows computed from the row number by
// the same formulas on both sides. Record benchmarks share one scratch directory: appends empty it
// and build their table anew, while the reading ones fill a table only if its file is absent, so
// registration order decides what they find. Their row counts are checked against computed ones,
// and a mismatch is reported as an error. The SQL benchmarks use separate tables in a
// subdirectory, built on first use and kept open until exit.
std::int64_t RowsFromEnvironment() {
    const char* text = std::getenv("VELDOR_BENCH_ROWS");
    const long long rows = text ? std::atoll(text) : 0;
    // Unset, unreadable or smaller than 1000 all give the default. The floor keeps the divided
    // bounds below above zero: 1000 / 200 is still 5.
    return rows >= 1000 ? rows : 1'000'000;
}

// Fixed during static initialization; names, keys, filters and expected counts all derive from it,
// so it must not change during a run.
const std::int64_t kRecords = RowsFromEnvironment();
constexpr std::int64_t kLookups = 100'000;
// Field numbers start at 1 and follow the order of the fields in EngineTable.
constexpr std::uint16_t kKey = 1, kName = 2, kValue = 3, kDay = 4;
constexpr std::int32_t kFirstDay = 730'000;

// Passed as the benchmark argument and read back through state.range(0).
enum Durability { kNoSync = 0, kDurable = 1 };

// VELDOR_BENCH_DIR names a directory that keeps its tables between runs
// (for profiling one row); otherwise a fresh one is removed at exit.
class Scratch {
public:
    Scratch() : keep_(std::getenv("VELDOR_BENCH_DIR") != nullptr) {
        dir_ = keep_ ? fs::path(std::getenv("VELDOR_BENCH_DIR"))
                     : fs::temp_directory_path() / ("veldor-bench-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    ~Scratch() {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        if (!keep_) fs::remove_all(dir_, ignored);
    }
    std::string Path() const { return dir_.string(); }
    // Empties the directory for both engines, so an append on one side also removes the other
    // side's table; a later reading benchmark then fills its own again.
    void Clear() {
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path(), ignored);
    }

private:
    bool keep_;
    fs::path dir_;
};

// Created on first use and destroyed at exit, which is when a directory that is not kept
// disappears.
Scratch& Dir() {
    static Scratch scratch;
    return scratch;
}

// Spreads the names so that key order and name order differ. 7919 is prime, so the numbers are a
// permutation of 0 to kRecords - 1 unless kRecords is a multiple of it. With 1,000,000 rows, key 1
// gets number 7919 and key 200 gets 583,800. Padding to 15 digits makes text order equal number
// order, and the 19 characters fit the 20-character field.
std::string NameOf(std::int64_t i) {
    char text[24];
    std::snprintf(text, sizeof text, "name%015lld", static_cast<long long>((i * 7919) % kRecords));
    return text;
}

// The name whose number is `n`: names below it are the first n of the order.
std::string NameBound(std::int64_t n) {
    char text[24];
    // Prefix and padding must match NameOf, or bounds would no longer sort among the stored names.
    std::snprintf(text, sizeof text, "name%015lld", static_cast<long long>(n));
    return text;
}

// The same random keys for both engines.
std::vector<std::int32_t> LookupKeys() {
    // The fixed seed makes every call return the same list. Keys may repeat, and they stay within
    // 0 to kRecords - 1, so each exists in a full table.
    std::mt19937 random(18);
    std::uniform_int_distribution<std::int32_t> pick(0, static_cast<std::int32_t>(kRecords - 1));
    std::vector<std::int32_t> keys(kLookups);
    for (auto& key : keys) key = pick(random);
    return keys;
}

// The filters, one text for both (SQL takes it as the WHERE clause). The
// indexed term and the unindexed one each keep 10% of the rows in the
// compound filter; the others keep 1%.
enum FilterRow { kIndexed = 0, kUnindexed = 1, kCompound = 2 };

std::string FilterText(std::int64_t row) {
    // With 1,000,000 rows the bound is number 10,000, so numbers 0 to 9,999 pass: 1%.
    const std::string indexed = "Name < '" + NameBound(kRecords / 100) + "'";
    switch (row) {
    case kIndexed: return indexed;
    // Value is half the key, so the limit is half the wanted row count: Value < 5000 keeps keys 0
    // to 9,999.
    case kUnindexed: return "Value < " + std::to_string(kRecords / 200);
    default:
        // At 1,000,000 rows the terms keep name numbers below 100,000 and keys below 100,000; only
        // rows meeting both remain.
        return "Name < '" + NameBound(kRecords / 10) + "' AND Value < " + std::to_string(kRecords / 20);
    }
}

TTableDefinition EngineTable() {
    TTableDefinition definition;
    definition.data.fields = {BenchField("Key", fldInteger), BenchField("Name", fldString, 20),
                              BenchField("Value", fldFloat), BenchField("Day", fldDate)};
    LayOutFields(definition.data.fields);
    TIndexDefinition primary;
    primary.SetFieldCount(1);
    primary.SetField(0, kKey);
    primary.SetUnique(true);
    TIndexDefinition byName;
    byName.SetName("ByName");
    byName.SetFieldCount(1);
    byName.SetField(0, kName);
    // The primary index must stay first, because BM_EngineLookup selects it by position 0.
    definition.indexes = {primary, byName};
    return definition;
}

// The engine with a fresh table in the scratch directory.
class EngineRun {
public:
    // Starts the engine for the object's lifetime and ends it in the destructor. With create set,
    // the new table is closed again at once, and Cursor opens it by name.
    explicit EngineRun(bool create) {
        InitializeVELDOR();
        directory_ = GetCurrentDataSession().OpenDataDirectory(Dir().Path(), Dir().Path());
        if (!create) return;
        TDataTable* table = nullptr;
        if (directory_->CreateDataTable("BENCH", EngineTable(), false, false, table) != 0) std::abort();
        directory_->CloseDataTable(table, false);
    }
    ~EngineRun() { ExitVELDOR(); }
    // The cursor works on this run's directory, so it must go before the run does. Callers get
    // that by declaring the run first, since locals are destroyed in reverse order.
    std::unique_ptr<TDataCursor> Cursor(bool exclusive) {
        auto cursor = std::make_unique<TDataCursor>(directory_);
        cursor->SetTableName("BENCH");
        cursor->SetExclusive(exclusive);
        cursor->OpenCursor();
        return cursor;
    }

private:
    TDataDirectory* directory_ = nullptr;
};

// Key i gets value i / 2 and a day that cycles through 1000 values: key 1001 has value 500.5 and
// day 730001. SqliteAppendAll must use the same formulas, or the two sides would no longer hold
// equal rows. One buffer serves all records, so InitRecord clears it before each is filled.
void EngineAppendAll(TDataCursor& cursor) {
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    for (std::int64_t i = 0; i < kRecords; ++i) {
        cursor.InitRecord(record.data());
        const std::int32_t key = static_cast<std::int32_t>(i);
        const double value = static_cast<double>(i) * 0.5;
        const std::int32_t day = kFirstDay + static_cast<std::int32_t>(i % 1000);
        cursor.PutField(kKey, record.data(), false, &key);
        cursor.PutField(kName, record.data(), false, NameOf(i).c_str());
        cursor.PutField(kValue, record.data(), false, &value);
        cursor.PutField(kDay, record.data(), false, &day);
        cursor.AppendRecord(record.data(), false);
    }
}

// Whether the scratch directory holds a file named `name` in any case.
bool HasFile(const std::string& name) {
    for (const auto& entry : fs::directory_iterator(Dir().Path())) {
        std::string found = entry.path().filename().string();
        // Only the found name is upper-cased, so callers must pass theirs in upper case, as in
        // "BENCH.DB" for the file bench.db. The cast to unsigned char is needed because toupper is
        // undefined for negative values.
        for (char& c : found) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (found == name) return true;
    }
    return false;
}

// The reading rows fill the engine's table once when no append left one.
void EnsureEngineTable() {
    // Checks only that the file exists. In a kept directory the table must have been built with
    // the same VELDOR_BENCH_ROWS, or the row checks report an error.
    if (HasFile("BENCH.DAT")) return;
    EngineRun engine(true);
    auto cursor = engine.Cursor(true);
    EngineAppendAll(*cursor);
    cursor->GetTable()->FlushBuffers(false, true, true);
}

// Without syncing: an exclusive cursor whose table is written out once at
// the end. Durable: a transaction committed (and synced) at the end.
void BM_EngineAppend(benchmark::State& state) {
    for (auto _ : state) {
        // Clearing the directory, starting the engine, creating the table and opening the cursor
        // stay out of the measured time.
        state.PauseTiming();
        Dir().Clear();
        EngineRun engine(true);
        const bool durable = state.range(0) == kDurable;
        // The run without syncing opens the table exclusively; the durable one opens it shared and
        // relies on the transaction.
        auto cursor = engine.Cursor(!durable);
        state.ResumeTiming();
        TDataTable& table = *cursor->GetTable();
        if (durable) table.StartTransaction();
        EngineAppendAll(*cursor);
        if (durable) table.CommitTransaction(true);
        else table.FlushBuffers(false, true, true);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_EngineFullScan(benchmark::State& state) {
    // May start and end an EngineRun of its own, so it has to finish before this function's run
    // begins.
    EnsureEngineTable();
    EngineRun engine(false);
    auto cursor = engine.Cursor(false);
    std::vector<std::uint8_t> record(cursor->GetRecordSize());
    std::array<std::uint8_t, kFieldValueBufferSize> value{};
    for (auto _ : state) {
        std::int64_t rows = 0;
        cursor->SetToBegin();
        // A result of 0 means a record was delivered; any other value ends the scan.
        while (cursor->GetNextRecord(record.data()) == 0) {
            for (std::uint16_t field = 1; field <= cursor->GetFieldCount(); ++field) {
                bool blank = true;
                cursor->GetField(field, record.data(), blank, value.data());
                benchmark::DoNotOptimize(value);
            }
            ++rows;
        }
        // A short scan would look fast, so a wrong count is reported as an error instead of a
        // time.
        if (rows != kRecords) state.SkipWithError("rows missing");
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void Exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
}

sqlite3* OpenSqlite(bool durable) {
    sqlite3* db = nullptr;
    if (sqlite3_open((Dir().Path() + "/bench.db").c_str(), &db) != SQLITE_OK) std::abort();
    // SQLite keeps this setting per connection and not in the file, so it is made at every open.
    // OFF leaves writing to the operating system, while FULL syncs at commit.
    Exec(db, durable ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
    return db;
}

void SqliteAppendAll(sqlite3* db, sqlite3_stmt* insert) {
    // One transaction covers all rows, as on the engine's side. Without it SQLite would commit
    // every insert separately, and the durable run would sync for each row.
    Exec(db, "BEGIN");
    for (std::int64_t i = 0; i < kRecords; ++i) {
        const std::string name = NameOf(i);
        sqlite3_bind_int64(insert, 1, i);
        // SQLITE_TRANSIENT makes SQLite copy the text, since the binding lasts longer than name,
        // which is destroyed at the end of each pass.
        sqlite3_bind_text(insert, 2, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 3, static_cast<double>(i) * 0.5);
        sqlite3_bind_int(insert, 4, kFirstDay + static_cast<int>(i % 1000));
        if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
        // Makes the statement ready to run again. Reset keeps the old bindings, and the next pass
        // replaces all four.
        sqlite3_reset(insert);
    }
    Exec(db, "COMMIT");
}

void CreateSqliteTable(sqlite3* db) {
    // INTEGER PRIMARY KEY makes key the rowid itself, so lookups by key go straight to the table's
    // tree without a second index.
    Exec(db, "CREATE TABLE bench (key INTEGER PRIMARY KEY, name TEXT, value REAL, day INTEGER)");
    Exec(db, "CREATE INDEX byname ON bench(name)");
}

sqlite3_stmt* Prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    // A length of -1 reads the text up to its terminating null. The caller owns the statement and
    // must finalize it before closing the connection.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) std::abort();
    return statement;
}

// The reading rows fill SQLite's table once when no append left one.
void EnsureSqliteTable() {
    if (HasFile("BENCH.DB")) return;
    sqlite3* db = OpenSqlite(false);
    CreateSqliteTable(db);
    sqlite3_stmt* insert = Prepare(db, "INSERT INTO bench VALUES (?, ?, ?, ?)");
    SqliteAppendAll(db, insert);
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

void BM_SqliteAppend(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Dir().Clear();
        sqlite3* db = OpenSqlite(state.range(0) == kDurable);
        CreateSqliteTable(db);
        sqlite3_stmt* insert = Prepare(db, "INSERT INTO bench VALUES (?, ?, ?, ?)");
        state.ResumeTiming();
        // Only this call is timed, from BEGIN through COMMIT; preparing and closing fall outside.
        SqliteAppendAll(db, insert);
        state.PauseTiming();
        // Finalize comes first because sqlite3_close refuses to close a connection that still has
        // open statements.
        sqlite3_finalize(insert);
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_SqliteFullScan(benchmark::State& state) {
    EnsureSqliteTable();
    sqlite3* db = OpenSqlite(false);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT key, name, value, day FROM bench", -1, &select, nullptr);
    for (auto _ : state) {
        std::int64_t rows = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_int64(select, 0));
            benchmark::DoNotOptimize(sqlite3_column_text(select, 1));
            benchmark::DoNotOptimize(sqlite3_column_double(select, 2));
            benchmark::DoNotOptimize(sqlite3_column_int(select, 3));
            ++rows;
        }
        // Rewinds the finished statement so that the next iteration scans from the first row
        // again.
        sqlite3_reset(select);
        if (rows != kRecords) state.SkipWithError("rows missing");
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// Rows the filters keep, counted without either engine.
std::int64_t ExpectedRows(std::int64_t row) {
    // The single filters keep exactly this many when kRecords divides evenly: 10,000 of 1,000,000.
    if (row != kCompound) return kRecords / 100;
    // The overlap of the two terms has no simple formula, so it is counted with the formulas that
    // made the rows. At 1,000,000 rows key 12 has name number 95,028 and counts, while key 13 has
    // 102,947 and does not.
    std::int64_t rows = 0;
    for (std::int64_t i = 0; i < kRecords; ++i)
        if ((i * 7919) % kRecords < kRecords / 10 && i < kRecords / 10) ++rows;
    return rows;
}

void ReadEveryField(TDataCursor& cursor, const std::uint8_t* record) {
    std::array<std::uint8_t, kFieldValueBufferSize> value{};
    for (std::uint16_t field = 1; field <= cursor.GetFieldCount(); ++field) {
        bool blank = true;
        cursor.GetField(field, record, blank, value.data());
        benchmark::DoNotOptimize(value);
    }
}

// Every visible record from the first, each field read.
std::int64_t EngineReadVisible(TDataCursor& cursor, std::vector<std::uint8_t>& record) {
    std::int64_t rows = 0;
    // Goes back to the start first, so the result does not depend on where an earlier read left
    // the cursor. Rows outside an active range or filter are not counted, which the callers'
    // checks rely on.
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) {
        ReadEveryField(cursor, record.data());
        ++rows;
    }
    return rows;
}

void BM_EngineLookup(benchmark::State& state) {
    EnsureEngineTable();
    EngineRun engine(false);
    auto cursor = engine.Cursor(false);
    // Position 0 is the unique index on the key, which FindExact then searches.
    cursor->SetIndexPos(0);
    const std::vector<std::int32_t> keys = LookupKeys();
    // Separate buffers, so the record found does not overwrite the one holding the search key.
    std::vector<std::uint8_t> search(cursor->GetRecordSize()), record(cursor->GetRecordSize());
    for (auto _ : state) {
        // One iteration is the whole list of 100,000 lookups, hence the factor kLookups in the
        // item count.
        for (const std::int32_t key : keys) {
            cursor->InitRecord(search.data());
            cursor->PutField(kKey, search.data(), false, &key);
            if (!cursor->FindExact(search.data(), record.data())) state.SkipWithError("key missing");
            ReadEveryField(*cursor, record.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

// The names of the middle 1% in the secondary index's order.
void BM_EngineRange(benchmark::State& state) {
    EnsureEngineTable();
    EngineRun engine(false);
    auto cursor = engine.Cursor(false);
    cursor->SetIndexName("ByName");
    std::vector<std::uint8_t> low(cursor->GetRecordSize()), high(cursor->GetRecordSize());
    std::vector<std::uint8_t> record(cursor->GetRecordSize());
    const std::int64_t first = kRecords / 2, rows = kRecords / 100;
    cursor->InitRecord(low.data());
    cursor->PutField(kName, low.data(), false, NameBound(first).c_str());
    cursor->InitRecord(high.data());
    // Both ends belong to the range, hence the - 1: with 1,000,000 rows it runs from number
    // 500,000 to 509,999, which is 10,000 names.
    cursor->PutField(kName, high.data(), false, NameBound(first + rows - 1).c_str());
    for (auto _ : state) {
        // Setting and resetting the range are part of the measured time, and the reset lets the
        // next iteration start from the whole table.
        cursor->SetRange(false, low.data(), 0, high.data(), 0);
        if (EngineReadVisible(*cursor, record) != rows) state.SkipWithError("rows missing");
        cursor->ResetRange();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

// A filter added, its records read (or counted) and the filter dropped.
void BM_EngineFilter(benchmark::State& state) {
    EnsureEngineTable();
    EngineRun engine(false);
    auto cursor = engine.Cursor(false);
    const std::string text = FilterText(state.range(0));
    // Worked out before the loop, because the compound case walks all row numbers and would
    // distort the timing.
    const std::int64_t expected = ExpectedRows(state.range(0));
    const bool count = state.range(1) != 0;
    std::vector<std::uint8_t> record(cursor->GetRecordSize());
    for (auto _ : state) {
        // Added anew in each iteration, so the time includes turning the text into a filter.
        TFilter* filter = cursor->AddFilter(nullptr, text, nullptr, true, nullptr, {}, false, false);
        cursor->ActivateFilter(filter);
        // The count comes from the cursor while the filter is active, without reading any field
        // here.
        const std::int64_t rows = count ? cursor->GetRecordCount() : EngineReadVisible(*cursor, record);
        cursor->DropFilter(filter);
        if (rows != expected) state.SkipWithError("rows missing");
    }
    state.SetItemsProcessed(state.iterations() * expected);
}

// Every row of a prepared statement, each column read.
std::int64_t SqliteReadRows(sqlite3_stmt* select) {
    std::int64_t rows = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_int64(select, 0));
        benchmark::DoNotOptimize(sqlite3_column_text(select, 1));
        benchmark::DoNotOptimize(sqlite3_column_double(select, 2));
        benchmark::DoNotOptimize(sqlite3_column_int(select, 3));
        ++rows;
    }
    // Needed before the statement can be bound again: SQLite rejects new bindings on a statement
    // that has been stepped and not reset.
    sqlite3_reset(select);
    return rows;
}

void BM_SqliteLookup(benchmark::State& state) {
    EnsureSqliteTable();
    sqlite3* db = OpenSqlite(false);
    sqlite3_stmt* select = Prepare(db, "SELECT key, name, value, day FROM bench WHERE key = ?");
    const std::vector<std::int32_t> keys = LookupKeys();
    for (auto _ : state) {
        for (const std::int32_t key : keys) {
            sqlite3_bind_int(select, 1, key);
            // The key is unique, so anything but one row is an error.
            if (SqliteReadRows(select) != 1) state.SkipWithError("key missing");
        }
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kLookups);
}

void BM_SqliteRange(benchmark::State& state) {
    EnsureSqliteTable();
    sqlite3* db = OpenSqlite(false);
    sqlite3_stmt* select =
        Prepare(db, "SELECT key, name, value, day FROM bench WHERE name BETWEEN ? AND ? ORDER BY name");
    const std::int64_t first = kRecords / 2, rows = kRecords / 100;
    // BETWEEN includes both bounds, matching the range BM_EngineRange sets, so both must deliver
    // the same number of rows.
    const std::string low = NameBound(first), high = NameBound(first + rows - 1);
    for (auto _ : state) {
        // SQLITE_STATIC makes no copy; that works because low and high outlive the statement's
        // last step.
        sqlite3_bind_text(select, 1, low.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(select, 2, high.c_str(), -1, SQLITE_STATIC);
        if (SqliteReadRows(select) != rows) state.SkipWithError("rows missing");
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_SqliteFilter(benchmark::State& state) {
    EnsureSqliteTable();
    sqlite3* db = OpenSqlite(false);
    const bool count = state.range(1) != 0;
    const std::string where = " FROM bench WHERE " + FilterText(state.range(0));
    // Prepared once before the loop, so the iterations measure running the statement and not
    // compiling it.
    sqlite3_stmt* select = Prepare(db, (count ? "SELECT COUNT(*)" : "SELECT key, name, value, day") + where);
    const std::int64_t expected = ExpectedRows(state.range(0));
    for (auto _ : state) {
        std::int64_t rows = 0;
        if (!count) {
            rows = SqliteReadRows(select);
        } else if (sqlite3_step(select) == SQLITE_ROW) {
            // COUNT(*) returns a single row holding the number. If no row comes, rows stays 0 and
            // the check below reports it.
            rows = sqlite3_column_int64(select, 0);
            sqlite3_reset(select);
        }
        if (rows != expected) state.SkipWithError("rows missing");
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * expected);
}

}  // namespace

// Each scan reads the table its engine's durable append left.
BENCHMARK(BM_EngineAppend)->Arg(kNoSync)->Arg(kDurable)->Iterations(1)->Unit(benchmark::kMillisecond);
// Registered right after the engine's appends, before SQLite's first append clears the directory.
BENCHMARK(BM_EngineFullScan)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteAppend)->Arg(kNoSync)->Arg(kDurable)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteFullScan)->Iterations(3)->Unit(benchmark::kMillisecond);
// Lookups, ranges and filters read a table filled once (by the appends
// above when they ran). Filter arguments: which filter, and 1 to count.
BENCHMARK(BM_EngineLookup)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteLookup)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineRange)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteRange)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineFilter)
    ->Args({kIndexed, 0})->Args({kUnindexed, 0})->Args({kCompound, 0})->Args({kCompound, 1})
    ->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteFilter)
    ->Args({kIndexed, 0})->Args({kUnindexed, 0})->Args({kCompound, 0})->Args({kCompound, 1})
    ->Iterations(3)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// SQL: the same SELECTs through the engine's SQL and through SQLite, over
// one table of SqlRecords() rows on each side (Key with the primary index,
// Grp 0..999 indexed, Val 0..9999 and Amount without index), each built
// once per run. Every result is read to its last row.
// ---------------------------------------------------------------------------
#include "engine/sql/query_directory.h"
#include "engine/sql/query_statement.h"

#include <cstdlib>

namespace {

constexpr std::int64_t kDefaultSqlRecords = 1'000'000;

// VELDOR_BENCH_SQL_ROWS=N runs the SQL rows over fewer rows on a busy machine.
std::int64_t SqlRecords() {
    // Read once, so both tables are built with the same count. Any positive number is accepted,
    // even below 1000; unset, zero, negative or unreadable text gives the default.
    static const std::int64_t rows = [] {
        const char* text = std::getenv("VELDOR_BENCH_SQL_ROWS");
        const long long n = text != nullptr ? std::atoll(text) : 0;
        return n > 0 ? static_cast<std::int64_t>(n) : kDefaultSqlRecords;
    }();
    return rows;
}
constexpr std::int32_t kGroups = 1000;
constexpr std::int32_t kValues = 10000;

// 7919 and 10,000 share no factor, so any 10,000 consecutive keys take each value once; key 3 gets
// 3757. With 1,000,000 rows every value occurs 100 times, scattered over the table.
std::int32_t SqlVal(std::int64_t i) {
    return static_cast<std::int32_t>((i * 7919) % kValues);
}

double SqlAmount(std::int64_t i) {
    // Runs from 0 to 249 in steps of 0.25, which a double holds exactly. The period of 997 differs
    // from the 1000 groups, so amounts vary within a group.
    return static_cast<double>(i % 997) * 0.25;
}

// Holds the engine and the SQLite connection open for all SQL benchmarks, and builds both tables
// in its constructor. Running only the SQLite side therefore starts the engine too. These
// benchmarks are registered last, so by default the runs that start and end the engine themselves
// are over by then.
class SqlTables {
public:
    SqlTables() {
        InitializeVELDOR();
        const std::string path = Dir().Path() + "/sql";
        fs::create_directories(path);
        directory_ = GetCurrentDataSession().OpenDataDirectory(path, path);
        BuildEngine();
        BuildSqlite(path + "/sql.db");
    }
    ~SqlTables() {
        sqlite3_close(db_);
        ExitVELDOR();
    }
    TDataDirectory& Directory() { return *directory_; }
    sqlite3* Db() { return db_; }

private:
    void BuildEngine() {
        TTableDefinition definition;
        definition.data.fields = {BenchField("Key", fldInteger), BenchField("Grp", fldInteger),
                                  BenchField("Val", fldInteger), BenchField("Amount", fldFloat)};
        LayOutFields(definition.data.fields);
        TIndexDefinition primary;
        primary.SetFieldCount(1);
        // The first argument is the place within the index, from 0; the second is the field
        // number, from 1, here Key. Below, 2 stands for Grp.
        primary.SetField(0, 1);
        primary.SetUnique(true);
        TIndexDefinition byGroup;
        byGroup.SetName("ByGrp");
        byGroup.SetFieldCount(1);
        byGroup.SetField(0, 2);
        definition.indexes = {primary, byGroup};
        TDataTable* table = nullptr;
        if (directory_->CreateDataTable("SQLB", definition, false, false, table) != 0) std::abort();
        directory_->CloseDataTable(table, false);
        TDataCursor cursor(directory_);
        cursor.SetTableName("SQLB");
        cursor.SetExclusive(true);
        cursor.OpenCursor();
        std::vector<std::uint8_t> record(cursor.GetRecordSize());
        for (std::int64_t i = 0; i < SqlRecords(); ++i) {
            const auto key = static_cast<std::int32_t>(i);
            const auto grp = static_cast<std::int32_t>(i % kGroups);
            const std::int32_t val = SqlVal(i);
            const double amount = SqlAmount(i);
            cursor.InitRecord(record.data());
            cursor.PutField(1, record.data(), false, &key);
            cursor.PutField(2, record.data(), false, &grp);
            cursor.PutField(3, record.data(), false, &val);
            cursor.PutField(4, record.data(), false, &amount);
            cursor.AppendRecord(record.data(), false);
        }
        // The rows were appended outside a transaction, so they are written out here, before the
        // cursor goes away.
        cursor.GetTable()->FlushBuffers(false, true, true);
    }

    void BuildSqlite(const std::string& file) {
        if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) std::abort();
        Exec(db_, "PRAGMA synchronous=OFF");
        Exec(db_, "CREATE TABLE sqlb (Key INTEGER PRIMARY KEY, Grp INTEGER, Val INTEGER, "
                  "Amount REAL)");
        Exec(db_, "CREATE INDEX bygrp ON sqlb(Grp)");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db_, "INSERT INTO sqlb VALUES (?, ?, ?, ?)", -1, &insert, nullptr);
        // A single transaction spares a commit per row while the table is built.
        Exec(db_, "BEGIN");
        for (std::int64_t i = 0; i < SqlRecords(); ++i) {
            sqlite3_bind_int64(insert, 1, i);
            sqlite3_bind_int(insert, 2, static_cast<int>(i % kGroups));
            sqlite3_bind_int(insert, 3, SqlVal(i));
            sqlite3_bind_double(insert, 4, SqlAmount(i));
            if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
            sqlite3_reset(insert);
        }
        Exec(db_, "COMMIT");
        sqlite3_finalize(insert);
    }

    TDataDirectory* directory_ = nullptr;
    sqlite3* db_ = nullptr;
};

// Built by the first caller and shared afterwards. Its constructor calls Dir(), so the scratch
// directory is completed earlier and destroyed later: both databases are closed before their files
// are removed.
SqlTables& Tables() {
    static SqlTables tables;
    return tables;
}

// Picked by state.range(0), so the DenseRange bounds below must match the number of entries. With
// 1,000,000 rows they return 1, 1, 1000, 1,000,000 and 10,000 rows.
const char* const kSqlQueries[] = {
    "SELECT COUNT(*) FROM sqlb WHERE Grp = 7",
    "SELECT COUNT(*) FROM sqlb WHERE Val = 7",
    "SELECT Grp, SUM(Val), AVG(Amount) FROM sqlb GROUP BY Grp",
    "SELECT Key, Val FROM sqlb ORDER BY Val",
    "SELECT DISTINCT Val FROM sqlb",
};

void BM_EngineSql(benchmark::State& state) {
    // The first call to Tables() builds both tables, which happens here, ahead of the timed loop.
    TEngineQueryDirectory directory(Tables().Directory());
    const char* sql = kSqlQueries[state.range(0)];
    std::int64_t rows = 0;
    for (auto _ : state) {
        // A new statement each time, so preparing, executing and reading to the end are all
        // measured. The result cursor is used only while this statement exists.
        TQueryStatement statement(&directory);
        statement.PrepareStatement(sql);
        TDataCursor& result = *statement.ExecuteStatement();
        std::vector<std::uint8_t> record(result.GetRecordSize());
        rows = 0;
        result.SetToBegin();
        while (result.GetNextRecord(record.data()) == 0) ++rows;
    }
    // Row counts are not checked here but reported from the last iteration, so the two sides can
    // be compared query by query.
    state.counters["rows"] = static_cast<double>(rows);
    state.SetLabel(sql);
}

void BM_SqliteSql(benchmark::State& state) {
    sqlite3* db = Tables().Db();
    const char* sql = kSqlQueries[state.range(0)];
    std::int64_t rows = 0;
    for (auto _ : state) {
        sqlite3_stmt* select = nullptr;
        // Compiled inside the loop, because the engine's side prepares its statement in every
        // iteration as well.
        sqlite3_prepare_v2(db, sql, -1, &select, nullptr);
        rows = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            // Column 0 exists in every one of the queries, so this one read fits them all.
            benchmark::DoNotOptimize(sqlite3_column_int64(select, 0));
            ++rows;
        }
        sqlite3_finalize(select);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.SetLabel(sql);
}

}  // namespace

// DenseRange includes both ends, so 0 to 4 runs all five queries.
BENCHMARK(BM_EngineSql)->DenseRange(0, 4)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteSql)->DenseRange(0, 4)->Iterations(3)->Unit(benchmark::kMillisecond);
