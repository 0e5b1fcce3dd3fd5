// Record reads through the data file's cache over a million-record table:
// sequential with read-ahead and random, beside a raw read of the same file
// into memory in this process (from the page cache). Both are timed on the
// wall clock, so "sequential scan time / raw read time" is one honest
// ratio; the goal is a sequential scan within 3x of the raw read.
#include "bench/bench_table.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_file_owner.h"
#include "engine/storage/field_types.h"
#include "engine/storage/support_functions.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

using namespace veldor::engine;

namespace {

constexpr std::int32_t kRecords = 1'000'000;

std::string TablePath() {
    static const std::string path = [] {
        const char* base = std::getenv("TMPDIR");
        return std::string(base != nullptr ? base : "/tmp") + "/veldor-bench-" +
               std::to_string(::getpid()) + ".DAT";
    }();
    return path;
}

// Builds the table once per process: 1M records of 60 bytes.
void EnsureTable(BenchTable& owner) {
    static bool built = false;
    if (built) return;
    std::vector<TFieldDefinition> fields = {BenchField("Id", fldInteger), BenchField("Name", fldString, 30),
                                            BenchField("Price", fldFloat), BenchField("Day", fldDate)};
    LayOutFields(fields);
    TDataFile file(&owner);
    file.SetFileName(TablePath());
    TDataFileCreateParams params;
    params.fields = fields;
    file.CreateDataFile(params);
    for (std::int32_t n = 1; n <= kRecords; ++n) {
        TRecord* record = nullptr;
        file.GetRecord(nullptr, n, false, false, 1, record);
        record->Initialize(true);
        record->GetRecordBufferPtr()[9] = 1;
        record->SetModified(true);
        file.PutRecord(record);
    }
    file.FlushRecordBuffers();
    file.WriteFields();
    file.WriteHeader(true);
    file.CloseFile();
    built = true;
}

struct OpenTable {
    BenchTable owner;
    TDataFile file{&owner};
    OpenTable() {
        EnsureTable(owner);
        file.SetFileName(TablePath());
        file.SetSequentialScan(true);
        file.OpenFile();
    }
    ~OpenTable() { file.CloseFile(); }
};

void BM_SequentialGetRecord(benchmark::State& state) {
    TSupportFunctionsScope support;
    OpenTable table;
    for (auto _ : state) {
        table.file.FreeRecordBuffers();
        for (std::int32_t n = 1; n <= kRecords; ++n) {
            TRecordHold hold(table.file, n);
            benchmark::DoNotOptimize(hold->GetRecordID());
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * table.file.GetFileSize());
}

void BM_RandomGetRecord(benchmark::State& state) {
    TSupportFunctionsScope support;
    OpenTable table;
    std::mt19937 random(7);
    std::uniform_int_distribution<std::int32_t> pick(1, kRecords);
    for (auto _ : state) {
        TRecord* record = nullptr;
        table.file.GetRecord(nullptr, pick(random), false, false, 1, record);
        benchmark::DoNotOptimize(record->GetRecordID());
        table.file.PutRecord(record);
    }
    state.SetItemsProcessed(state.iterations());
}

// The same file read whole into memory, in reads as large as the scan's
// (65535 bytes), for the ratio to the sequential scan.
void BM_RawReadSameFile(benchmark::State& state) {
    TSupportFunctionsScope support;
    OpenTable table;
    const auto size = static_cast<std::size_t>(std::filesystem::file_size(TablePath()));
    std::vector<char> content(size);
    constexpr std::size_t kChunk = 65535;
    for (auto _ : state) {
        std::FILE* file = std::fopen(TablePath().c_str(), "rb");
        if (file == nullptr) {
            state.SkipWithError("cannot open the table");
            break;
        }
        std::setvbuf(file, nullptr, _IONBF, 0);  // straight into our buffer
        std::size_t done = 0;
        while (done < size) {
            const std::size_t got = std::fread(content.data() + done, 1,
                                               std::min(kChunk, size - done), file);
            if (got == 0) break;
            done += got;
        }
        std::fclose(file);
        if (done != size) state.SkipWithError("short read");
        benchmark::DoNotOptimize(content.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

BENCHMARK(BM_SequentialGetRecord)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RandomGetRecord);
BENCHMARK(BM_RawReadSameFile)->Unit(benchmark::kMillisecond)->UseRealTime();

struct RemoveTable {
    ~RemoveTable() { std::filesystem::remove(TablePath()); }
} removeTable;

}  // namespace
