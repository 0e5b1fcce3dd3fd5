// Three-way comparisons of cached records for the sorted cache list and the
// record sort: by record number, and by sort key.
#pragma once

#include <cstdint>

namespace veldor::engine {

class TRecord;

// A cached record against a record number being searched for.
int CompareRecordNumbers(const TRecord* record, std::int32_t number);
// Two cached records, by record number.
int CompareRecordBuffers(const TRecord* left, const TRecord* right);
// Two records by their sort keys (unsigned bytes over `keySize`); equal keys
// keep record-number order, so the sort is stable.
int CompareSortedRecordBuffers(TRecord* left, TRecord* right, std::uint32_t keySize);

}  // namespace veldor::engine
