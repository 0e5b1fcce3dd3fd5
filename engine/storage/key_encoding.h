// Index keys. Field values become key bytes such that, for a table without a
// collation language, unsigned byte comparison gives the index order: signed
// numbers, floats, descending fields and nulls included. Two exceptions:
// unsigned integers (type 13) and extended floats (type 14) keep their raw
// little-endian bytes, as stored files have them, so their byte order is not
// their value order; range and ordering code must compare their values. Each key field takes
// a slot of storage size + 1 bytes: a flag byte (1 value, 0 null) and the
// encoded value.
#pragma once

#include <cstdint>

namespace veldor::engine {

class TFieldDefinition;

// Big-endian with the top bit inverted: signed order becomes byte order.
void FlipIntegerBits(std::int32_t value, std::uint8_t* destination);
void FlipSmallIntBits(std::int16_t value, std::uint8_t* destination);
// Big-endian, unchanged otherwise (the values are unsigned).
void FlipWordBits(std::uint16_t value, std::uint8_t* destination);
// Non-negative values (-0.0 included): big-endian with the top bit set;
// negative values: big-endian with every bit inverted.
void FlipFloatBits(std::uint8_t* destination, double value);
// The 8-byte integer big-endian with the top bit inverted.
void FlipCompBits(std::uint8_t* destination, std::int64_t value);
// Inverts `count` bytes in place.
void FlipBuffer(std::uint8_t* buffer, std::uint32_t count);
std::int32_t FlipIntegerSign(std::int32_t value);

// Case-insensitive string keys are upper-cased with the table's language; the
// collation layer supplies the routine.
using KeyUpperCaser = void (*)(char* text, std::uint16_t languageId, std::uint16_t sortId);

// Writes the key bytes of one field at slot + 1 from the field's stored value
// bytes `value` (as they sit in a record, after the flag byte). The caller
// sets the flag byte at slot[0]. For a table without a language a descending
// field's whole slot, flag byte included, is inverted afterwards, except the
// terminator position of a string slot; the flag byte is therefore set
// before the call when the field is descending.
void PrepareDataForIndex(const TFieldDefinition& field, const std::uint8_t* value,
                         std::uint8_t* slot, std::uint16_t sortId, std::uint16_t languageId,
                         bool descending, bool caseInsensitive, KeyUpperCaser upperCaser = nullptr);

}  // namespace veldor::engine
