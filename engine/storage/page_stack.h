// Spare index pages, recycled instead of freed. Pages move between the stack
// and an index file's caches as owned pointers.
#pragma once

#include "engine/storage/page.h"

#include <memory>
#include <vector>

namespace veldor::engine {

class TPageStack {
public:
    explicit TPageStack(TIndexFile* owner) : owner_(owner) {}

    // The last spare (use count 0, links cleared) or a new page.
    std::unique_ptr<TPage> GetNewPageInstance();
    void ReturnPageInstance(std::unique_ptr<TPage>& page);
    void FreeAllPages() { spares_.clear(); }
    std::size_t GetCount() const { return spares_.size(); }

private:
    TIndexFile* owner_;
    std::vector<std::unique_ptr<TPage>> spares_;
};

}  // namespace veldor::engine
