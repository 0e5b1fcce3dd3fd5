// Visiting every page of one index level by level, left to right along the
// neighbour links. Read-only. Each level's walk is bounded by the file's
// page count and the levels by the tree depth limit; a level whose links do
// not agree (a left link not naming the page before) or that never ends is
// a damaged index (8965).
#pragma once

#include "engine/storage/index_file.h"

#include <cstddef>
#include <functional>

namespace veldor::engine {

using TPageVisitor = std::function<void(std::size_t level, const TPage& page)>;

// False when a page read found the table changed (start again).
bool WalkIndexPages(TIndexFile& file, TIndexCursor& cursor, const TPageVisitor& visit);

}  // namespace veldor::engine
