// A set of physical record numbers as the page scans see it: the cursor
// layer's records bitmap implements it. Numbers outside the set's size read
// as not set and are never written.
#pragma once

#include <cstdint>

namespace veldor::engine {

class TRecordNumberSet {
public:
    virtual bool IsBitSet(std::int32_t n) const = 0;
    virtual void SetBit(std::int32_t n) = 0;

protected:
    TRecordNumberSet() = default;
    TRecordNumberSet(const TRecordNumberSet&) = default;
    TRecordNumberSet& operator=(const TRecordNumberSet&) = default;
    ~TRecordNumberSet() = default;
};

}  // namespace veldor::engine
