// Value encodings of field types in a record's slot (after the flag byte):
// BCD numbers and 80-bit floats. Day numbers and times are the calendar
// routines of engine/text/date_time_text.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace veldor::engine {

// BCD values round to at most this many decimals.
constexpr std::uint8_t kMaxBcdDecimals = 4;

// sign x (|v| x 10^(d+1) + d); nothing when the value does not fit 64 bits.
std::optional<std::int64_t> EncodeBcd(double value, std::uint8_t decimals);
double DecodeBcd(std::int64_t stored, std::uint8_t decimals);
// The exact decimal text of a stored BCD value ("-12.50"); nothing for a
// damaged value.
std::optional<std::string> BcdText(std::int64_t stored, std::uint8_t decimals);

// 80-bit IEEE extended floats, 10 bytes little-endian.
void PutExtended(std::uint8_t* destination, long double value);
long double GetExtended(const std::uint8_t* source);

}  // namespace veldor::engine
