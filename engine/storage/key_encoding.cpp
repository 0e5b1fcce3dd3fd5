#include "engine/storage/key_encoding.h"

#include "engine/storage/engine_error.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/field_types.h"
#include "engine/storage/little_endian.h"

#include <bit>
#include <cstring>

namespace veldor::engine {

namespace {

template <class Unsigned>
void PutBigEndian(std::uint8_t* destination, Unsigned value) {
    for (std::size_t i = 0; i < sizeof(Unsigned); ++i)
        destination[i] = static_cast<std::uint8_t>(value >> (8 * (sizeof(Unsigned) - 1 - i)));
}

constexpr std::uint64_t kTopBit64 = std::uint64_t{1} << 63;

void EncodeString(const std::uint8_t* value, std::uint8_t* out, std::size_t storage,
                  std::uint16_t languageId, std::uint16_t sortId, bool caseInsensitive,
                  KeyUpperCaser upperCaser) {
    // Characters up to the terminator; the rest of the slot stays zero.
    const std::size_t length = strnlen(reinterpret_cast<const char*>(value), storage - 1);
    std::memcpy(out, value, length);
    if (caseInsensitive && upperCaser != nullptr)
        upperCaser(reinterpret_cast<char*>(out), languageId, sortId);
}

// The slot and the value are sized by the stored storage size, the encoders
// below by the type: a definition where the two disagree (or a string
// without room for its terminator) would read or write past the buffers.
void RequireSoundLayout(const TFieldDefinition& field) {
    const std::uint8_t storage = field.GetStorageSize();
    if (storage != StorageSizeFor(field.GetType(), field.GetSize()) ||
        (field.GetType() == fldString && storage == 0))
        RaiseError(ec::kHeaderCorrupt);
}

void EncodeValue(const TFieldDefinition& field, const std::uint8_t* value, std::uint8_t* out,
                 std::uint16_t languageId, std::uint16_t sortId, bool caseInsensitive,
                 KeyUpperCaser upperCaser) {
    const std::size_t storage = field.GetStorageSize();
    switch (field.GetType()) {
    case fldString:
        EncodeString(value, out, storage, languageId, sortId, caseInsensitive, upperCaser);
        break;
    case fldDate:
    case fldInteger:
    case fldTime:
        FlipIntegerBits(le::GetI32(value, 0), out);
        break;
    case fldSmallInt:
        FlipSmallIntBits(le::GetI16(value, 0), out);
        break;
    case fldBoolean:
    case fldWord:
        FlipWordBits(le::GetU16(value, 0), out);
        break;
    case fldFloat:
    case fldTimeStamp:
        FlipFloatBits(out, le::GetF64(value, 0));
        break;
    case fldBCD:
        FlipCompBits(out, le::GetI64(value, 0));
        break;
    // Unsigned integers and extended floats keep their stored bytes, raw
    // little-endian as files hold them: for these two types byte order is
    // NOT value order, so range and ordering code must compare their
    // decoded values, never their key bytes.
    default:
        std::memcpy(out, value, storage);
        break;
    }
}

}  // namespace

void FlipIntegerBits(std::int32_t value, std::uint8_t* destination) {
    PutBigEndian(destination, static_cast<std::uint32_t>(value) ^ 0x80000000u);
}

void FlipSmallIntBits(std::int16_t value, std::uint8_t* destination) {
    PutBigEndian(destination,
                 static_cast<std::uint16_t>(static_cast<std::uint16_t>(value) ^ 0x8000u));
}

void FlipWordBits(std::uint16_t value, std::uint8_t* destination) {
    PutBigEndian(destination, value);
}

void FlipFloatBits(std::uint8_t* destination, double value) {
    auto bits = std::bit_cast<std::uint64_t>(value);
    // The sign bit tells negative values apart, -0.0 excepted, which counts as >= 0.
    const bool negative = (bits & kTopBit64) != 0 && value != 0.0;
    bits = negative ? ~bits : (bits | kTopBit64);
    PutBigEndian(destination, bits);
}

void FlipCompBits(std::uint8_t* destination, std::int64_t value) {
    PutBigEndian(destination, static_cast<std::uint64_t>(value) ^ kTopBit64);
}

void FlipBuffer(std::uint8_t* buffer, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) buffer[i] = static_cast<std::uint8_t>(~buffer[i]);
}

std::int32_t FlipIntegerSign(std::int32_t value) {
    // Negation in two's complement without overflow for the smallest value.
    return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(value));
}

void PrepareDataForIndex(const TFieldDefinition& field, const std::uint8_t* value,
                         std::uint8_t* slot, std::uint16_t sortId, std::uint16_t languageId,
                         bool descending, bool caseInsensitive, KeyUpperCaser upperCaser) {
    RequireSoundLayout(field);
    // A null value (no value bytes) keeps the zero-filled slot.
    if (value != nullptr)
        EncodeValue(field, value, slot + 1, languageId, sortId, caseInsensitive, upperCaser);
    if (!descending || languageId != 0) return;
    const std::uint32_t slotSize = field.GetStorageSize() + 1u;
    // A string slot keeps its terminator position as built.
    FlipBuffer(slot, field.GetType() == fldString ? slotSize - 1 : slotSize);
}

}  // namespace veldor::engine
