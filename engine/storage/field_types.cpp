/*
 * Maps a field type code to its table entry and to the bytes its value takes in a record.
 */
#include "engine/storage/field_types.h"

namespace veldor::engine {

namespace {

constexpr FieldTypeInfo kFieldTypes[] = {
    {fldString, "String", 0, true},
    {fldDate, "Date", 4, false},
    {fldBlob, "BLOB", 8, false},
    {fldBoolean, "Boolean", 2, false},
    {fldSmallInt, "SmallInt", 2, false},
    {fldInteger, "Integer", 4, false},
    {fldFloat, "Float", 8, false},
    {fldBCD, "BCD", 8, false},
    {fldBytes, "Bytes", 0, true},
    {fldTime, "Time", 4, false},
    {fldTimeStamp, "TimeStamp", 8, false},
    {fldWord, "Word", 2, false},
    {fldUnsignedInteger, "UnsignedInteger", 4, false},
    {fldExtended, "Extended", 10, false},
    {fldVarBytes, "VarBytes", 0, true},
};

// Reached only for code 0: codes 1 to 14 are in the table, and 15 up return earlier.
constexpr std::uint8_t kDefaultStorage = 4;

}  // namespace

const FieldTypeInfo* FindFieldType(std::uint8_t code) {
    for (const auto& info : kFieldTypes)
        if (info.code == code) return &info;
    return nullptr;
}

// The sized types must be handled before the lookup, since their fixedStorage is 0. A String at
// the 250 limit gives 251, which still fits the byte.
std::uint8_t StorageSizeFor(std::uint8_t type, std::uint8_t size) {
    if (type == fldString) return static_cast<std::uint8_t>(size + 1);
    if (type >= fldVarBytes || type == fldBytes) return size;
    const FieldTypeInfo* info = FindFieldType(type);
    return info != nullptr ? info->fixedStorage : kDefaultStorage;
}

}  // namespace veldor::engine
