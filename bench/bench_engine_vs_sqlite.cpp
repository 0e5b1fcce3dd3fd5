// The engine beside SQLite on the same work in one process: appending
// records (integer key, string(20), float, date; a primary index on the key
// and a secondary one on the string) in one transaction, and a full scan
// reading every field. Each once without syncing to disk and once durable.
// Point lookups and ranges come with index navigation.
#include "bench/bench_table.h"
#include "engine/cursor/data_cursor.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_state.h"
#include "engine/storage/field_types.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace veldor::engine;

namespace {

constexpr std::int64_t kRecords = 1'000'000;
constexpr std::uint16_t kKey = 1, kName = 2, kValue = 3, kDay = 4;
constexpr std::int32_t kFirstDay = 730'000;

enum Durability { kNoSync = 0, kDurable = 1 };

class Scratch {
public:
    Scratch() : dir_(fs::temp_directory_path() / ("veldor-bench-" + std::to_string(getpid()))) {
        fs::create_directories(dir_);
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::string Path() const { return dir_.string(); }
    void Clear() {
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path(), ignored);
    }

private:
    fs::path dir_;
};

Scratch& Dir() {
    static Scratch scratch;
    return scratch;
}

std::string NameOf(std::int64_t i) {
    char text[24];
    std::snprintf(text, sizeof text, "name%015lld", static_cast<long long>((i * 7919) % kRecords));
    return text;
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
    definition.indexes = {primary, byName};
    return definition;
}

// The engine with a fresh table in the scratch directory.
class EngineRun {
public:
    explicit EngineRun(bool create) {
        InitializeVELDOR();
        directory_ = GetCurrentDataSession().OpenDataDirectory(Dir().Path(), Dir().Path());
        if (!create) return;
        TDataTable* table = nullptr;
        if (directory_->CreateDataTable("BENCH", EngineTable(), false, false, table) != 0) std::abort();
        directory_->CloseDataTable(table, false);
    }
    ~EngineRun() { ExitVELDOR(); }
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

// Without syncing: an exclusive cursor whose table is written out once at
// the end. Durable: a transaction committed (and synced) at the end.
void BM_EngineAppend(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Dir().Clear();
        EngineRun engine(true);
        const bool durable = state.range(0) == kDurable;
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
    EngineRun engine(false);
    auto cursor = engine.Cursor(false);
    std::vector<std::uint8_t> record(cursor->GetRecordSize());
    std::array<std::uint8_t, kFieldValueBufferSize> value{};
    for (auto _ : state) {
        std::int64_t rows = 0;
        cursor->SetToBegin();
        while (cursor->GetNextRecord(record.data()) == 0) {
            for (std::uint16_t field = 1; field <= cursor->GetFieldCount(); ++field) {
                bool blank = true;
                cursor->GetField(field, record.data(), blank, value.data());
                benchmark::DoNotOptimize(value);
            }
            ++rows;
        }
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
    Exec(db, durable ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
    return db;
}

void BM_SqliteAppend(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Dir().Clear();
        sqlite3* db = OpenSqlite(state.range(0) == kDurable);
        Exec(db, "CREATE TABLE bench (key INTEGER PRIMARY KEY, name TEXT, value REAL, day INTEGER)");
        Exec(db, "CREATE INDEX byname ON bench(name)");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO bench VALUES (?, ?, ?, ?)", -1, &insert, nullptr);
        state.ResumeTiming();
        Exec(db, "BEGIN");
        for (std::int64_t i = 0; i < kRecords; ++i) {
            const std::string name = NameOf(i);
            sqlite3_bind_int64(insert, 1, i);
            sqlite3_bind_text(insert, 2, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(insert, 3, static_cast<double>(i) * 0.5);
            sqlite3_bind_int(insert, 4, kFirstDay + static_cast<int>(i % 1000));
            if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
            sqlite3_reset(insert);
        }
        Exec(db, "COMMIT");
        state.PauseTiming();
        sqlite3_finalize(insert);
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_SqliteFullScan(benchmark::State& state) {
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
        sqlite3_reset(select);
        if (rows != kRecords) state.SkipWithError("rows missing");
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

}  // namespace

// Each scan reads the table its engine's durable append left.
BENCHMARK(BM_EngineAppend)->Arg(kNoSync)->Arg(kDurable)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineFullScan)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteAppend)->Arg(kNoSync)->Arg(kDurable)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteFullScan)->Iterations(3)->Unit(benchmark::kMillisecond);
