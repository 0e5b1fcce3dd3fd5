// Reading and writing the values held in a node's value buffer. All values
// are little-endian; see the type codes in exp_types.h:
//   string    zero-terminated characters      date  int32 day number
//   boolean   uint16 (1 true, 0 false)        time  int32 ms since midnight
//   smallint  int16     integer  int32        timestamp  double (day * 86400000 + ms)
//   word      uint16    float    double       BCD   packed int64 (below)
// BCD is packed as sign * (|v| * 10^(d+1) + d) with d the scale, so 1.5 with
// one decimal is 151. Arithmetic on BCD goes through currency values: the
// value times 10,000 as an int64.
#pragma once

#include "engine/expr/exp_token.h"
#include "engine/text/number_text.h"

#include <cstdint>
#include <string>

namespace veldor::engine {

constexpr int kCurrencyDecimals = 4;

std::int16_t ReadInt16(const std::uint8_t* p);
std::uint16_t ReadUInt16(const std::uint8_t* p);
std::int32_t ReadInt32(const std::uint8_t* p);
std::int64_t ReadInt64(const std::uint8_t* p);
double ReadDouble(const std::uint8_t* p);
void WriteInt16(std::uint8_t* p, std::int16_t v);
void WriteUInt16(std::uint8_t* p, std::uint16_t v);
void WriteInt32(std::uint8_t* p, std::int32_t v);
void WriteInt64(std::uint8_t* p, std::int64_t v);
void WriteDouble(std::uint8_t* p, double v);

// Set the node's type and size and write its value (the NULL flag is left alone).
void PutBoolean(TExpToken& node, bool value);
void PutInteger(TExpToken& node, std::int32_t value);
void PutFloat(TExpToken& node, double value);
void PutDate(TExpToken& node, std::int32_t dayNumber);
void PutTime(TExpToken& node, std::int32_t milliseconds);
void PutTimestamp(TExpToken& node, double timestamp);

// BCD packing. PackCurrency rounds half away from zero to `scale` places and
// raises the conversion error when the packed value does not fit 64 bits;
// TryPackCurrency answers false instead.
std::int64_t PackCurrency(std::int64_t currency, int scale);
bool TryPackCurrency(std::int64_t currency, int scale, std::int64_t& packed);
// A double as a currency value; false when it is not a number or out of range.
bool TryDoubleToCurrency(double value, std::int64_t& currency);

// Raises the conversion error (platform EConvertError) for a value that
// does not fit the type named: "'<value>' is not a valid <type> value".
[[noreturn]] void RaiseConversionError(const std::string& value, std::uint8_t type);
// Whether a whole number fits an integer type (smallint, integer, word).
bool FitsIntegerType(std::uint8_t type, std::int64_t value);
std::int64_t UnpackToCurrency(std::int64_t packed);

bool IsNumericType(std::uint8_t type);   // smallint, integer, float, BCD, word
bool IsIntegerType(std::uint8_t type);   // smallint, integer, word
bool IsDateTimeType(std::uint8_t type);  // date, time, timestamp
bool IsStringOrMemo(std::uint8_t type, std::uint8_t subType);

// Numeric readings of a node's value, across the numeric types (and the
// 32-bit counts of date and time, the double of timestamp, the boolean).
// Float and BCD truncate toward zero; out-of-range doubles saturate.
std::int64_t ValueAsInt64(std::uint8_t type, const std::uint8_t* p);
double ValueAsDouble(std::uint8_t type, const std::uint8_t* p);
std::int64_t ValueAsCurrency(std::uint8_t type, const std::uint8_t* p);
inline std::int64_t ValueAsInt64(const TExpToken& n) {
    return ValueAsInt64(n.DataType, n.Value());
}
inline double ValueAsDouble(const TExpToken& n) {
    return ValueAsDouble(n.DataType, n.Value());
}
inline std::int64_t ValueAsCurrency(const TExpToken& n) {
    return ValueAsCurrency(n.DataType, n.Value());
}

// Writes a numeric value in the given type (integers wrap to their width,
// BCD is packed to `scale`).
void StoreInt64(std::uint8_t type, std::uint8_t scale, std::uint8_t* p, std::int64_t value);
void StoreDouble(std::uint8_t type, std::uint8_t scale, std::uint8_t* p, double value);
void StoreCurrency(std::uint8_t type, std::uint8_t scale, std::uint8_t* p, std::int64_t currency);
inline void StoreInt64(TExpToken& n, std::int64_t v) {
    StoreInt64(n.DataType, n.Scale, n.Value(), v);
}
inline void StoreDouble(TExpToken& n, double v) {
    StoreDouble(n.DataType, n.Scale, n.Value(), v);
}
inline void StoreCurrency(TExpToken& n, std::int64_t c) {
    StoreCurrency(n.DataType, n.Scale, n.Value(), c);
}

// Double to int64 without overflow: NaN gives 0, out-of-range values saturate.
std::int64_t TruncateToInt64(double v);
std::int64_t RoundToInt64(double v);  // half away from zero

// Storage size of a fixed-size type; 0 for string, BLOB and bytes.
std::uint32_t FixedTypeSize(std::uint8_t type);

}  // namespace veldor::engine
