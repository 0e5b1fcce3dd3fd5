// TIndexTree: deletion with merges, balancing and root collapse. Compressed
// leaves are never merged or balanced: an empty one leaves the tree, and one
// that grew past its page (a shorter shared prefix after a deletion) splits
// as on insertion.
#include "engine/storage/index_tree.h"

#include "engine/storage/engine_error.h"

namespace veldor::engine {

namespace {

// Number of keys in the whole subtree below a page, which is what the parent stores for its entry.
std::int32_t CountOf(const TPage* page) {
    return static_cast<std::int32_t>(page->GetTotalLowerKeyEntryCount());
}

}  // namespace

// Descend leaves in path_ the pages from the root to the leaf, each positioned on the entry it
// followed. The key has to exist: a missing one means the index disagrees with its caller and is
// raised as corruption. False means that a page could not be obtained.
bool TIndexTree::Delete(const std::uint8_t* key) {
    bool equal = false;
    if (!Descend(key, TScan::Delete, equal)) return false;
    if (path_.empty() || !equal) RaiseCorrupt();
    AdjustPathCounts(-1);
    return DeleteAt(path_.size() - 1);
}

// Removes the current entry of the page at `level` and then repairs that page. When the repair
// frees a page, it calls back here one level higher to drop the parent's entry, so a deletion can
// climb to the root. The current positions along path_ must therefore still be right when this
// runs.
bool TIndexTree::DeleteAt(std::size_t level) {
    TPage* page = path_[level];
    page->DeleteKeyEntry(page->GetCurrentPosition());
    const std::uint16_t count = page->GetNumberOfKeyEntries();
    // The first key may have changed, and the levels above repeat it. An empty page has no first
    // key to pass on.
    if (count > 0) UpdateUpperIndexKeys(level);
    if (page->IsRoot()) {
        // The last key is gone: root pointer 0 stands for an empty tree, and the page goes to the
        // free chain.
        if (count == 0) {
            file_.SetRootPtr(slot_, 0);
            file_.SetNextFreePage(cursor_, page);
            return true;
        }
        if (!page->IsLeaf() && count == 1) return CollapseRoot(page);
        return page->Overflows() ? SplitAt(level) : true;
    }
    if (page->IsCompressedLeaf()) {
        if (count == 0) return RemoveEmptyPage(level);
        return page->Overflows() ? SplitAt(level) : true;
    }
    return page->IsUnderfull() ? Rebalance(level) : true;
}

// A root with one child hands the root over to it.
bool TIndexTree::CollapseRoot(TPage* root) {
    TPage* child = nullptr;
    if (!file_.GetPage(cursor_, root->GetPointer(1), child)) return false;
    held_.push_back(child);
    // A child that is marked as root, or that is the root itself, would make the tree circular.
    if (child->IsRoot() || child == root) RaiseCorrupt();
    child->SetPageType(child->IsLeaf() ? ptRootLeaf : ptRoot);
    child->SetLeftPageOffset(0);
    child->SetRightPageOffset(0);
    child->SetParentPageOffset(0);
    child->SetModified(true);
    // The root pointer moves to the child before the old root is freed, so it does not name a free
    // page.
    file_.SetRootPtr(slot_, child->GetPageOffset());
    file_.SetNextFreePage(cursor_, root);
    return true;
}

bool TIndexTree::RemoveEmptyPage(std::size_t level) {
    TPage* page = path_[level];
    const std::int32_t left = page->GetLeftPageOffset();
    const std::int32_t right = page->GetRightPageOffset();
    // Both neighbours are joined around the page before it is freed. With pages A, B, C in a row
    // and B empty, A's right link becomes C and C's left link becomes A.
    if (!Relink(left, page->GetPageOffset(), right, false)) return false;
    if (!Relink(right, page->GetPageOffset(), left, true)) return false;
    file_.SetNextFreePage(cursor_, page);
    return DeleteAt(level - 1);
}

// The sibling is the page's neighbour under the same parent: the right one
// for the parent's first entry, else the left one. Its links must agree.
bool TIndexTree::Rebalance(std::size_t level) {
    TPage* page = path_[level];
    TPage* parent = path_[level - 1];
    const std::uint16_t position = parent->GetCurrentPosition();
    // With a single entry there is no neighbour under this parent to merge or balance with.
    if (parent->GetNumberOfKeyEntries() < 2) RaiseCorrupt();
    // Positions count from 1. The page at position 1 takes its right neighbour, the one at
    // position 3 takes position 2.
    const bool siblingIsRight = position == 1;
    const auto siblingPosition =
        static_cast<std::uint16_t>(siblingIsRight ? position + 1 : position - 1);
    TPage* sibling = nullptr;
    if (!FetchChild(parent, parent->GetPointer(siblingPosition), sibling)) return false;
    const std::int32_t link =
        siblingIsRight ? page->GetRightPageOffset() : page->GetLeftPageOffset();
    const std::int32_t back =
        siblingIsRight ? sibling->GetLeftPageOffset() : sibling->GetRightPageOffset();
    if (link != sibling->GetPageOffset() || back != page->GetPageOffset() ||
        sibling->IsLeaf() != page->IsLeaf())
        RaiseCorrupt();
    // Merging requires the joint page to keep at least one free place: with a maximum of 10, 4 and
    // 5 entries merge, 4 and 6 are balanced.
    if (page->GetNumberOfKeyEntries() + sibling->GetNumberOfKeyEntries() <
        page->GetMaximumKeyEntries())
        return Merge(level, sibling, siblingIsRight);
    Balance(level, sibling, siblingIsRight);
    return true;
}

// Moves the page's entries into the sibling and frees the page, so the sibling's place in the
// parent survives and the page's is deleted.
bool TIndexTree::Merge(std::size_t level, TPage* sibling, bool siblingIsRight) {
    TPage* page = path_[level];
    TPage* parent = path_[level - 1];
    const std::uint16_t position = parent->GetCurrentPosition();
    const std::uint16_t count = page->GetNumberOfKeyEntries();
    if (siblingIsRight) {
        const std::int32_t left = page->GetLeftPageOffset();
        if (!Relink(left, page->GetPageOffset(), sibling->GetPageOffset(), false)) return false;
        // The sibling now begins with the page's entries, so its first key in the parent has to be
        // renewed as well as its count. In the left case entries are added at the end and the
        // count alone changes.
        if (count > 0) sibling->PrependEntriesFrom(*page, 1, count);
        sibling->SetLeftPageOffset(left);
        parent->SetKey(static_cast<std::uint16_t>(position + 1), sibling->GetKey(1));
        parent->SetLowerKeyEntryCount(static_cast<std::uint16_t>(position + 1), CountOf(sibling));
    } else {
        const std::int32_t right = page->GetRightPageOffset();
        if (!Relink(right, page->GetPageOffset(), sibling->GetPageOffset(), true)) return false;
        if (count > 0) sibling->AppendEntriesFrom(*page, 1, count);
        sibling->SetRightPageOffset(right);
        parent->SetLowerKeyEntryCount(static_cast<std::uint16_t>(position - 1), CountOf(sibling));
    }
    sibling->SetModified(true);
    file_.SetNextFreePage(cursor_, page);
    // DeleteAt removes the entry at the current position, which must be that of the freed page.
    parent->SetCurrentPosition(position);
    return DeleteAt(level - 1);
}

// The sibling ends with ceil(total / 2) entries, the page with the rest.
void TIndexTree::Balance(std::size_t level, TPage* sibling, bool siblingIsRight) {
    TPage* page = path_[level];
    TPage* parent = path_[level - 1];
    const std::uint16_t position = parent->GetCurrentPosition();
    const std::uint16_t total =
        static_cast<std::uint16_t>(page->GetNumberOfKeyEntries() + sibling->GetNumberOfKeyEntries());
    // With 3 entries here and 8 in the sibling, the total is 11, the sibling keeps 6 and 2 move,
    // which leaves 5 here.
    const auto moved =
        static_cast<std::uint16_t>(sibling->GetNumberOfKeyEntries() - (total + 1) / 2);
    if (moved == 0) return;
    if (siblingIsRight) {
        page->AppendEntriesFrom(*sibling, 1, moved);
        parent->SetKey(static_cast<std::uint16_t>(position + 1), sibling->GetKey(1));
        parent->SetLowerKeyEntryCount(static_cast<std::uint16_t>(position + 1), CountOf(sibling));
    } else {
        // Takes the sibling's last entries: with 8 entries and 2 to move, it starts at 7. The
        // page's first key changes, so the parent's key for the page is renewed.
        page->PrependEntriesFrom(
            *sibling, static_cast<std::uint16_t>(sibling->GetNumberOfKeyEntries() - moved + 1),
            moved);
        parent->SetKey(position, page->GetKey(1));
        parent->SetLowerKeyEntryCount(static_cast<std::uint16_t>(position - 1), CountOf(sibling));
    }
    // Both children's counts are renewed, but their sum is the same, so nothing above the parent
    // needs a change.
    parent->SetLowerKeyEntryCount(position, CountOf(page));
}

}  // namespace veldor::engine
