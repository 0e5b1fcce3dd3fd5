// TIndexTree: the descent, insertion with splits, and the maintenance entry
// points built on it.
#include "engine/storage/index_tree.h"

#include "engine/storage/engine_error.h"
#include "engine/storage/index_maintenance.h"

#include <algorithm>

namespace veldor::engine {

namespace {

// This total is what a parent stores beside its pointer to the page, so it must be taken after the
// page's entries have changed.
std::int32_t CountOf(const TPage* page) {
    return static_cast<std::int32_t>(page->GetTotalLowerKeyEntryCount());
}

}  // namespace

TIndexTree::TIndexTree(TIndexFile& file, TIndexCursor& cursor)
    : file_(file), cursor_(cursor), slot_(cursor.GetIndexPosition()) {}

// `held_` owns the pages and `path_` only points at them. Releasing them here covers early returns
// and raised errors alike, and keeps every page on the path valid for as long as the tree object
// lives.
TIndexTree::~TIndexTree() {
    for (TPage* page : held_) file_.PutPage(page);
}

void TIndexTree::RaiseCorrupt() const {
    // The slot number comes from the cursor, so it is checked before it is used to look up a name
    // for the error.
    const std::string name =
        slot_ < kIndexSlotCount ? file_.GetHeader().GetSlot(slot_).GetName() : std::string();
    RaiseError(ec::kIndexBuffersCorrupt, file_.GetTableName(), "", name);
}

bool TIndexTree::FetchChild(TPage* parent, std::int32_t offset, TPage*& child) {
    // A damaged pointer could lead back to a page already on the path and make the descent
    // endless. The depth limit and the search for a repeated offset stop that before the page is
    // read.
    if (path_.size() >= kMaxTreeDepth) RaiseCorrupt();
    for (const TPage* page : path_)
        if (page->GetPageOffset() == offset) RaiseCorrupt();
    if (!file_.GetPage(cursor_, offset, child)) return false;
    // Held before the root test, so the page is released even when that test raises.
    held_.push_back(child);
    if (child->IsRoot()) RaiseCorrupt();
    child->SetParentPageOffset(parent->GetPageOffset());
    return true;
}

// Leaves in `path_` the pages from root to leaf, each with its current position on the entry that
// was followed; the insert steps rely on those positions. False means that the table was changed
// by another process. An empty index returns true with an empty path and `equal` false.
bool TIndexTree::Descend(const std::uint8_t* key, TScan scan, bool& equal) {
    path_.clear();
    equal = false;
    TPage* page = nullptr;
    if (!file_.GetRootPage(cursor_, page)) return false;
    if (page == nullptr) return true;
    held_.push_back(page);
    path_.push_back(page);
    while (!page->IsLeaf()) {
        if (scan == TScan::Insert) {
            page->InsertScan(cursor_, key);
            // A key below every entry goes into the first child.
            if (page->GetCurrentPosition() == 0) page->SetCurrentPosition(1);
        } else {
            page->DeleteScan(cursor_, key);
        }
        TPage* child = nullptr;
        if (!FetchChild(page, page->GetPointer(page->GetCurrentPosition()), child)) return false;
        path_.push_back(child);
        page = child;
    }
    if (scan == TScan::Insert) {
        bool same = false;
        // The position is that of the last entry not above the key, or 0 when the key is below
        // them all. InsertAt puts the new entry right after it.
        page->SetCurrentPosition(page->FindLastNotAbove(cursor_, key, page->GetKeySize(), same));
        equal = same;
    } else {
        equal = page->DeleteScan(cursor_, key);
    }
    return true;
}

void TIndexTree::AdjustPathCounts(std::int32_t delta) {
    // The leaf is left out, as its count changes with the entry itself. Writing the test as `level
    // + 1` also keeps an empty path from wrapping below zero.
    for (std::size_t level = 0; level + 1 < path_.size(); ++level) {
        TPage* page = path_[level];
        const std::uint16_t position = page->GetCurrentPosition();
        page->SetLowerKeyEntryCount(position, page->GetLowerKeyEntryCount(position) + delta);
    }
}

bool TIndexTree::Insert(const std::uint8_t* key, std::int32_t record) {
    bool equal = false;
    if (!Descend(key, TScan::Insert, equal)) return false;
    // An empty index gets one page that is root and leaf at once. The root pointer is set only
    // after the page has its entry.
    if (path_.empty()) {
        TPage* root = nullptr;
        if (!file_.GetNextFreePage(cursor_, root)) return false;
        held_.push_back(root);
        root->SetPageType(ptRootLeaf);
        root->InsertKeyEntry(0, key, record, 1);
        file_.SetRootPtr(slot_, root->GetPageOffset());
        return true;
    }
    // Whole keys are compared, and those of a non-unique index include the record ID, so equal
    // field values alone do not end here. This comes before the counts are touched, so a refused
    // key leaves them as they were.
    if (equal) {
        const std::string name = file_.GetHeader().GetSlot(slot_).GetName();
        RaiseError(ec::kDuplicateKey, file_.GetTableName(), "", name);
    }
    // Must come before InsertAt, because a split recounts the parent's entry. If a leaf goes from
    // 10 to 11 entries and splits into 6 and 5, the parent entry is set to 6 and a new one gets 5;
    // adding 1 afterwards would count the key twice.
    AdjustPathCounts(1);
    return InsertAt(path_.size() - 1, key, record, 1);
}

bool TIndexTree::InsertAt(std::size_t level, const std::uint8_t* key, std::int32_t pointer,
                          std::int32_t lowerCount) {
    TPage* page = path_[level];
    page->InsertKeyEntry(page->GetCurrentPosition(), key, pointer, lowerCount);
    UpdateUpperIndexKeys(level);
    if (!page->Overflows()) return true;
    return SplitAt(level);
}

// A parent entry carries the first key of its child. When the position in a page is 1 its first
// key may be new, so it is copied up; at the first level with another position the keys above
// still hold.
void TIndexTree::UpdateUpperIndexKeys(std::size_t level) {
    for (std::size_t at = level; at > 0 && path_[at]->GetCurrentPosition() == 1; --at) {
        TPage* parent = path_[at - 1];
        parent->SetKey(parent->GetCurrentPosition(), path_[at]->GetKey(1));
    }
}

// Links `offset`'s left (or right) neighbour pointer, which must name
// `expected`, to `replacement`.
bool TIndexTree::Relink(std::int32_t offset, std::int32_t expected, std::int32_t replacement,
                        bool left) {
    // Offset 0 means that there is no neighbour on this side, so there is nothing to link.
    if (offset == 0) return true;
    TPage* neighbour = nullptr;
    if (!file_.GetPage(cursor_, offset, neighbour)) return false;
    TPageHold hold(file_, neighbour);
    const std::int32_t current =
        left ? neighbour->GetLeftPageOffset() : neighbour->GetRightPageOffset();
    // A neighbour that does not point back shows a broken chain, and it is caught before either
    // link is overwritten.
    if (current != expected) RaiseCorrupt();
    if (left)
        neighbour->SetLeftPageOffset(replacement);
    else
        neighbour->SetRightPageOffset(replacement);
    neighbour->SetModified(true);
    return true;
}

// Puts `fresh` between the page and its old right neighbour: A, C becomes A, fresh, C. Whether the
// page was the root and who its neighbour was are read first, and the neighbour is relinked before
// any entries move, so a failure there leaves the page unsplit.
bool TIndexTree::SplitAt(std::size_t level) {
    TPage* page = path_[level];
    TPage* fresh = nullptr;
    if (!file_.GetNextFreePage(cursor_, fresh)) return false;
    held_.push_back(fresh);
    const bool wasRoot = page->IsRoot();
    const std::int32_t oldRight = page->GetRightPageOffset();
    if (!Relink(oldRight, page->GetPageOffset(), fresh->GetPageOffset(), true)) return false;
    page->SplitIntoPage(*fresh);
    fresh->SetLeftPageOffset(page->GetPageOffset());
    fresh->SetRightPageOffset(oldRight);
    page->SetRightPageOffset(fresh->GetPageOffset());
    fresh->SetParentPageOffset(page->GetParentPageOffset());
    page->SetModified(true);
    fresh->SetModified(true);
    if (wasRoot) return NewRoot(page, fresh);
    TPage* parent = path_[level - 1];
    // The page has lost entries to `fresh`, so its count is replaced before `fresh` is inserted
    // right after it. That insert can overflow the parent too, and the split then repeats one
    // level up.
    parent->SetLowerKeyEntryCount(parent->GetCurrentPosition(), CountOf(page));
    return InsertAt(level - 1, fresh->GetKey(1), fresh->GetPageOffset(), CountOf(fresh));
}

// Makes the tree one level higher. Halves of 6 and 5 keys become two entries whose counts add up
// to 11, and the index switches to the new root only once both are in place.
bool TIndexTree::NewRoot(TPage* left, TPage* right) {
    TPage* root = nullptr;
    if (!file_.GetNextFreePage(cursor_, root)) return false;
    held_.push_back(root);
    root->SetPageType(ptRoot);
    root->InsertKeyEntry(0, left->GetKey(1), left->GetPageOffset(), CountOf(left));
    root->InsertKeyEntry(1, right->GetKey(1), right->GetPageOffset(), CountOf(right));
    left->SetParentPageOffset(root->GetPageOffset());
    right->SetParentPageOffset(root->GetPageOffset());
    file_.SetRootPtr(slot_, root->GetPageOffset());
    return true;
}

// The result and `found` say different things: a missing key gives true with `found` false, while
// false means that the search must be started again.
bool TIndexTree::Search(const std::uint8_t* key, bool& found) {
    return Descend(key, TScan::Search, found);
}

bool BeginIndexKeyInsert(TIndexFile& file, TIndexCursor& cursor, const std::uint8_t* key,
                         std::int32_t record) {
    TIndexTree tree(file, cursor);
    return tree.Insert(key, record);
}

bool BeginIndexKeyDelete(TIndexFile& file, TIndexCursor& cursor, const std::uint8_t* key) {
    TIndexTree tree(file, cursor);
    return tree.Delete(key);
}

bool SearchIndexKeys(TIndexFile& file, TIndexCursor& cursor, const std::uint8_t* key,
                     bool& found) {
    TIndexTree tree(file, cursor);
    return tree.Search(key, found);
}

// Goes down the tree twice, first only to look, so a missing key raises before the deletion
// starts.
bool RemoveIndexKey(TIndexFile& file, TIndexCursor& cursor, const std::uint8_t* key) {
    bool found = false;
    if (!SearchIndexKeys(file, cursor, key, found)) return false;
    if (!found) {
        const std::string name = file.GetIndexDefinition(cursor.GetIndexPosition()).GetName();
        RaiseError(ec::kIndexBuffersCorrupt, file.GetTableName(), "", name);
    }
    return BeginIndexKeyDelete(file, cursor, key);
}

bool UpdateIndexKey(TIndexFile& file, TIndexCursor& cursor, const std::uint8_t* oldKey,
                    const std::uint8_t* newKey, std::int32_t record) {
    // The old key goes first, so a new key equal to it does not raise the duplicate key error. If
    // the removal returns false, nothing is inserted.
    if (!RemoveIndexKey(file, cursor, oldKey)) return false;
    return BeginIndexKeyInsert(file, cursor, newKey, record);
}

}  // namespace veldor::engine
