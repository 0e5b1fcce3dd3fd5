// The physical record sort of a result table: 1M and 5M records of 48 bytes
// sorted by an integer and a string field, in memory (every record cached,
// as a result table built inside a transaction is) and externally (from
// disk through run files). Each run builds its table first, untimed.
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

class BenchTable : public TDataFileOwner {
public:
    std::string GetTableName() const override { return "SORT.DAT"; }
    bool HasPrimaryIndex() const override { return false; }
    bool HoldsTransactionLock() const override { return transaction; }
    void MarkTableChanged() override {}
    bool VerifyFieldExpression(const TFieldDefinition&, const std::string&) override {
        return true;
    }
    bool IsLocaleKnown(std::uint16_t, std::uint16_t) override { return true; }
    std::string UpperFieldName(const std::string& name) override { return name; }
    bool transaction = false;
};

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

TFieldDefinition Field(const char* name, std::uint8_t type, std::uint8_t size = 0) {
    TFieldDefinition field;
    field.SetName(name);
    field.SetType(type);
    field.SetSize(size);
    return field;
}

// Fills a new table; in memory, every record stays cached.
std::unique_ptr<TDataFile> BuildTable(BenchTable& owner, std::int32_t count, bool inMemory) {
    std::vector<TFieldDefinition> fields = {Field("Num", fldInteger), Field("Name", fldString, 20),
                                            Field("Price", fldFloat)};
    LayOutFields(fields);
    auto file = std::make_unique<TDataFile>(&owner);
    file->SetFileName((WorkDir() / "SORT.DAT").string());
    TDataFileCreateParams params;
    params.fields = fields;
    file->CreateDataFile(params);
    owner.transaction = inMemory;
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
    if (inMemory) return file;
    file->FlushRecordBuffers();
    file->WriteFields();
    file->WriteHeader(true);
    file->CloseFile();
    file->OpenFile();
    return file;
}

void SortRecords(benchmark::State& state, bool inMemory) {
    TSupportFunctionsScope support;
    const auto count = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        BenchTable owner;
        auto file = BuildTable(owner, count, inMemory);
        TSortRequest request;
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

void BM_SortInMemory(benchmark::State& state) {
    SortRecords(state, true);
}
void BM_SortExternal(benchmark::State& state) {
    SortRecords(state, false);
}

BENCHMARK(BM_SortInMemory)->Arg(1'000'000)->Arg(5'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SortExternal)->Arg(1'000'000)->Arg(5'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);

struct RemoveWorkDir {
    ~RemoveWorkDir() { std::filesystem::remove_all(WorkDir()); }
} removeWorkDir;

}  // namespace
