/*
 * Recycles index pages last in, first out: a returned page loses its use count, modified flag and
 * links before it is stored, and a new one is built only when no spare is left.
 */
#include "engine/storage/page_stack.h"

namespace veldor::engine {

std::unique_ptr<TPage> TPageStack::GetNewPageInstance() {
    if (spares_.empty()) return std::make_unique<TPage>(owner_);
    std::unique_ptr<TPage> page = std::move(spares_.back());
    spares_.pop_back();
    return page;
}

void TPageStack::ReturnPageInstance(std::unique_ptr<TPage>& page) {
    if (!page) return;
    page->ClearUseCount();
    page->SetModified(false);
    page->previous = page->next = nullptr;
    spares_.push_back(std::move(page));
}

}  // namespace veldor::engine
