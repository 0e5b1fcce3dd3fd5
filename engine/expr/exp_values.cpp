/*
 * Converts between the raw little-endian bytes of a value and C++ numbers, and packs and unpacks
 * BCD by way of currency values. The typed readers and writers go through two byte-wise helpers,
 * so the host's byte order and alignment do not matter. The ValueAs functions choose a reader by
 * type code, and the Store functions do the reverse, passing on to one another the types they do
 * not handle themselves. On storing, integers wrap to their width, while a BCD value that cannot
 * be packed raises the conversion error.
 */
#include "engine/expr/exp_values.h"

#include "platform/data/convert_error.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace veldor::engine {

namespace {

// Starts at the highest byte and shifts down to the lowest. The result is zero-extended, so signed
// readers get their sign from the cast to the matching width: bytes FE FF give 0xFFFE, which is -2
// as int16.
std::uint64_t ReadLE(const std::uint8_t* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

void WriteLE(std::uint8_t* p, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        p[i] = static_cast<std::uint8_t>(v & 0xFF);
        v >>= 8;
    }
}

// There is no overflow check. The callers stay within exponents 0 to 5, because a scale is either
// clamped to 0..4 or a single decimal digit.
std::int64_t Power10(int n) {
    std::int64_t r = 1;
    for (int i = 0; i < n; ++i) r *= 10;
    return r;
}

}  // namespace

// Conversions from double that never overflow: out-of-range values saturate.
std::int64_t TruncateToInt64(double v) {
    if (std::isnan(v)) return 0;
    // Casting a double outside the int64 range is undefined behaviour, so the cut-off sits a
    // little below 2^63 (about 9.223e18). Values between the two saturate as well.
    if (v >= 9.2e18) return INT64_MAX;
    if (v <= -9.2e18) return INT64_MIN;
    return static_cast<std::int64_t>(v);
}

std::int64_t RoundToInt64(double v) {
    // Moving by a half away from zero and then truncating gives the rounding: -2.5 becomes -3.0
    // and then -3, while 2.4 becomes 2.9 and then 2. NaN stays NaN through the addition and ends
    // as 0.
    return TruncateToInt64(v < 0 ? v - 0.5 : v + 0.5);
}

std::int16_t ReadInt16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(ReadLE(p, 2));
}
std::uint16_t ReadUInt16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(ReadLE(p, 2));
}
std::int32_t ReadInt32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(ReadLE(p, 4));
}
std::int64_t ReadInt64(const std::uint8_t* p) {
    return static_cast<std::int64_t>(ReadLE(p, 8));
}
double ReadDouble(const std::uint8_t* p) {
    return std::bit_cast<double>(ReadLE(p, 8));
}
void WriteInt16(std::uint8_t* p, std::int16_t v) {
    WriteLE(p, static_cast<std::uint16_t>(v), 2);
}
void WriteUInt16(std::uint8_t* p, std::uint16_t v) {
    WriteLE(p, v, 2);
}
void WriteInt32(std::uint8_t* p, std::int32_t v) {
    WriteLE(p, static_cast<std::uint32_t>(v), 4);
}
void WriteInt64(std::uint8_t* p, std::int64_t v) {
    WriteLE(p, static_cast<std::uint64_t>(v), 8);
}
void WriteDouble(std::uint8_t* p, double v) {
    WriteLE(p, std::bit_cast<std::uint64_t>(v), 8);
}

namespace {
// The Put functions call this before Value(), so the pointer they write through is fetched after
// the size has been set.
void SetFixed(TExpToken& node, std::uint8_t type, std::uint32_t size) {
    node.DataType = type;
    node.SetDataSize(size);
}
}  // namespace

void PutBoolean(TExpToken& node, bool value) {
    SetFixed(node, ft::kBoolean, 2);
    WriteUInt16(node.Value(), value ? 1 : 0);
}
void PutInteger(TExpToken& node, std::int32_t value) {
    SetFixed(node, ft::kInteger, 4);
    WriteInt32(node.Value(), value);
}
void PutFloat(TExpToken& node, double value) {
    SetFixed(node, ft::kFloat, 8);
    WriteDouble(node.Value(), value);
}
void PutDate(TExpToken& node, std::int32_t dayNumber) {
    SetFixed(node, ft::kDate, 4);
    WriteInt32(node.Value(), dayNumber);
}
void PutTime(TExpToken& node, std::int32_t milliseconds) {
    SetFixed(node, ft::kTime, 4);
    WriteInt32(node.Value(), milliseconds);
}
void PutTimestamp(TExpToken& node, double timestamp) {
    SetFixed(node, ft::kTimestamp, 8);
    WriteDouble(node.Value(), timestamp);
}

// Packs a currency value: 15000 (1.5) at scale 1 has divisor 1000, so digits is (15000 + 500) /
// 1000 = 15 and the result 15 * 10 + 1 = 151. The scale is clamped to 0..4, and `packed` is left
// untouched on failure.
bool TryPackCurrency(std::int64_t currency, int scale, std::int64_t& packed) {
    if (scale < 0) scale = 0;
    if (scale > kCurrencyDecimals) scale = kCurrencyDecimals;
    const bool negative = currency < 0;
    // Negating as unsigned gives INT64_MIN its magnitude of 2^63, where a signed negation would
    // overflow.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(currency) : static_cast<std::uint64_t>(currency);
    const std::uint64_t divisor = static_cast<std::uint64_t>(Power10(kCurrencyDecimals - scale));
    const std::uint64_t digits = (magnitude + divisor / 2) / divisor;
    constexpr std::uint64_t kMost = static_cast<std::uint64_t>(INT64_MAX);
    // Tests the limit before multiplying, so digits * 10 + scale cannot exceed INT64_MAX. At
    // scales 0 to 2 the divisor is at least 100 and every currency value fits; at scale 4 nothing
    // is divided off, so magnitudes above about a tenth of the int64 range fail.
    if (digits > (kMost - static_cast<std::uint64_t>(scale)) / 10) return false;
    const std::uint64_t value = digits * 10 + static_cast<std::uint64_t>(scale);
    packed = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
    return true;
}

std::int64_t PackCurrency(std::int64_t currency, int scale) {
    std::int64_t packed = 0;
    if (!TryPackCurrency(currency, scale, packed))
        RaiseConversionError(std::to_string(currency / kCurrencyScale), ft::kBcd);
    return packed;
}

bool TryDoubleToCurrency(double value, std::int64_t& currency) {
    const double scaled = value * kCurrencyScale;
    // The range is tested before rounding because RoundToInt64 saturates silently, and the caller
    // could not tell that result from a real value. Infinities are caught here too.
    if (std::isnan(scaled) || scaled >= 9.2e18 || scaled <= -9.2e18) return false;
    currency = RoundToInt64(scaled);
    return true;
}

void RaiseConversionError(const std::string& value, std::uint8_t type) {
    const char* name = "numeric";
    switch (type) {
    case ft::kSmallInt:
        name = "smallint";
        break;
    case ft::kInteger:
        name = "integer";
        break;
    case ft::kWord:
        name = "word";
        break;
    case ft::kBcd:
        name = "BCD";
        break;
    case ft::kFloat:
        name = "floating-point";
        break;
    case ft::kDate:
    case ft::kTime:
    case ft::kTimestamp:
        name = "date and time";
        break;
    default:
        break;
    }
    throw platform::EConvertError("'" + value + "' is not a valid " + name + " value");
}

bool FitsIntegerType(std::uint8_t type, std::int64_t value) {
    switch (type) {
    case ft::kSmallInt:
        return value >= INT16_MIN && value <= INT16_MAX;
    case ft::kWord:
        return value >= 0 && value <= UINT16_MAX;
    // Every type other than smallint and word gets the 32-bit range, so the answer is meaningful
    // only for the integer types.
    default:
        return value >= INT32_MIN && value <= INT32_MAX;
    }
}

// Reverses the packing: 151 splits into scale 1 and digits 15, and 15 * 1000 gives 15000. The sign
// is set aside first so that the last decimal digit can be read as the scale.
std::int64_t UnpackToCurrency(std::int64_t packed) {
    const bool negative = packed < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(packed) : static_cast<std::uint64_t>(packed);
    const int scale = static_cast<int>(magnitude % 10);
    std::uint64_t digits = magnitude / 10;
    // The scale digit can be as high as 9. Beyond four decimals the excess is cut off, not
    // rounded: digits 1234567 at scale 6 become 12345, or 1.2345.
    if (scale <= kCurrencyDecimals)
        digits *= static_cast<std::uint64_t>(Power10(kCurrencyDecimals - scale));
    else
        digits /= static_cast<std::uint64_t>(Power10(scale - kCurrencyDecimals));
    const auto value = static_cast<std::int64_t>(digits);
    return negative ? -value : value;
}

bool IsIntegerType(std::uint8_t type) {
    return type == ft::kSmallInt || type == ft::kInteger || type == ft::kWord;
}
bool IsNumericType(std::uint8_t type) {
    return IsIntegerType(type) || type == ft::kFloat || type == ft::kBcd;
}
bool IsDateTimeType(std::uint8_t type) {
    return type == ft::kDate || type == ft::kTime || type == ft::kTimestamp;
}
bool IsStringOrMemo(std::uint8_t type, std::uint8_t subType) {
    return type == ft::kString || (type == ft::kBlob && subType == fst::kMemo);
}

std::int64_t ValueAsInt64(std::uint8_t type, const std::uint8_t* p) {
    switch (type) {
    case ft::kSmallInt:
        return ReadInt16(p);
    case ft::kWord:
    case ft::kBoolean:
        return ReadUInt16(p);
    case ft::kInteger:
    case ft::kDate:
    case ft::kTime:
        return ReadInt32(p);
    case ft::kFloat:
    case ft::kTimestamp:
        return TruncateToInt64(ReadDouble(p));
    case ft::kBcd:
        return UnpackToCurrency(ReadInt64(p)) / kCurrencyScale;
    default:
        return 0;
    }
}

// BCD passes through currency here too, so decimals after the fourth do not reach the double.
double ValueAsDouble(std::uint8_t type, const std::uint8_t* p) {
    switch (type) {
    case ft::kFloat:
    case ft::kTimestamp:
        return ReadDouble(p);
    case ft::kBcd:
        return static_cast<double>(UnpackToCurrency(ReadInt64(p))) / kCurrencyScale;
    default:
        return static_cast<double>(ValueAsInt64(type, p));
    }
}

std::int64_t ValueAsCurrency(std::uint8_t type, const std::uint8_t* p) {
    switch (type) {
    case ft::kBcd:
        return UnpackToCurrency(ReadInt64(p));
    case ft::kFloat:
    case ft::kTimestamp:
        // Rounds to the nearest ten-thousandth, whereas ValueAsInt64 truncates the same double.
        return RoundToInt64(ReadDouble(p) * kCurrencyScale);
    default: {
        // Wrapping multiply: integers are far below the currency range.
        const auto v = static_cast<std::uint64_t>(ValueAsInt64(type, p));
        return static_cast<std::int64_t>(v * static_cast<std::uint64_t>(kCurrencyScale));
    }
    }
}

void StoreInt64(std::uint8_t type, std::uint8_t scale, std::uint8_t* p, std::int64_t value) {
    switch (type) {
    case ft::kSmallInt:
        // Values outside the width wrap without an error: 40000 is stored as -25536.
        // FitsIntegerType tells beforehand whether a value fits.
        WriteInt16(p, static_cast<std::int16_t>(value));
        break;
    case ft::kWord:
        WriteUInt16(p, static_cast<std::uint16_t>(value));
        break;
    case ft::kBoolean:
        WriteUInt16(p, value != 0 ? 1 : 0);
        break;
    case ft::kInteger:
    case ft::kDate:
    case ft::kTime:
        WriteInt32(p, static_cast<std::int32_t>(value));
        break;
    case ft::kFloat:
    case ft::kTimestamp:
        WriteDouble(p, static_cast<double>(value));
        break;
    case ft::kBcd:
        // A whole number becomes currency first and is then packed: 3 at scale 2 goes from 30000
        // to 3002. The multiplication is unsigned, so an overflow wraps instead of being
        // undefined.
        StoreCurrency(type, scale, p,
                      static_cast<std::int64_t>(static_cast<std::uint64_t>(value) *
                                                static_cast<std::uint64_t>(kCurrencyScale)));
        break;
    default:
        break;
    }
}

void StoreDouble(std::uint8_t type, std::uint8_t scale, std::uint8_t* p, double value) {
    switch (type) {
    case ft::kFloat:
    case ft::kTimestamp:
        WriteDouble(p, value);
        break;
    case ft::kBcd:
        StoreCurrency(type, scale, p, RoundToInt64(value * kCurrencyScale));
        break;
    default:
        // The integer types lose the fraction here, while BCD above is rounded.
        StoreInt64(type, scale, p, TruncateToInt64(value));
        break;
    }
}

// StoreInt64 calls this for BCD, and this calls StoreInt64 for the remaining types. The two cannot
// loop, because BCD and the double types are finished here.
void StoreCurrency(std::uint8_t type, std::uint8_t scale, std::uint8_t* p, std::int64_t currency) {
    if (type == ft::kBcd) {
        WriteInt64(p, PackCurrency(currency, scale));
    } else if (type == ft::kFloat || type == ft::kTimestamp) {
        WriteDouble(p, static_cast<double>(currency) / kCurrencyScale);
    } else {
        StoreInt64(type, scale, p, currency / kCurrencyScale);
    }
}

std::uint32_t FixedTypeSize(std::uint8_t type) {
    switch (type) {
    case ft::kBoolean:
    case ft::kSmallInt:
    case ft::kWord:
        return 2;
    case ft::kDate:
    case ft::kInteger:
    case ft::kTime:
        return 4;
    case ft::kFloat:
    case ft::kBcd:
    case ft::kTimestamp:
        return 8;
    // Zero tells the caller that the type has no size of its own; SetBinaryResult then uses the
    // operands' sizes.
    default:
        return 0;
    }
}

}  // namespace veldor::engine
