/*
 * Orders cached records by number or by sort key, reducing each result to -1, 0 or 1.
 */
#include "engine/storage/cache_compare.h"

#include "engine/storage/record.h"

#include <cstring>

namespace veldor::engine {

namespace {

int Sign(std::int64_t value) {
    return (value > 0) - (value < 0);
}

}  // namespace

int CompareRecordNumbers(const TRecord* record, std::int32_t number) {
    // Widened first, as -2147483648 minus 1 would overflow 32 bits.
    return Sign(std::int64_t{record->GetRecordNumber()} - number);
}

int CompareRecordBuffers(const TRecord* left, const TRecord* right) {
    return CompareRecordNumbers(left, right->GetRecordNumber());
}

int CompareSortedRecordBuffers(TRecord* left, TRecord* right, std::uint32_t keySize) {
    const int keys =
        std::memcmp(left->GetSortKeyBufferPtr(), right->GetSortKeyBufferPtr(), keySize);
    // memcmp promises only a sign, hence the reduction.
    return keys != 0 ? Sign(keys) : CompareRecordBuffers(left, right);
}

}  // namespace veldor::engine
