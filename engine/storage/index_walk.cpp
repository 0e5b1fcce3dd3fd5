/*
 * Visits an index from its root downwards, one level at a time. WalkIndexPages gives WalkLevel the
 * offset of a level's first page; WalkLevel follows the right links, calls the visitor and hands
 * back the first child, where the next level starts. Offset 0 ends both loops, so an index without
 * a root succeeds with no visits. Visits happen during the checking, so a caller that gets false
 * or an error must discard what its visitor gathered.
 */
#include "engine/storage/index_walk.h"

#include "engine/storage/engine_error.h"
#include "engine/storage/index_tree.h"

namespace veldor::engine {

namespace {

[[noreturn]] void RaiseCorrupt(const TIndexFile& file) {
    RaiseError(ec::kIndexBuffersCorrupt, file.GetTableName());
}

// Walks one level from `first`; `down` receives the first child of the
// level's first page (0 on the leaf level).
bool WalkLevel(TIndexFile& file, TIndexCursor& cursor, std::size_t level, std::int32_t first,
               std::int32_t& down, const TPageVisitor& visit) {
    down = 0;
    std::int32_t previous = 0;
    std::int32_t offset = first;
    bool leafLevel = false;
    for (std::int32_t steps = 0; offset != 0; ++steps) {
        if (steps > file.GetPageCount()) RaiseCorrupt(file);
        TPage* raw = nullptr;
        if (!file.GetPage(cursor, offset, raw)) return false;
        TPageHold page(file, raw);
        // The first page must have left link 0, since previous starts at 0.
        if (page->GetLeftPageOffset() != previous) RaiseCorrupt(file);
        if ((level == 0) != page->IsRoot()) RaiseCorrupt(file);
        if (steps == 0) leafLevel = page->IsLeaf();
        if (page->IsLeaf() != leafLevel) RaiseCorrupt(file);
        // Stays 0 for a leaf level, which ends the caller's loop.
        if (steps == 0 && !leafLevel) down = page->GetPointer(1);
        visit(level, *page.Get());
        previous = offset;
        offset = page->GetRightPageOffset();
    }
    return true;
}

}  // namespace

bool WalkIndexPages(TIndexFile& file, TIndexCursor& cursor, const TPageVisitor& visit) {
    std::int32_t offset = file.GetRootPtr(cursor.GetIndexPosition());
    for (std::size_t level = 0; offset != 0; ++level) {
        if (level >= kMaxTreeDepth) RaiseCorrupt(file);
        std::int32_t down = 0;
        if (!WalkLevel(file, cursor, level, offset, down, visit)) return false;
        offset = down;
    }
    return true;
}

}  // namespace veldor::engine
