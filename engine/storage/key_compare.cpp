/*
 * Orders two index keys of equal length, giving -1, 0 or 1. CompareKeys either compares the whole
 * key as bytes or walks it slot by slot, each slot being a flag byte plus the field's storage
 * size, and the first difference decides. Lengths may end inside a slot, so partial keys compare
 * too.
 */
#include "engine/storage/key_compare.h"

#include "engine/storage/field_types.h"

#include <algorithm>
#include <cstring>

namespace veldor::engine {

namespace {

// Comparers may return any magnitude; reducing it first also keeps the negation in Reverse from
// overflowing.
int Sign(int value) {
    return (value > 0) - (value < 0);
}

int Reverse(int result, bool descending) {
    return descending ? -result : result;
}

int CompareStringSlot(const std::uint8_t* left, const std::uint8_t* right, std::uint32_t remaining,
                      const KeyField& field, const KeyCollation& collation) {
    // Flags differ when just one side is null: null (0) sorts before a value (1), or after it in a
    // descending field.
    if (left[0] != right[0]) return Reverse(left[0] < right[0] ? -1 : 1, field.descending);
    // The caller ensures remaining is at least 1, so this cannot wrap. With storage size 10 and 8
    // bytes left, 7 characters are compared.
    const std::uint32_t characters = std::min<std::uint32_t>(field.storageSize, remaining - 1);
    const int result =
        collation.compareText != nullptr
            ? collation.compareText(reinterpret_cast<const char*>(left + 1),
                                    reinterpret_cast<const char*>(right + 1), characters,
                                    collation.languageId, collation.sortId)
            : std::memcmp(left + 1, right + 1, characters);
    return Reverse(Sign(result), field.descending);
}

}  // namespace

int CompareKeyBytes(const std::uint8_t* left, const std::uint8_t* right, std::uint32_t length,
                    bool descendingIndex) {
    return Reverse(Sign(std::memcmp(left, right, length)), descendingIndex);
}

int CompareKeys(const std::uint8_t* left, const std::uint8_t* right, std::uint32_t length,
                std::span<const KeyField> fields, const KeyCollation& collation,
                bool descendingIndex, bool bytewise) {
    if (bytewise || collation.languageId == 0)
        return CompareKeyBytes(left, right, length, descendingIndex);
    std::uint32_t position = 0;
    for (const KeyField& field : fields) {
        if (position >= length) return 0;
        const std::uint32_t remaining = length - position;
        const std::uint32_t slot = field.storageSize + 1u;
        const int result =
            field.type == fldString
                ? CompareStringSlot(left + position, right + position, remaining, field, collation)
                : CompareKeyBytes(left + position, right + position, std::min(slot, remaining),
                                  field.descending);
        if (result != 0) return result;
        position += slot;
    }
    // The last slot may overshoot: one slot of 11 with length 8 leaves position 11, and the
    // subtraction below would wrap.
    if (position >= length) return 0;
    return CompareKeyBytes(left + position, right + position, length - position, descendingIndex);
}

}  // namespace veldor::engine
