// Field type codes, their subtypes and the storage size of their values in a
// record. One table holds what follows from the type code.
#pragma once

#include <cstdint>
#include <string_view>

namespace veldor::engine {

enum TFieldTypeCode : std::uint8_t {
    fldUnknown = 0,
    fldString = 1,
    fldDate = 2,
    fldBlob = 3,
    fldBoolean = 4,
    fldSmallInt = 5,
    fldInteger = 6,
    fldFloat = 7,
    fldBCD = 8,
    fldBytes = 9,
    fldTime = 10,
    fldTimeStamp = 11,
    fldWord = 12,
    fldUnsignedInteger = 13,
    fldExtended = 14,
    fldVarBytes = 15,
};

enum TFieldSubtypeCode : std::uint8_t {
    fsbNone = 0,
    fsbMoney = 21,
    fsbMemo = 22,
    fsbBinary = 23,
    fsbFormattedMemo = 24,
    fsbOle = 25,
    fsbGraphic = 26,
    fsbTypedBinary = 28,
    fsbAutoInc = 29,
    fsbFixed = 31,
    fsbWide = 32,
};

// Largest declared size of string and byte fields.
constexpr std::uint8_t kMaxFieldSize = 250;

struct FieldTypeInfo {
    TFieldTypeCode code;
    std::string_view name;
    std::uint8_t fixedStorage;  // 0 when the declared size decides
    bool sized;                 // takes a declared size (1 to 250)
};

// The entry for a known type code, or nullptr.
const FieldTypeInfo* FindFieldType(std::uint8_t code);

// Bytes of a value in the record: strings size + 1, byte fields (and any
// code from 15 up) their size, fixed types their width, anything else 4.
std::uint8_t StorageSizeFor(std::uint8_t type, std::uint8_t size);

}  // namespace veldor::engine
