// BLOB values written to and read back from a BLOB file: 100,000 values of
// 4 KB and 100 values of 10 MB, at the default block size of 512.
#include "bench/bench_table.h"
#include "engine/storage/blob_buffer.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/data_file_owner.h"
#include "engine/storage/support_functions.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>

using namespace veldor::engine;

namespace {

// Times BLOB writing, alone or followed by reading, for the count and size each benchmark passes
// to WriteAndRead. One iteration creates the file, writes the values through one TBlobBuffer
// apiece, keeps the first block number each one got, and flushes. A reading run then finds the
// values again by those numbers before the file is closed and removed. The path is chosen once per
// process, so iterations reuse it and rely on that removal.
const std::string& BlobPath() {
    static const std::string path = [] {
        const char* base = std::getenv("TMPDIR");
        return std::string(base != nullptr ? base : "/tmp") + "/veldor-bench-" +
               std::to_string(std::random_device{}()) + ".BLB";
    }();
    return path;
}

struct BlobValues {
    std::int64_t count;
    std::int32_t size;
};

// Writes `count` values of `size` bytes, flushes, and reads them all back.
void WriteAndRead(benchmark::State& state, const BlobValues& values, bool read) {
    TSupportFunctionsScope support;
    BenchTable owner;
    std::vector<std::int32_t> firsts;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(values.size), 0x5A);
    for (auto _ : state) {
        TBlobFile file(&owner);
        file.SetFileName(BlobPath());
        file.CreateFile();
        firsts.clear();
        for (std::int64_t i = 0; i < values.count; ++i) {
            // First block 0 and signature 0 stand for a value not stored yet; its block number is
            // taken only after Write.
            TBlobBuffer buffer(file, nullptr, 1, 0, 0);
            buffer.SetSignature(static_cast<std::int32_t>(i + 1));
            buffer.SetSize(values.size);
            std::copy(bytes.begin(), bytes.end(), buffer.GetBuffer());
            buffer.Write();
            firsts.push_back(buffer.GetFirstBlock());
        }
        file.FlushBlockBuffers();
        file.WriteHeader(true);
        if (read) {
            // Must follow the flush: dropping the buffers makes the reads fetch blocks again
            // instead of finding those the writes left.
            file.FreeBlockBuffers();
            for (std::int64_t i = 0; i < values.count; ++i) {
                // Block and signature must be the pair that was written: value 0 is read with
                // firsts[0] and signature 1.
                TBlobBuffer buffer(file, nullptr, 1, firsts[static_cast<std::size_t>(i)],
                                   static_cast<std::int32_t>(i + 1));
                buffer.Read();
                benchmark::DoNotOptimize(buffer.GetBuffer()[values.size - 1]);
            }
        }
        file.CloseFile();
        std::filesystem::remove(BlobPath());
    }
    state.SetItemsProcessed(state.iterations() * values.count);
    // The 64-bit factors come first, so the product does not overflow 32 bits: 100,000 values of
    // 4096 bytes make 409,600,000 bytes, doubled when read back.
    state.SetBytesProcessed(state.iterations() * values.count * values.size * (read ? 2 : 1));
}

void BM_Write100k4KB(benchmark::State& state) {
    WriteAndRead(state, {100'000, 4096}, false);
}
void BM_WriteRead100k4KB(benchmark::State& state) {
    WriteAndRead(state, {100'000, 4096}, true);
}
void BM_Write100x10MB(benchmark::State& state) {
    WriteAndRead(state, {100, 10 * 1024 * 1024}, false);
}
void BM_WriteRead100x10MB(benchmark::State& state) {
    WriteAndRead(state, {100, 10 * 1024 * 1024}, true);
}

BENCHMARK(BM_Write100k4KB)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WriteRead100k4KB)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Write100x10MB)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WriteRead100x10MB)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
