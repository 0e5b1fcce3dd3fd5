// B-tree indexes of a million keys: building an integer primary index and a
// string(20) secondary index by random insertion, point lookups, and a walk
// over every leaf.
#include "engine/storage/field_types.h"
#include "engine/storage/index_file.h"
#include "engine/storage/index_keys.h"
#include "engine/storage/index_keys_cursor.h"
#include "engine/storage/index_maintenance.h"
#include "engine/storage/index_walk.h"
#include "engine/storage/key_encoding.h"
#include "engine/storage/support_functions.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <random>

using namespace veldor::engine;

namespace {

// Keys are encoded by hand and inserted into real index files, which are then searched and walked.
// BuiltIndex creates a file with one empty index and a shuffled list of IDs, and InsertAll turns
// those IDs into keys and adds them. The insertion benchmarks build a new index per iteration,
// while the lookup and leaf walk share the one from LookupIndex. Engine must be called before any
// index is built, because it holds the support scope for the rest of the run.
constexpr std::int32_t kKeys = 1'000'000;
constexpr std::size_t kNameLength = 20;

class BenchTable : public TIndexFileOwner {
public:
    BenchTable() {
        fields_.resize(2);
        fields_[0].SetName("Id");
        fields_[0].SetType(fldInteger);
        fields_[1].SetName("Name");
        fields_[1].SetType(fldString);
        fields_[1].SetSize(static_cast<std::uint8_t>(kNameLength));
        LayOutFields(fields_);
    }
    std::string GetTableName() const override { return "BENCH.IDX"; }
    bool GetEncrypted() const override { return false; }
    bool HoldsTransactionLock() const override { return false; }
    void MarkTableChanged() override {}
    // Field numbers start at 1: 1 gives Id, 2 gives Name, and 0 or anything above 2 gives null.
    const TFieldDefinition* GetKeyField(std::uint16_t number) const override {
        return number >= 1 && number <= fields_.size() ? &fields_[number - 1] : nullptr;
    }
    std::vector<TFieldDefinition> Fields(std::uint16_t number) const { return {fields_[number - 1]}; }

private:
    std::vector<TFieldDefinition> fields_;
};

std::string IndexPath(const char* what) {
    const char* base = std::getenv("TMPDIR");
    return std::string(base != nullptr ? base : "/tmp") + "/veldor-bench-" + what + "-" +
           std::to_string(::getpid()) + ".IDX";
}

// All five bytes start as 1 and the last four are overwritten by the encoded value, which leaves
// the leading flag byte at 1.
std::vector<std::uint8_t> IntegerKey(std::int32_t value) {
    std::vector<std::uint8_t> key(5, 1);
    FlipIntegerBits(value, key.data() + 1);
    return key;
}

// Name slot (flag + 21 bytes), then the record ID of a non-unique key.
std::vector<std::uint8_t> NameKey(std::int32_t id, std::mt19937& random) {
    // 1 + 20 + 1 + 4 = 26 zeroed bytes, so a short name is already padded and terminated.
    std::vector<std::uint8_t> key(1 + kNameLength + 1 + 4, 0);
    key[0] = 1;
    // Gives lengths from 5 to 19, since the remainder runs from 0 to 14.
    const std::size_t length = 5 + random() % (kNameLength - 5);
    for (std::size_t i = 0; i < length; ++i) key[1 + i] = static_cast<std::uint8_t>('A' + random() % 26);
    // The ID fills bytes 22 to 25 and keeps two equal names apart as keys.
    FlipIntegerBits(id, key.data() + key.size() - 4);
    return key;
}

// One index file with one index in the given slot, built by random inserts.
struct BuiltIndex {
    // Declared first so that it is destroyed last: the file keeps a pointer to it.
    BenchTable table;
    std::unique_ptr<TIndexFile> file;
    std::unique_ptr<TIndexKeys> keys;
    std::unique_ptr<TIndexKeysCursor> cursor;
    std::vector<std::int32_t> order;
    std::string path;

    BuiltIndex(const char* what, bool secondary, std::uint8_t compression) : path(IndexPath(what)) {
        file = std::make_unique<TIndexFile>(&table);
        file->SetFileName(path);
        file->CreateFile();
        TIndexDefinition definition;
        definition.SetFieldCount(1);
        definition.SetCompression(compression);
        if (secondary) {
            // Set before the index is added, because this file gets a secondary index and no
            // primary one.
            file->SetNoPrimaryIndex(true);
            definition.SetName("ByName");
            definition.SetField(0, 2);
            file->AddSecondaryIndex(definition);
        } else {
            definition.SetUnique(true);
            definition.SetField(0, 1);
            file->AddPrimaryIndex(definition);
        }
        // Slot 0 belongs to the primary index, so the secondary index sits in slot 1 even though
        // slot 0 is not filled.
        const std::uint8_t slot = secondary ? 1 : 0;
        keys = std::make_unique<TIndexKeys>(file->GetIndexDefinition(slot), slot,
                                            table.Fields(secondary ? 2 : 1), 0, 0);
        cursor = std::make_unique<TIndexKeysCursor>(*keys);
        order.resize(kKeys);
        std::iota(order.begin(), order.end(), 1);
        // The fixed seed repeats the same insertion order in every build, which keeps runs
        // comparable.
        std::shuffle(order.begin(), order.end(), std::mt19937(42));
    }

    ~BuiltIndex() {
        file->CloseFile();
        file->DeleteFile();
    }
};

TSupportFunctionsScope& Engine() {
    static TSupportFunctionsScope scope;
    return scope;
}

// The same generator seed yields the same names each time. The flush and header write come after
// the last key, so they count towards the insertion time.
void InsertAll(BuiltIndex& index, bool names) {
    std::mt19937 random(7);
    for (const std::int32_t id : index.order) {
        const auto key = names ? NameKey(id, random) : IntegerKey(id);
        AddIndexKey(*index.file, *index.cursor, key.data(), id);
    }
    index.file->FlushPageBuffers();
    index.file->WriteHeader(false);
}

void BM_InsertIntegerPrimary(benchmark::State& state) {
    Engine();
    for (auto _ : state) {
        BuiltIndex index("int", false, static_cast<std::uint8_t>(state.range(0)));
        InsertAll(index, false);
        // Read before the index goes out of scope, since its destructor deletes the file. The unit
        // is 1,000,000 bytes.
        state.counters["fileMB"] = index.file->GetFileSize() / 1e6;
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_InsertIntegerPrimary)->Arg(icNone)->Arg(icFull)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_InsertString20Secondary(benchmark::State& state) {
    Engine();
    for (auto _ : state) {
        BuiltIndex index("name", true, static_cast<std::uint8_t>(state.range(0)));
        InsertAll(index, true);
        state.counters["fileMB"] = index.file->GetFileSize() / 1e6;
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_InsertString20Secondary)->Arg(icNone)->Arg(icFull)->Iterations(1)->Unit(benchmark::kMillisecond);

BuiltIndex& LookupIndex() {
    // Called before the static index is constructed, so the scope is also destroyed after it; the
    // index destructor still closes and deletes its file at exit.
    Engine();
    static BuiltIndex index("lookup", false, icNone);
    // Initialising a static runs InsertAll exactly once, however many benchmarks ask for the
    // index. The comma expression only supplies a value to store.
    static const bool built = (InsertAll(index, false), true);
    (void)built;
    return index;
}

void BM_PointLookup(benchmark::State& state) {
    BuiltIndex& index = LookupIndex();
    std::mt19937 random(11);
    std::int64_t found = 0;
    for (auto _ : state) {
        // Draws IDs from 1 to 1,000,000, the same range that was inserted, so every search should
        // hit.
        const auto key = IntegerKey(1 + static_cast<std::int32_t>(random() % kKeys));
        bool hit = false;
        SearchIndexKeys(*index.file, *index.cursor, key.data(), hit);
        found += hit;
    }
    // One hit is expected per iteration, so a single miss turns the run into an error rather than
    // a misleading time.
    if (found != state.iterations()) state.SkipWithError("a key was not found");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PointLookup);

void BM_FullLeafWalk(benchmark::State& state) {
    BuiltIndex& index = LookupIndex();
    for (auto _ : state) {
        std::int64_t keys = 0;
        WalkIndexPages(*index.file, *index.cursor, [&](std::size_t, const TPage& page) {
            // Entries on inner pages are left out, so the total can be checked against the number
            // of inserted keys.
            if (page.IsLeaf()) keys += page.GetNumberOfKeyEntries();
        });
        if (keys != kKeys) state.SkipWithError("leaf walk lost keys");
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_FullLeafWalk)->Unit(benchmark::kMillisecond);

}  // namespace
