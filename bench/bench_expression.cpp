// Filter evaluation speed and steady-state allocations: a prepared filter
// over a million fake rows. Reports rows per second and heap allocations per
// row (the goal is none once the node pool covers the tree).
#include "engine/expr/exp_evaluate.h"
#include "engine/expr/exp_filter.h"
#include "engine/expr/exp_parser.h"
#include "engine/expr/exp_values.h"
#include "engine/expr/exp_verify.h"
#include "engine/storage/error_codes.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

// Global operator new is replaced by a counting version, and a filter is then run over in-memory
// rows to relate its allocations and time to the row count. PrepareFilter parses the text, binds
// names to field numbers through Resolve and returns the tree to evaluate. Each evaluation calls
// Value to copy a column of the current row into a node. The second benchmark reuses that filter
// and runs EvaluateBigMemo between two timed passes. The allocation counter is shared by the whole
// program, so only differences between two readings mean anything.
std::atomic<std::size_t> g_allocations{0};

}  // namespace

// Replaces the allocator for the whole program, so allocations inside the engine are counted along
// with those made here. Relaxed order is enough because the counter guards no other data. A size
// of 0 asks malloc for 1 byte, since malloc(0) may return null and would then be reported as out
// of memory.
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Must be replaced together with operator new: the memory came from malloc, so it has to go back
// through free.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace veldor::engine;

// The array sizes must agree with the sizes in kColumns. name holds up to 20 characters and a
// terminator.
struct Row {
    std::int32_t qty;
    double price;
    char name[21];
    char region[3];
};

struct Column {
    const char* name;
    std::uint8_t type;
    std::uint32_t size;
};
// Position decides the field number: Resolve stores index + 1 and the switch in Value relies on
// it, so Price at index 1 is case 2. Reordering this table means changing that switch as well.
constexpr Column kColumns[] = {{"Qty", ft::kInteger, 4},
                               {"Price", ft::kFloat, 8},
                               {"Name", ft::kString, 21},
                               {"Region", ft::kString, 3}};

// Matches the name exactly, including case, and fills in number, type and size. An unknown name
// leaves the node untouched and returns false.
bool Resolve(void*, TExpToken& node) {
    for (std::size_t i = 0; i < std::size(kColumns); ++i) {
        if (node.FieldName == kColumns[i].name) {
            node.FieldNumber = static_cast<std::uint16_t>(i + 1);
            node.DataType = kColumns[i].type;
            node.DataSize = kColumns[i].size;
            return true;
        }
    }
    return false;
}

// Writes the column straight into the node's value buffer, which must already have room for it, up
// to 21 bytes for Name. No row holds nulls, so the flag is cleared for every column.
bool Value(void*, const void* record, TExpToken& node) {
    const Row& row = *static_cast<const Row*>(record);
    node.IsNull = false;
    switch (node.FieldNumber) {
    case 1:
        WriteInt32(node.Value(), row.qty);
        break;
    case 2:
        WriteDouble(node.Value(), row.price);
        break;
    case 3:
        std::memcpy(node.Value(), row.name, sizeof row.name);
        break;
    default:
        std::memcpy(node.Value(), row.region, sizeof row.region);
        break;
    }
    return true;
}

std::vector<Row> MakeRows(std::size_t count) {
    static const char* const kNames[] = {"Alice", "Bob", "Anna", "Carl", "Axel", "Dora"};
    static const char* const kRegions[] = {"N", "S", "E", "W"};
    std::vector<Row> rows(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The differing cycle lengths mix the outcomes. Row 24 has quantity 24, price 11.5, name
        // Alice and region W: 24 * 11.5 = 276 exceeds 100 and the name starts with A, so it
        // matches through the left side of the OR alone.
        rows[i].qty = static_cast<std::int32_t>(i % 40);
        rows[i].price = static_cast<double>(i % 13) + 0.5;
        std::strcpy(rows[i].name, kNames[i % std::size(kNames)]);
        // Dividing by 7 first keeps a region for seven rows in a row, so it does not move in step
        // with the name.
        std::strcpy(rows[i].region, kRegions[(i / 7) % std::size(kRegions)]);
    }
    return rows;
}

TExpTokenPtr PrepareFilter() {
    TExpressionParser parser;
    parser.ErrorCode = ec::kFilterError;
    parser.Context = "filter expression";
    parser.SetExpression("(Qty * Price > 100 AND Name LIKE 'A%') OR Region IN ('N','S')");
    // Reads the first token, which ParseExpression1 starts from; it has to follow SetExpression.
    parser.NextToken();
    TExpTokenPtr tree = parser.ParseExpression1(pmAllowExtPredicates);
    VerifyExpressionToken(ec::kFilterError, "FAKE", "filter expression", nullptr, tree.get(),
                          nullptr, &Resolve, true);
    // The parsed tree is released on return; only the built filter goes to the caller.
    return BuildNextFilterExpression(tree.get(), nullptr, &Value, 0, 0, false, false);
}

void BM_FilterOverMillionRows(benchmark::State& state) {
    constexpr std::size_t kRows = 1'000'000;
    const std::vector<Row> rows = MakeRows(kRows);
    TExpTokenPtr filter = PrepareFilter();
    std::size_t matched = 0;
    // One pass to let the pool and the value buffers reach their steady size.
    for (std::size_t i = 0; i < 1000; ++i)
        matched += IsTrue(*EvaluateExpressionToken(filter.get(), &rows[i], nullptr, &Value, 0, 0));
    std::size_t allocations = 0;
    std::size_t evaluated = 0;
    for (auto _ : state) {
        // Read inside the timing loop and subtracted after the pass, so setup and the warm-up rows
        // stay out of the figure.
        const std::size_t before = g_allocations.load(std::memory_order_relaxed);
        for (const Row& row : rows) {
            // The result is released at the end of each turn, before the next row is evaluated.
            TExpTokenPtr result =
                EvaluateExpressionToken(filter.get(), &row, nullptr, &Value, 0, 0);
            matched += IsTrue(*result);
        }
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
        evaluated += kRows;
    }
    benchmark::DoNotOptimize(matched);
    state.SetItemsProcessed(static_cast<std::int64_t>(evaluated));
    state.counters["rows_per_second"] =
        benchmark::Counter(static_cast<double>(evaluated), benchmark::Counter::kIsRate);
    // A plain ratio, not a rate: 3 allocations over three passes of 1,000,000 rows would show as
    // 0.000001.
    state.counters["allocations_per_row"] =
        static_cast<double>(allocations) / static_cast<double>(evaluated);
}
BENCHMARK(BM_FilterOverMillionRows)->Unit(benchmark::kMillisecond)->Iterations(3);

// One large value must not slow later evaluations: nodes that held it go
// back to the pool without its buffer. The filter's cost per row is taken
// before and after one "BigMemo LIKE 'zz%'" over a 10 MB memo; the goal is
// an "after / before" ratio within 2.
constexpr std::size_t kBigMemoBytes = 10 * 1024 * 1024;

bool ResolveBigMemo(void*, TExpToken& node) {
    if (node.FieldName != "BigMemo") return false;
    node.FieldNumber = 1;
    node.DataType = ft::kBlob;
    node.SubType = fst::kMemo;
    node.DataSize = 8;
    return true;
}

// The buffer must grow before it is filled, since the column was resolved with a size of only 8.
// DataSize then becomes 10,485,761, which counts the terminating zero. The record is never read,
// so the caller may pass null.
bool BigMemoValue(void*, const void*, TExpToken& node) {
    node.ResizeValueBuffer(kBigMemoBytes + 1);
    std::memset(node.Value(), 'z', kBigMemoBytes);
    node.Value()[kBigMemoBytes] = 0;
    node.DataSize = kBigMemoBytes + 1;
    node.IsNull = false;
    return true;
}

// Both operands are true for a memo of z characters, so the AND cannot be settled by the first one
// and UPPER has to process the large value too. Tree and result are released on return, before the
// caller times its next pass.
void EvaluateBigMemo() {
    TExpressionParser parser;
    parser.ErrorCode = ec::kFilterError;
    parser.Context = "filter expression";
    parser.SetExpression("BigMemo LIKE 'zz%' AND UPPER(BigMemo) LIKE 'ZZ%'");
    parser.NextToken();
    TExpTokenPtr tree = parser.ParseExpression1(pmAllowExtPredicates);
    VerifyExpressionToken(ec::kFilterError, "FAKE", "filter expression", nullptr, tree.get(),
                          nullptr, &ResolveBigMemo, true);
    TExpTokenPtr result = EvaluateExpressionToken(tree.get(), nullptr, nullptr, &BigMemoValue, 0, 0);
    benchmark::DoNotOptimize(IsTrue(*result));
}

// Adds the matches to the caller's total so that the evaluations have a visible result. rows must
// not be empty because the time is divided by its size: 40 ms over 200,000 rows gives 200 ns.
double NanosecondsPerRow(const TExpToken* filter, const std::vector<Row>& rows,
                         std::size_t& matched) {
    const auto start = std::chrono::steady_clock::now();
    for (const Row& row : rows)
        matched += IsTrue(*EvaluateExpressionToken(filter, &row, nullptr, &Value, 0, 0));
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / static_cast<double>(rows.size());
}

void BM_FilterAfterLargeValue(benchmark::State& state) {
    const std::vector<Row> rows = MakeRows(200'000);
    TExpTokenPtr filter = PrepareFilter();
    std::size_t matched = 0;
    NanosecondsPerRow(filter.get(), rows, matched);  // steady state
    double before = 0;
    double after = 0;
    for (auto _ : state) {
        before = NanosecondsPerRow(filter.get(), rows, matched);
        EvaluateBigMemo();
        after = NanosecondsPerRow(filter.get(), rows, matched);
    }
    benchmark::DoNotOptimize(matched);
    // Each iteration overwrites both times, so the counters show the last one.
    state.counters["ns_per_row_before"] = before;
    state.counters["ns_per_row_after"] = after;
    state.counters["after_over_before"] = after / before;
}
BENCHMARK(BM_FilterAfterLargeValue)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
