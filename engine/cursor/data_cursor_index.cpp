// TDataCursor: selecting the index a cursor follows, its keys, and the
// descents and leaf steps every index operation is built from. The cursor
// holds a copy of its current leaf; page reads go through the index file's
// cache, and a change report from another writer starts an operation again.
#include "engine/cursor/data_cursor.h"

#include "engine/cursor/cursor_read_unlock.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/file_names.h"
#include "engine/storage/index_tree.h"
#include "engine/text/text_util.h"

#include <algorithm>
#include <cstring>

namespace veldor::engine {

bool TDataCursor::IndexReadLockTable() {
    bool changed = table_->ReadLockTable();
    if (!changed) changed = PerformChangeDetection();
    if (changed) RefreshRangeAndFilters();
    return !changed;
}

void TDataCursor::RaiseIndexCorrupt() const {
    RaiseError(ec::kIndexBuffersCorrupt, table_->GetTableName(), "", indexName_);
}

void TDataCursor::RunIndexOperation(const std::function<bool()>& step) {
    TTableOperation operation(*table_);
    while (!step()) {
        operation.Restart();
        if (operation.GetRestarts() > kMaxOperationRestarts) Raise(ec::kRecordChanged);
    }
}

// Root to leaf; `scan` places the work entry on each page and adds the keys
// before it to the walk's counter. The depth is bounded and a page met twice
// on the path, a root below the top or a page of another slot is a damaged
// index.
bool TDataCursor::DescendIndex(const TPageScan& scan, TLeafWalk& walk, bool& empty) {
    TIndexFile& file = table_->IndexFile();
    empty = false;
    TPage* raw = nullptr;
    if (!file.GetRootPage(indexView_, raw)) return false;
    TPageHold page(file, raw);
    if (raw == nullptr) {
        empty = true;
        return true;
    }
    std::vector<std::int32_t> path{raw->GetPageOffset()};
    while (true) {
        if (page->GetNumberOfKeyEntries() == 0 || page->GetIndexSlot() != indexPos_)
            RaiseIndexCorrupt();
        scan(*page.Get(), walk.counter);
        if (page->IsLeaf()) break;
        const std::int32_t child = page->GetPointer(page->GetWorkPosition());
        if (path.size() >= kMaxTreeDepth ||
            std::find(path.begin(), path.end(), child) != path.end())
            RaiseIndexCorrupt();
        path.push_back(child);
        file.PutPage(page.Get());
        page.Ref() = nullptr;
        if (!file.GetPage(indexView_, child, page.Ref())) return false;
        if (page->IsRoot()) RaiseIndexCorrupt();
    }
    walk.leaf.Copy(*page.Get());
    return true;
}

// The neighbour leaf replaces the walked one, its work entry before its
// first entry (right) or after its last (left), so a step or a filter scan
// goes on from there with the counter right. Crossings are bounded by the
// pages the file can hold; links must agree both ways.
TDataCursor::TLeafStep TDataCursor::FetchNeighbour(TLeafWalk& walk, bool right) {
    TIndexFile& file = table_->IndexFile();
    const std::int32_t from = walk.leaf.GetPageOffset();
    const std::int32_t offset =
        right ? walk.leaf.GetRightPageOffset() : walk.leaf.GetLeftPageOffset();
    if (offset == 0) return TLeafStep::None;
    if (++walk.crossings > file.GetPageCount()) RaiseIndexCorrupt();
    TPage* raw = nullptr;
    if (!file.GetPage(indexView_, offset, raw)) return TLeafStep::Changed;
    TPageHold page(file, raw);
    const std::int32_t back = right ? page->GetLeftPageOffset() : page->GetRightPageOffset();
    if (!page->IsLeaf() || page->GetIndexSlot() != indexPos_ || back != from ||
        page->GetNumberOfKeyEntries() == 0)
        RaiseIndexCorrupt();
    walk.leaf.Copy(*page.Get());
    walk.leaf.SetWorkPosition(
        right ? 0 : static_cast<std::uint16_t>(walk.leaf.GetNumberOfKeyEntries() + 1u));
    return TLeafStep::Moved;
}

// One entry forward or back, crossing to the neighbour leaf at an end.
TDataCursor::TLeafStep TDataCursor::StepEntry(TLeafWalk& walk, bool forward) {
    TPage& leaf = walk.leaf;
    const std::uint16_t at = leaf.GetWorkPosition();
    if (forward ? at < leaf.GetNumberOfKeyEntries() : at > 1) {
        leaf.SetWorkPosition(static_cast<std::uint16_t>(forward ? at + 1 : at - 1));
    } else {
        const TLeafStep step = FetchNeighbour(walk, forward);
        if (step != TLeafStep::Moved) return step;
        leaf.SetWorkPosition(forward ? 1 : leaf.GetNumberOfKeyEntries());
    }
    walk.counter += forward ? 1 : -1;
    return TLeafStep::Moved;
}

// From the work entry (not itself), the next (previous) entry whose record
// is visible, within the range when one is active. `found` false: none; the
// walk then rests where the scan stopped.
bool TDataCursor::ScanVisible(TLeafWalk& walk, bool forward, bool& found) {
    found = false;
    const TRecordNumberSet& visible = *navigation_;
    while (true) {
        TPage& leaf = walk.leaf;
        bool hit = false;
        if (rangeActive_)
            hit = forward ? leaf.FilterRangeScanForward(indexView_, walk.counter, visible,
                                                        rangeHighKey_.data())
                          : leaf.FilterRangeScanBackward(indexView_, walk.counter, visible,
                                                         rangeLowKey_.data());
        else
            hit = forward ? leaf.FilterScanForward(walk.counter, visible)
                          : leaf.FilterScanBackward(walk.counter, visible);
        if (hit) {
            found = true;
            return true;
        }
        if (rangeActive_ && !InRange(leaf.GetKeyEntryPtr(true))) return true;
        const TLeafStep step = FetchNeighbour(walk, forward);
        if (step == TLeafStep::Changed) return false;
        if (step == TLeafStep::None) return true;
    }
}

// The first entry not below `key`; past the last entry of the index the
// walk rests on that last entry with `pastEnd`.
bool TDataCursor::LocateKey(const std::uint8_t* key, TLeafWalk& walk, bool& empty,
                            bool& pastEnd) {
    pastEnd = false;
    walk.counter = 1;
    const auto scan = [&](TPage& page, std::int64_t& counter) {
        page.FirstRangeScan(indexView_, counter, key);
    };
    if (!DescendIndex(scan, walk, empty)) return false;
    if (empty) return true;
    if (walk.leaf.GetWorkPosition() <= walk.leaf.GetNumberOfKeyEntries()) return true;
    const TLeafStep step = FetchNeighbour(walk, true);
    if (step == TLeafStep::Changed) return false;
    if (step == TLeafStep::Moved) {
        walk.leaf.SetWorkPosition(1);
        return true;
    }
    walk.leaf.SetWorkPosition(walk.leaf.GetNumberOfKeyEntries());
    --walk.counter;
    pastEnd = true;
    return true;
}

// The current leaf again, by its page number and entry: only when the page
// is still a leaf of this index holding the same entry there. Otherwise the
// entry is found again by its key (`moved`: the walk rests on the first
// entry not below it, which may be another).
bool TDataCursor::RefetchCurrentLeaf(TLeafWalk& walk, bool& moved) {
    TIndexFile& file = table_->IndexFile();
    moved = false;
    const std::int32_t offset = page_->GetPageOffset();
    const std::uint16_t at = page_->GetCurrentPosition();
    bool same = false;
    if (file.IsValidPagePointer(offset) && at >= 1 && at <= page_->GetNumberOfKeyEntries()) {
        TPage* raw = nullptr;
        if (!file.GetPage(indexView_, offset, raw)) return false;
        TPageHold page(file, raw);
        same = page->IsLeaf() && page->GetIndexSlot() == indexPos_ &&
               at <= page->GetNumberOfKeyEntries() &&
               page->GetPointer(at) == page_->GetPointer(at) &&
               std::memcmp(page->GetKey(at), page_->GetKey(at), keySize_) == 0;
        if (same) {
            walk.leaf.Copy(*page.Get());
            walk.leaf.SetWorkPosition(at);
            walk.counter = logicalPosition_;
        }
    }
    if (same) return true;
    const std::vector<std::uint8_t> key = CurrentIndexKey();
    bool empty = false;
    bool pastEnd = false;
    if (!LocateKey(key.data(), walk, empty, pastEnd)) return false;
    if (empty) RaiseIndexCorrupt();
    moved = pastEnd || CompareKeys(walk.leaf.GetKeyEntryPtr(true), key.data(), keySize_) != 0;
    return true;
}

std::int32_t TDataCursor::EntryRecordNumber(const TPage& leaf, std::uint16_t position) const {
    // Record numbers come from the index file: only stored records are
    // fetched, never the slot past the last one.
    const std::int32_t number = leaf.GetPointer(position);
    if (number < 1 || number >= table_->DataFile().GetHeader().GetNextRecord())
        RaiseIndexCorrupt();
    return number;
}

bool TDataCursor::Visible(const TPage& leaf) const {
    if (!bitmapNavigation_) return true;
    const std::int32_t number = leaf.GetPointer(leaf.GetWorkPosition());
    return number > 0 && navigation_->IsBitSet(number);
}

bool TDataCursor::InRange(const std::uint8_t* key) const {
    return CompareKeys(key, rangeLowKey_.data(), keySize_) >= 0 &&
           CompareKeys(key, rangeHighKey_.data(), keySize_) <= 0;
}

void TDataCursor::MakeCurrent(const TLeafWalk& walk) {
    const std::uint16_t at = walk.leaf.GetWorkPosition();
    physicalRecord_ = EntryRecordNumber(walk.leaf, at);
    page_->Copy(walk.leaf);
    page_->SynchKeyCounter();
    logicalPosition_ = static_cast<std::int32_t>(walk.counter);
}

std::vector<std::uint8_t> TDataCursor::CurrentIndexKey() const {
    std::vector<std::uint8_t> key(kKeyBufferSize, 0);
    const std::uint16_t at = page_ ? page_->GetCurrentPosition() : 0;
    if (at >= 1 && at <= page_->GetNumberOfKeyEntries() && page_->GetKeySize() == keySize_)
        std::memcpy(key.data(), page_->GetKey(at), keySize_);
    return key;
}

// Keys.

void TDataCursor::GetKeyValues(const std::uint8_t* record, std::uint8_t* key) const {
    if (keys_) keys_->GetKeyValues(record, key);
}

void TDataCursor::GetDeletedKeyValues(const std::uint8_t* record, std::uint8_t* key) {
    TIndexKeys::GetDeletedKeyValues(record, key);
}

int TDataCursor::CompareKeys(const std::uint8_t* a, const std::uint8_t* b,
                             std::uint32_t length) const {
    if (keys_) return keys_->CompareKeys(a, b, length);
    const int order = std::memcmp(a, b, length);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

void TDataCursor::SetLowBytes(std::uint8_t* key, std::uint32_t from) const {
    if (keys_) keys_->SetLowBytes(key, from);
}

void TDataCursor::SetHighBytes(std::uint8_t* key, std::uint32_t from) const {
    if (keys_) keys_->SetHighBytes(key, from);
}

void TDataCursor::IncLastByte(std::uint8_t* key, std::uint32_t length) {
    TIndexKeys::IncLastByte(key, length);
}

void TDataCursor::DecLastByte(std::uint8_t* key, std::uint32_t length) {
    TIndexKeys::DecLastByte(key, length);
}

// The unspecified part of a key from `from` on, as the lowest (or highest)
// key in this index's order: field by field, since a descending field
// reverses the order of its bytes on tables with a language.
void TDataCursor::FillKeyFrom(std::uint8_t* key, std::uint32_t from, bool lowest) const {
    if (!keys_ || from >= keySize_) return;
    std::vector<std::uint8_t> low(key, key + keySize_);
    std::vector<std::uint8_t> high(low);
    keys_->SetLowBytes(low.data(), from);
    keys_->SetHighBytes(high.data(), from);
    const bool indexDescending = indexDefinition_.GetDescending();
    std::uint32_t start = 0;
    for (std::size_t i = 0; i <= keyFields_.size(); ++i) {
        const bool suffix = i == keyFields_.size();
        const std::uint32_t end =
            suffix ? keySize_
                   : std::min<std::uint32_t>(keySize_, start + keyFields_[i].GetStorageSize() + 1u);
        const bool reversed = indexDescending ||
                              (!suffix && languageId_ != 0 && indexDefinition_.GetFieldDescending(i));
        const std::vector<std::uint8_t>& fill = lowest != reversed ? low : high;
        for (std::uint32_t at = std::max(start, from); at < end; ++at) key[at] = fill[at];
        start = end;
    }
}

// Bytes of the first `fieldCount` key fields (each with its flag byte).
std::uint32_t TDataCursor::KeyPrefixLength(std::uint16_t fieldCount) const {
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < fieldCount && i < keyFields_.size(); ++i)
        length += keyFields_[i].GetStorageSize() + 1u;
    return std::min<std::uint32_t>(length, keySize_);
}

// Selecting an index.

bool TDataCursor::IsIndexPositionValid(std::uint8_t position) const {
    if (position == kNoIndex || position == kDeletedIndexSlot) return true;
    if (!table_->IndexFile().GetIsOpen()) return false;
    return position <= table_->IndexFile().GetIndexCount();
}

void TDataCursor::InternalUpdateKeyInformation() {
    TIndexFile& file = table_->IndexFile();
    keyFields_.clear();
    keys_.reset();
    page_ = std::make_unique<TPage>(&file);
    if (indexPos_ == kNoIndex || !file.GetIsOpen()) {
        indexName_.clear();
        keySize_ = 0;
        indexDefinition_ = TIndexDefinition();
        return;
    }
    indexDefinition_ = file.GetIndexDefinition(indexPos_);
    indexName_ = indexDefinition_.GetName();
    if (indexPos_ == kDeletedIndexSlot) {
        keys_ = std::make_unique<TIndexKeys>(TIndexKeys::DeletedIndex());
    } else {
        for (std::uint8_t i = 0; i < indexDefinition_.GetFieldCount() && i < kMaxKeyFields; ++i) {
            const TFieldDefinition* field = table_->GetKeyField(indexDefinition_.GetField(i));
            if (field == nullptr) RaiseIndexCorrupt();
            keyFields_.push_back(*field);
        }
        keys_ = std::make_unique<TIndexKeys>(indexDefinition_, indexPos_, keyFields_, languageId_,
                                             sortId_);
    }
    keySize_ = keys_->GetKeySize();
}

void TDataCursor::InternalSetIndexPos(std::uint8_t position) {
    indexPos_ = position;
    if (IsPhysicalNavigation()) bitmapNavigation_ = true;
    InternalUpdateKeyInformation();
    // Index order navigates by bitmap only while a filter is active.
    if (!IsPhysicalNavigation()) CheckForActiveFilters();
}

void TDataCursor::SelectIndex(std::uint8_t position) {
    CancelRange();
    InternalSetIndexPos(position);
    RefreshRangeAndFilters();
    RepositionCurrentRecord();
}

void TDataCursor::SetIndexPos(std::uint8_t position) {
    if (position == indexPos_) return;
    if (!IsIndexPositionValid(position))
        RaiseError(ec::kInvalidIndexName, table_->GetTableName(), "", std::to_string(position));
    CheckForChangeDetection();
    TCursorReadUnlock unlock(*this);
    SelectIndex(position);
}

void TDataCursor::SetIndexName(const std::string& name) {
    // The primary index's name is empty, as is physical order's: from there
    // the empty name selects the primary index.
    if (indexPos_ != kNoIndex && SameText(TrimName(name), TrimName(indexName_))) return;
    CheckForChangeDetection();
    TCursorReadUnlock unlock(*this);
    CancelRange();
    TIndexFile& file = table_->IndexFile();
    const std::uint8_t count = file.GetIsOpen() ? file.GetIndexCount() : 0;
    for (std::uint8_t position = 0; file.GetIsOpen() && position <= count; ++position) {
        if (!SameText(TrimName(file.GetIndexDefinition(position).GetName()), TrimName(name)))
            continue;
        if (position != indexPos_) SelectIndex(position);
        indexName_ = name;
        return;
    }
    RaiseError(ec::kInvalidIndexName, table_->GetTableName(), "", name);
}

}  // namespace veldor::engine
