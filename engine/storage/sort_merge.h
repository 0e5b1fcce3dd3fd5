// Merging sorted runs of an external sort. Runs are merged through a heap,
// at most the fan-in at a time, as soon as a level of the cascade is full
// (the fan-in runs of one size make one run of the next size). The runs on
// disk and the files open at once therefore stay bounded, and since records
// compare as a total order (ties by record ID) every merge order gives the
// same result.
#pragma once

#include "engine/storage/sort_runs.h"

#include <functional>
#include <vector>

namespace veldor::engine {

class TDataFile;

using TSortRecordSink = std::function<void(const std::uint8_t* record, const std::uint8_t* key)>;

// Merges `runs` in key order into `sink`.
void MergeSortRuns(TDataFile& file, TSortRunSet& set, const std::vector<TSortRun>& runs,
                   const TSortRecordSink& sink);

class TSortRunCascade {
public:
    TSortRunCascade(TDataFile& file, TSortRunSet& set, std::uint32_t fanIn,
                    TSortStatistics& statistics);

    // Takes a new run, merging full levels.
    void Add(TSortRun run);
    // Merges what is left down to at most the fan-in runs, smallest first.
    std::vector<TSortRun> Finish();

private:
    TSortRun Merge(const std::vector<TSortRun>& runs);

    TDataFile& file_;
    TSortRunSet& set_;
    std::size_t fanIn_;
    TSortStatistics& statistics_;
    std::vector<std::vector<TSortRun>> levels_;
};

}  // namespace veldor::engine
