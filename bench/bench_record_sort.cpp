// The physical record sort of a result table: 1M and 5M records of 45 bytes
// sorted by an integer and a string field, in memory (a memory budget that
// takes the whole table as one run: one read, one sort, one write) and
// externally (the default budget of 8191 records a run, merged through run
// files). Each run builds its table on disk first, untimed. The cached
// in-memory path needs every record in the record cache, which holds at most
// 8191 records outside a transaction; BM_SortCached measures it at 8,000.
#include "bench/bench_table.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_file_owner.h"
#include "engine/storage/field_types.h"
#include "engine/storage/little_endian.h"
#include "engine/storage/support_functions.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>

using namespace veldor::engine;

namespace {

std::filesystem::path WorkDir() {
    static const std::filesystem::path path = [] {
        const char* base = std::getenv("TMPDIR");
        auto dir = std::filesystem::path(base != nullptr ? base : "/tmp") /
                   ("veldor-sort-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir);
        return dir;
    }();
    return path;
}

// Fills a new table; `cached` keeps every record in the cache, else the
// table is written and reopened with an empty cache.
std::unique_ptr<TDataFile> BuildTable(BenchTable& owner, std::int32_t count, bool cached) {
    std::vector<TFieldDefinition> fields = {BenchField("Num", fldInteger), BenchField("Name", fldString, 20),
                                            BenchField("Price", fldFloat)};
    LayOutFields(fields);
    auto file = std::make_unique<TDataFile>(&owner);
    file->SetFileName((WorkDir() / "SORT.DAT").string());
    TDataFileCreateParams params;
    params.fields = fields;
    file->CreateDataFile(params);
    std::mt19937 random(11);
    for (std::int32_t n = 1; n <= count; ++n) {
        TRecord* record = nullptr;
        file->GetRecord(nullptr, n, false, false, 1, record);
        record->Initialize(true);
        std::uint8_t* r = record->GetRecordBufferPtr();
        r[9] = 1;
        le::PutI32(r, 10, static_cast<std::int32_t>(random() % 100'000));
        r[14] = 1;
        std::snprintf(reinterpret_cast<char*>(r + 15), 20, "name%u", random() % 1000);
        record->SetModified(true);
        file->PutRecord(record);
    }
    if (cached) return file;
    file->FlushRecordBuffers();
    file->WriteFields();
    file->WriteHeader(true);
    file->CloseFile();
    file->OpenFile();
    return file;
}

enum class SortWay { Cached, OneRun, External };

void SortRecords(benchmark::State& state, SortWay way) {
    TSupportFunctionsScope support;
    const auto count = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        BenchTable owner{"SORT.DAT"};
        auto file = BuildTable(owner, count, way == SortWay::Cached);
        TSortRequest request;
        if (way == SortWay::OneRun) request.runRecords = static_cast<std::uint32_t>(count);
        request.fields = {file->GetFieldDefinitionByPos(1), file->GetFieldDefinitionByPos(2)};
        request.privateDirectory = WorkDir().string();
        state.ResumeTiming();
        file->SortRecordBuffers(request);
        file->FlushRecordBuffers();
        state.PauseTiming();
        state.counters["runs"] = file->GetSortStatistics().runs;
        state.counters["merges"] = file->GetSortStatistics().merges;
        file->CloseFile();
        file.reset();
        std::filesystem::remove_all(WorkDir());
        std::filesystem::create_directories(WorkDir());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_SortCached(benchmark::State& state) {
    SortRecords(state, SortWay::Cached);
}
void BM_SortInMemory(benchmark::State& state) {
    SortRecords(state, SortWay::OneRun);
}
void BM_SortExternal(benchmark::State& state) {
    SortRecords(state, SortWay::External);
}

BENCHMARK(BM_SortCached)->Arg(8'000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SortInMemory)->Arg(1'000'000)->Arg(5'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SortExternal)->Arg(1'000'000)->Arg(5'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);

struct RemoveWorkDir {
    ~RemoveWorkDir() { std::filesystem::remove_all(WorkDir()); }
} removeWorkDir;

}  // namespace
