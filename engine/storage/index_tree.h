// One change to or search of an index's B-tree, from the root down. The
// tree holds the pages on its path (root first) for its lifetime; parents
// are known only from that path. Every pointer it follows is checked by the
// index file; a descent deeper than kMaxTreeDepth, a page met twice on the
// path or a root met below the top is a damaged index (8965).
//
// Every operation answers false when a page read found the table changed by
// another process; pages may then be changed in memory, so the caller drops
// the page buffers and starts again.
#pragma once

#include "engine/storage/index_file.h"

#include <cstdint>
#include <vector>

namespace veldor::engine {

// Far above any tree a 2 GB file can hold (488,000 pages, at least 3
// entries per inner page).
constexpr std::size_t kMaxTreeDepth = 32;

class TIndexTree {
public:
    TIndexTree(TIndexFile& file, TIndexCursor& cursor);
    ~TIndexTree();
    TIndexTree(const TIndexTree&) = delete;
    TIndexTree& operator=(const TIndexTree&) = delete;

    // Adds `key` pointing to `record`; 9729 when an equal key exists.
    bool Insert(const std::uint8_t* key, std::int32_t record);
    // Removes `key`; 8965 naming the index when it is not there.
    bool Delete(const std::uint8_t* key);
    bool Search(const std::uint8_t* key, bool& found);

private:
    enum class TScan { Insert, Delete, Search };

    [[noreturn]] void RaiseCorrupt() const;
    bool Descend(const std::uint8_t* key, TScan scan, bool& equal);
    bool FetchChild(TPage* parent, std::int32_t offset, TPage*& child);
    void AdjustPathCounts(std::int32_t delta);
    bool InsertAt(std::size_t level, const std::uint8_t* key, std::int32_t pointer,
                  std::int32_t lowerCount);
    void UpdateUpperIndexKeys(std::size_t level);
    bool SplitAt(std::size_t level);
    bool NewRoot(TPage* left, TPage* right);
    bool DeleteAt(std::size_t level);
    bool CollapseRoot(TPage* root);
    bool RemoveEmptyPage(std::size_t level);
    bool Rebalance(std::size_t level);
    bool Merge(std::size_t level, TPage* sibling, bool siblingIsRight);
    void Balance(std::size_t level, TPage* sibling, bool siblingIsRight);
    bool Relink(std::int32_t offset, std::int32_t expected, std::int32_t replacement, bool left);

    TIndexFile& file_;
    TIndexCursor& cursor_;
    std::uint8_t slot_;
    std::vector<TPage*> path_;
    std::vector<TPage*> held_;
};

}  // namespace veldor::engine
