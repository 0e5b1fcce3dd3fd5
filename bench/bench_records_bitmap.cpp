// Records bitmap counts and searches over 10 million bits, dense (half the
// bits set) and sparse (one bit in 10,000). Rates are in bits per second.
#include "engine/cursor/records_bitmap.h"

#include <random>

#include <benchmark/benchmark.h>

using veldor::engine::TRecordsBitmap;

namespace {

constexpr std::int32_t kBits = 10'000'000;

const TRecordsBitmap& Bitmap(bool dense) {
    static TRecordsBitmap bitmaps[2];
    TRecordsBitmap& bitmap = bitmaps[dense ? 1 : 0];
    if (bitmap.GetNumOfBits() == 0) {
        bitmap.SetNumOfBits(kBits);
        bitmap.ClearBits();
        std::mt19937 random(7);
        if (dense) {
            for (std::int32_t n = 1; n <= kBits; ++n)
                if (random() & 1) bitmap.SetBit(n);
        } else {
            for (std::int32_t n = 1 + static_cast<std::int32_t>(random() % 10'000); n <= kBits;
                 n += 10'000)
                bitmap.SetBit(n);
        }
    }
    return bitmap;
}

void BM_TotalBitsSet(benchmark::State& state) {
    const TRecordsBitmap& bitmap = Bitmap(state.range(0) != 0);
    for (auto _ : state) benchmark::DoNotOptimize(bitmap.GetTotalBitsSet());
    state.SetItemsProcessed(state.iterations() * kBits);
}
BENCHMARK(BM_TotalBitsSet)->ArgName("dense")->Arg(0)->Arg(1);

void BM_PreviousTotalBitsSet(benchmark::State& state) {
    const TRecordsBitmap& bitmap = Bitmap(state.range(0) != 0);
    for (auto _ : state) benchmark::DoNotOptimize(bitmap.GetPreviousTotalBitsSet(kBits - 7));
    state.SetItemsProcessed(state.iterations() * kBits);
}
BENCHMARK(BM_PreviousTotalBitsSet)->ArgName("dense")->Arg(0)->Arg(1);

// Visits every set bit one by one, as a cursor walking a filter does.
void BM_NextBitsSetWalk(benchmark::State& state) {
    const TRecordsBitmap& bitmap = Bitmap(state.range(0) != 0);
    for (auto _ : state) {
        std::int32_t position = 0, counter = 0;
        while (bitmap.GetNextBitsSet(position, 1, counter)) {
        }
        benchmark::DoNotOptimize(counter);
    }
    state.SetItemsProcessed(state.iterations() * kBits);
}
BENCHMARK(BM_NextBitsSetWalk)->ArgName("dense")->Arg(0)->Arg(1);

// Jumps to the last set bit in one search, as moving to a far logical
// record number does.
void BM_NthBitSearch(benchmark::State& state) {
    const TRecordsBitmap& bitmap = Bitmap(state.range(0) != 0);
    const std::int32_t total = bitmap.GetTotalBitsSet();
    for (auto _ : state) {
        std::int32_t position = 0, counter = 0;
        benchmark::DoNotOptimize(bitmap.GetNextBitsSet(position, total, counter));
        std::int32_t back = kBits + 1;
        benchmark::DoNotOptimize(bitmap.GetPreviousBitsSet(back, total, counter));
    }
    state.SetItemsProcessed(state.iterations() * kBits * 2);
}
BENCHMARK(BM_NthBitSearch)->ArgName("dense")->Arg(0)->Arg(1);

void BM_AndBits(benchmark::State& state) {
    TRecordsBitmap target;
    for (auto _ : state) {
        state.PauseTiming();
        target.Assign(Bitmap(true));
        state.ResumeTiming();
        target.AndBits(Bitmap(false));
    }
    state.SetItemsProcessed(state.iterations() * kBits);
}
BENCHMARK(BM_AndBits);

}  // namespace
