// Key ranges of one index for the filters: the records whose keys lie
// between two keys, less those whose first key field equals one of a few
// values. Comparisons become ranges without stepping keys up or down, so a
// range never depends on which bytes lie next to a value in the index's
// ordering.
#pragma once

#include "engine/storage/index_file_owner.h"
#include "engine/storage/index_keys.h"

#include <cstdint>
#include <vector>

namespace veldor::engine {

class TDataTable;

struct TKeyRange {
    // Full keys; empty: open at that end.
    std::vector<std::uint8_t> low;
    std::vector<std::uint8_t> high;
    // First-field prefixes (`prefixLength` bytes) whose keys are left out.
    std::vector<std::vector<std::uint8_t>> excluded;
    std::uint32_t prefixLength = 0;
    // Keys equal to that bound lie outside the range.
    bool lowExclusive = false;
    bool highExclusive = false;
};

// The page side of a filter's walk over one index: the index's ordering,
// and change detection through the cursor's table before each page read.
class TFilterIndexCursor final : public TIndexCursor {
public:
    using TChangeCheck = bool (*)(void* context);
    TFilterIndexCursor(const TIndexKeys& keys, void* context, TChangeCheck readLock)
        : keys_(keys), context_(context), readLock_(readLock) {}

    std::uint8_t GetIndexPosition() const override { return keys_.GetSlot(); }
    int CompareKeys(const std::uint8_t* left, const std::uint8_t* right,
                    std::uint32_t length) const override {
        return keys_.CompareKeys(left, right, length);
    }
    bool StrictChangeDetection() const override { return false; }
    bool ReadLockTable() override { return readLock_(context_); }

private:
    const TIndexKeys& keys_;
    void* context_;
    TChangeCheck readLock_;
};

}  // namespace veldor::engine
