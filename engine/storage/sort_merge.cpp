/*
 * Merges sorted runs through a heap that holds the current record of each unfinished run. The
 * cascade collects runs in levels: once a level reaches the fan-in, its runs are merged into one
 * new run that moves up a level. Finish flattens the levels and goes on merging until no more than
 * the fan-in remain.
 */
#include "engine/storage/sort_merge.h"

#include "engine/storage/data_file.h"

#include <queue>

namespace veldor::engine {

namespace {

// One run waiting in the merge: its reader, current record and key.
struct TMergeSource {
    std::unique_ptr<TSortRunReader> reader;
    const std::uint8_t* record = nullptr;
    std::vector<std::uint8_t> key;
};

}  // namespace

void MergeSortRuns(TDataFile& file, TSortRunSet& set, const std::vector<TSortRun>& runs,
                   const TSortRecordSink& sink) {
    std::vector<TMergeSource> sources(runs.size());
    // A priority queue puts its largest element on top, so the comparison is reversed to bring up
    // the smallest key.
    auto later = [&](std::size_t a, std::size_t b) {
        return file.CompareSortKeys(sources[a].key.data(), sources[b].key.data(), true) > 0;
    };
    std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> heap(later);
    auto advance = [&](std::size_t i) {
        sources[i].record = sources[i].reader->Next();
        if (sources[i].record == nullptr) return;
        file.GetSortKeyValues(sources[i].record, sources[i].key.data());
        heap.push(i);
    };
    for (std::size_t i = 0; i < runs.size(); ++i) {
        sources[i].reader = std::make_unique<TSortRunReader>(set, runs[i]);
        sources[i].key.resize(file.GetSortKeySize());
        advance(i);
    }
    while (!heap.empty()) {
        const std::size_t i = heap.top();
        heap.pop();
        // The record points into the reader's buffer, which advance may refill, so the sink must
        // copy whatever it wants to keep.
        sink(sources[i].record, sources[i].key.data());
        advance(i);
    }
}

TSortRunCascade::TSortRunCascade(TDataFile& file, TSortRunSet& set, std::uint32_t fanIn,
                                 TSortStatistics& statistics)
    : file_(file), set_(set), fanIn_(fanIn), statistics_(statistics) {}

TSortRun TSortRunCascade::Merge(const std::vector<TSortRun>& runs) {
    TSortRunWriter writer(set_);
    MergeSortRuns(file_, set_, runs,
                  [&writer](const std::uint8_t* record, const std::uint8_t*) { writer.Append(record); });
    TSortRun merged = writer.Close();
    // The inputs go only after the merged run is complete and closed; their readers ended with
    // MergeSortRuns.
    for (const TSortRun& run : runs) set_.DeleteRun(run.name);
    ++statistics_.merges;
    return merged;
}

void TSortRunCascade::Add(TSortRun run) {
    for (std::size_t level = 0;; ++level) {
        if (levels_.size() == level) levels_.emplace_back();
        levels_[level].push_back(std::move(run));
        // With a fan-in of 3, the third run on level 0 becomes one run on level 1, and the ninth
        // leads to one on level 2.
        if (levels_[level].size() < fanIn_) return;
        run = Merge(levels_[level]);
        levels_[level].clear();
    }
}

std::vector<TSortRun> TSortRunCascade::Finish() {
    std::vector<TSortRun> runs;
    for (auto& level : levels_)
        for (auto& run : level) runs.push_back(std::move(run));
    levels_.clear();
    // With a fan-in of 3 and 5 runs left, the first 3 become 1, which leaves 3 and ends the loop.
    while (runs.size() > fanIn_) {
        const std::vector<TSortRun> group(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(fanIn_));
        TSortRun merged = Merge(group);
        runs.erase(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(fanIn_));
        runs.push_back(std::move(merged));
    }
    return runs;
}

}  // namespace veldor::engine
