// A cursor stand-in over one index's keys for work outside a table's
// sessions (inspection tools, rebuilds, tests): no locking and no change
// detection, the ordering of TIndexKeys.
#pragma once

#include "engine/storage/index_file_owner.h"
#include "engine/storage/index_keys.h"

namespace veldor::engine {

class TIndexKeysCursor : public TIndexCursor {
public:
    explicit TIndexKeysCursor(const TIndexKeys& keys) : keys_(&keys) {}

    std::uint8_t GetIndexPosition() const override { return keys_->GetSlot(); }
    int CompareKeys(const std::uint8_t* left, const std::uint8_t* right,
                    std::uint32_t length) const override {
        return keys_->CompareKeys(left, right, length);
    }
    bool StrictChangeDetection() const override { return true; }
    bool ReadLockTable() override { return true; }

private:
    const TIndexKeys* keys_;
};

}  // namespace veldor::engine
