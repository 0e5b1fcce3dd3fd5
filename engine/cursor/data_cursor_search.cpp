// TDataCursor: searching the current index by key: nearest and exact
// searches, the table component's key search with partial keys, and the
// search for a record's own key.
#include "engine/cursor/data_cursor.h"

#include "engine/cursor/cursor_read_unlock.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/field_types.h"

#include <algorithm>
#include <cstring>

namespace veldor::engine {

namespace {

constexpr int kForward = 1;

}  // namespace

bool TDataCursor::FindIndexKey(const std::uint8_t* key, bool nearest, bool keepCrack) {
    if (IsPhysicalNavigation() || GetRecordCount() == 0) {
        if (!IsPhysicalNavigation()) ResetIndexPosition();
        return false;
    }
    const bool wasBeginning = atBeginning_;
    const bool wasEnd = atEnd_;
    if (rangeActive_ && CompareKeys(key, rangeLowKey_.data(), keySize_) < 0) {
        GotoFirstIndexPosition();
        return false;
    }
    if (rangeActive_ && CompareKeys(key, rangeHighKey_.data(), keySize_) > 0) {
        GotoLastIndexPosition();
        return false;
    }
    bool found = false;
    RunIndexOperation([&] { return FindIndexKeyStep(key, nearest, found); });
    if (keepCrack && (found || nearest)) KeepCrack(wasBeginning, wasEnd);
    return found;
}

// Positions on the key, or with `nearest` on the first visible record not
// below it; otherwise the position stays as it was.
bool TDataCursor::FindIndexKeyStep(const std::uint8_t* key, bool nearest, bool& found) {
    TLeafWalk walk(&table_->IndexFile());
    bool empty = false;
    bool pastEnd = false;
    found = false;
    if (!LocateKey(key, walk, empty, pastEnd)) return false;
    if (empty) {
        if (nearest) ResetIndexPosition();
        return true;
    }
    const std::uint8_t* entry = walk.leaf.GetKeyEntryPtr(true);
    const bool outside = rangeActive_ && !InRange(entry);
    found = !pastEnd && !outside && CompareKeys(entry, key, keySize_) == 0 && Visible(walk.leaf);
    if (!found && !nearest) return true;
    bool atEnd = pastEnd || outside;
    if (!found && bitmapNavigation_) {
        bool visible = !atEnd && Visible(walk.leaf);
        if (!visible && !atEnd && !ScanVisible(walk, true, visible)) return false;
        if (!visible) {
            if (!ScanVisible(walk, false, visible)) return false;
            atEnd = true;
        }
        if (!visible) {
            ResetIndexPosition();
            return true;
        }
    }
    MakeCurrent(walk);
    atBeginning_ = false;
    atEnd_ = atEnd;
    return true;
}

// A cursor that was before the first (after the last) record stays there
// when the record found is the first (last).
void TDataCursor::KeepCrack(bool wasBeginning, bool wasEnd) {
    if (wasBeginning && wasEnd) return;
    if (wasBeginning) {
        SkipIndexKeys(-1);
        if (!atBeginning_) SkipIndexKeys(1);
    } else if (wasEnd) {
        SkipIndexKeys(1);
        if (!atEnd_) SkipIndexKeys(-1);
    }
}

bool TDataCursor::FindExactIndexKey(const std::uint8_t* key, std::uint32_t length) {
    if (IsPhysicalNavigation()) return false;
    length = std::min<std::uint32_t>(length, keySize_);
    bool found = false;
    RunIndexOperation([&] {
        TLeafWalk walk(&table_->IndexFile());
        const auto scan = [&](TPage& page, std::int64_t& counter) {
            page.FindExactScan(indexView_, key, length);
            counter += page.GetPageKeyCount(page.GetWorkPosition());
        };
        bool empty = false;
        if (!DescendIndex(scan, walk, empty)) return false;
        found = !empty && CompareKeys(walk.leaf.GetKeyEntryPtr(true), key, length) == 0;
        if (found) {
            MakeCurrent(walk);
            atBeginning_ = atEnd_ = false;
        }
        return true;
    });
    return found;
}

bool TDataCursor::FindExact(const std::uint8_t* record, std::uint8_t* out) {
    if (IsPhysicalNavigation() || record == nullptr) return false;
    CheckForWindowChanges();
    TCursorReadUnlock unlock(*this);
    std::vector<std::uint8_t> key(kKeyBufferSize, 0);
    GetKeyValues(record, key.data());
    const std::uint32_t length =
        indexDefinition_.GetUnique() ? keySize_ : keySize_ - kRecordIdKeyBytes;
    const bool found = FindExactIndexKey(key.data(), length);
    RefreshCurrentRecord(kForward);
    if (out != nullptr) std::memcpy(out, currentRecord_.data(), recordSize_);
    return found;
}

// The key search of the table component. A search on fewer fields than the
// key has, on a non-unique index, or on the first characters of the next
// string field looks for the first key with that prefix.
bool TDataCursor::Find(bool keyGiven, const std::uint8_t* data, std::uint16_t fieldCount,
                       bool nearest, std::uint16_t partialLength, std::uint8_t* out) {
    if (IsPhysicalNavigation() || data == nullptr) return false;
    CheckForWindowChanges();
    TCursorReadUnlock unlock(*this);
    std::vector<std::uint8_t> key(kKeyBufferSize, 0);
    if (keyGiven) std::memcpy(key.data(), data, keySize_);
    else GetKeyValues(data, key.data());
    const auto keyFieldCount = static_cast<std::uint16_t>(keyFields_.size());
    const bool unique = indexDefinition_.GetUnique();
    bool found = false;
    if ((fieldCount > 0 && fieldCount < keyFieldCount) || !unique ||
        (fieldCount == 0 && partialLength > 0)) {
        if (!unique && fieldCount == 0 && partialLength == 0) fieldCount = keyFieldCount;
        std::uint32_t prefix = KeyPrefixLength(fieldCount);
        // The partial length covers characters of the next key field only:
        // at most what that field stores, and nothing when there is none.
        if (partialLength > 0 && fieldCount < keyFieldCount) {
            const std::uint32_t size = keyFields_[fieldCount].GetStorageSize();
            prefix += std::min<std::uint32_t>(partialLength, size > 0 ? size - 1 : 0) + 1;
        }
        prefix = std::min<std::uint32_t>(prefix, keySize_);
        FillKeyFrom(key.data(), prefix, true);
        FindIndexKey(key.data(), true, false);
        found = !atEnd_ && !atBeginning_ &&
                CompareKeys(page_->GetKeyEntryPtr(false), key.data(), prefix) == 0;
    } else {
        found = FindIndexKey(key.data(), nearest, false);
    }
    if (atEnd_ && !atBeginning_) GotoLastIndexPosition();
    RefreshCurrentRecord(kForward);
    if (out != nullptr) std::memcpy(out, currentRecord_.data(), recordSize_);
    return found;
}

}  // namespace veldor::engine
