// Column values into fixed-size C types: integers of every width, BIT,
// FLOAT, DOUBLE, NUMERIC, and the date, time and timestamp structures.
// Every number goes through its exact decimal form, so range checks and
// fractional truncation are decided on the value itself, not on a rounded
// binary copy of it.
#include "driver/value_conversion_internal.h"

#include <cfloat>
#include <charconv>
#include <chrono>
#include <cstring>
#include <limits>

namespace veldor::odbc {

namespace {

using Kind = TColumnValue::Kind;

// A number as the exact decimal it is.
struct TExactNumber {
    // False for zero even when the text has a minus sign, so "-0.0" still fits unsigned types and
    // BIT.
    bool negative = false;
    // Empty when the integer part is zero.
    std::string integerDigits;   // without leading zeros
    std::string fractionDigits;  // as written: the scale of a NUMERIC
};

std::string_view TakeDigits(std::string_view& text) {
    std::size_t count = 0;
    while (count < text.size() && text[count] >= '0' && text[count] <= '9') ++count;
    const std::string_view digits = text.substr(0, count);
    text.remove_prefix(count);
    return digits;
}

// Moves the decimal point by `exponent` places.
void ApplyExponent(std::string& integer, std::string& fraction, long exponent) {
    // Each step moves one digit from the fraction to the integer part, or adds a zero once the
    // fraction is used up: 1.5 with exponent 3 goes through 15 and 150 to 1500.
    for (; exponent > 0; --exponent) {
        integer += fraction.empty() ? '0' : fraction.front();
        if (!fraction.empty()) fraction.erase(0, 1);
    }
    // The other way, 12.5 with exponent -3 becomes 1.25, .125 and .0125.
    for (; exponent < 0; ++exponent) {
        fraction.insert(fraction.begin(), integer.empty() ? '0' : integer.back());
        if (!integer.empty()) integer.pop_back();
    }
}

// [blanks][+|-]digits[.digits][e[+|-]digits][blanks]
bool ParseExact(std::string_view text, TExactNumber& number) {
    text = TrimBlanks(text);
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        number.negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::string integer(TakeDigits(text));
    std::string fraction;
    if (!text.empty() && text.front() == '.') {
        text.remove_prefix(1);
        fraction = TakeDigits(text);
    }
    if (integer.empty() && fraction.empty()) return false;
    if (!text.empty() && (text.front() == 'e' || text.front() == 'E')) {
        text.remove_prefix(1);
        long exponent = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), exponent);
        // The limit bounds the digit-by-digit shifting in ApplyExponent and the strings it can
        // build.
        if (error != std::errc() || exponent > 400 || exponent < -400) return false;
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        ApplyExponent(integer, fraction, exponent);
    }
    if (!text.empty()) return false;
    // Leading zeros go only after the exponent is applied, since shifting can create them:
    // "0.05e2" gives "005" and then "5".
    integer.erase(0, integer.find_first_not_of('0') == std::string::npos
                         ? integer.size()
                         : integer.find_first_not_of('0'));
    if (integer.empty() && fraction.find_first_not_of('0') == std::string::npos)
        number.negative = false;
    number.integerDigits = std::move(integer);
    number.fractionDigits = std::move(fraction);
    return true;
}

// The exact number of a numeric value; 07006 or 22018 posted when none.
bool ExactNumberOf(OdbcObject& handle, const TColumnValue& value, TExactNumber& number,
                   SQLRETURN& rc) {
    // Integers, floats and booleans take the path through their canonical text, so a double counts
    // as the shortest decimal that stands for it: 0.1 has exactly one fraction digit.
    std::string text;
    switch (value.kind) {
    case Kind::Integer:
    case Kind::Float:
    case Kind::Boolean:
        text = CanonicalText(value);
        break;
    case Kind::Decimal:
    case Kind::Text:
        text = value.text;
        break;
    default:
        rc = Refuse(handle, DiagCode::RestrictedDataType);
        return false;
    }
    if (ParseExact(text, number)) return true;
    rc = Refuse(handle, DiagCode::InvalidCharacterValue);
    return false;
}

// The integer part as an unsigned magnitude; false when above 2^64 - 1.
bool Magnitude(const TExactNumber& number, std::uint64_t& magnitude) {
    magnitude = 0;
    for (const char digit : number.integerDigits) {
        const auto next = static_cast<std::uint64_t>(digit - '0');
        // Tests for overflow before multiplying, as unsigned arithmetic would wrap silently. With
        // 1844674407370955161 collected, a next digit 5 just reaches the maximum and a 6 is
        // refused.
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - next) / 10) return false;
        magnitude = magnitude * 10 + next;
    }
    return true;
}

template <class Integer>
SQLRETURN WriteInteger(OdbcObject& handle, const TExactNumber& number, const TTarget& target) {
    std::uint64_t magnitude = 0;
    using Limits = std::numeric_limits<Integer>;
    // For SQLSMALLINT this is 32767 and the lowest magnitude is 32768. Adding one cannot overflow
    // even for SQLBIGINT, because the sum is taken in 64 unsigned bits.
    const auto largest = static_cast<std::uint64_t>(Limits::max());
    // The most negative value's magnitude, 0 for unsigned types.
    const std::uint64_t lowest = Limits::is_signed ? largest + 1 : 0;
    const bool fits = Magnitude(number, magnitude) &&
                      (number.negative ? magnitude <= lowest : magnitude <= largest);
    if (!fits) return Refuse(handle, DiagCode::NumericOutOfRange);
    Integer result = 0;
    // Negating in unsigned arithmetic avoids the overflow that the most negative value would cause
    // in its own type: 0 - 32768 narrows to -32768.
    if (number.negative) result = static_cast<Integer>(0 - magnitude);
    else result = static_cast<Integer>(magnitude);
    if (target.buffer != nullptr) std::memcpy(target.buffer, &result, sizeof result);
    StoreLength(target.indicator, sizeof result);
    // The fraction is dropped toward zero, and only non-zero digits count as a loss: 7.00 is a
    // plain success, while 7.25 and -0.5 come with a warning.
    if (number.fractionDigits.find_first_not_of('0') == std::string::npos) return SQL_SUCCESS;
    handle.Post(DiagCode::FractionalTruncation);
    return SQL_SUCCESS_WITH_INFO;
}

// Integer digits have no leading zeros, so more than one digit means at least 10. A 1.7 passes and
// reaches WriteInteger, which stores 1 and reports the lost fraction.
SQLRETURN WriteBit(OdbcObject& handle, const TExactNumber& number, const TTarget& target) {
    // Only values in [0, 2) become a bit: 0 or 1 with the fraction dropped.
    if (number.negative || number.integerDigits.size() > 1 ||
        (!number.integerDigits.empty() && number.integerDigits[0] > '1'))
        return Refuse(handle, DiagCode::NumericOutOfRange);
    return WriteInteger<unsigned char>(handle, number, target);
}

template <class Real>
SQLRETURN WriteReal(OdbcObject& handle, const TColumnValue& value, const TTarget& target) {
    double result = value.real;
    if (value.kind != Kind::Float) {
        TExactNumber number;
        SQLRETURN rc = SQL_SUCCESS;
        // The exact number serves only as a check here, so that bad text and unfit kinds are
        // refused as they are for integers; the double is read from the text itself.
        if (!ExactNumberOf(handle, value, number, rc)) return rc;
        const std::string text = CanonicalText(value);
        const std::string_view exact = value.kind == Kind::Text ? TrimBlanks(value.text) : text;
        // from_chars accepts no leading plus sign, though ParseExact does.
        const char* first = exact.data() + (!exact.empty() && exact.front() == '+' ? 1 : 0);
        std::from_chars(first, exact.data() + exact.size(), result);
    }
    if constexpr (sizeof(Real) == sizeof(float)) {
        // Tested before the narrowing, because casting a double beyond the range of float has no
        // defined result.
        if (result > FLT_MAX || result < -FLT_MAX) return Refuse(handle, DiagCode::NumericOutOfRange);
    }
    const auto real = static_cast<Real>(result);
    if (target.buffer != nullptr) std::memcpy(target.buffer, &real, sizeof real);
    StoreLength(target.indicator, sizeof real);
    return SQL_SUCCESS;
}

// The most decimal digits that always fit the 16 bytes of SQL_NUMERIC_STRUCT: 10^38 is below
// 2^128, 10^39 is not.
constexpr std::size_t kMaxNumericDigits = 38;

SQLRETURN WriteNumeric(OdbcObject& handle, const TExactNumber& number, const TTarget& target) {
    // 12.50 becomes the digits 1250 with precision 4 and scale 2. Zero leaves no digits at all,
    // and its precision is raised to 1.
    std::string digits = number.integerDigits + number.fractionDigits;
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    if (digits.size() > kMaxNumericDigits || number.fractionDigits.size() > kMaxNumericDigits)
        return Refuse(handle, DiagCode::NumericOutOfRange);
    SQL_NUMERIC_STRUCT numeric{};
    numeric.precision = static_cast<SQLCHAR>(std::max<std::size_t>(digits.size(), 1));
    numeric.scale = static_cast<SQLSCHAR>(number.fractionDigits.size());
    numeric.sign = number.negative ? 0 : 1;
    // The unscaled value, little-endian over 16 bytes.
    for (const char digit : digits) {
        // Multiplies the 16-byte number by ten and adds the digit, carrying from the low byte up.
        // 1250 ends as E2 04 followed by zeros; the digit limit above ensures that no carry is
        // lost at the top.
        unsigned carry = static_cast<unsigned>(digit - '0');
        for (SQLCHAR& byte : numeric.val) {
            const unsigned next = byte * 10u + carry;
            byte = static_cast<SQLCHAR>(next & 0xFF);
            carry = next >> 8;
        }
    }
    if (target.buffer != nullptr) std::memcpy(target.buffer, &numeric, sizeof numeric);
    StoreLength(target.indicator, sizeof numeric);
    return SQL_SUCCESS;
}

SQLRETURN ConvertNumber(OdbcObject& handle, const TColumnValue& value, const TTarget& target) {
    if (target.cType == SQL_C_FLOAT) return WriteReal<float>(handle, value, target);
    if (target.cType == SQL_C_DOUBLE) return WriteReal<double>(handle, value, target);
    TExactNumber number;
    SQLRETURN rc = SQL_SUCCESS;
    if (!ExactNumberOf(handle, value, number, rc)) return rc;
    switch (target.cType) {
    case SQL_C_LONG:
    case SQL_C_SLONG:
        return WriteInteger<SQLINTEGER>(handle, number, target);
    case SQL_C_ULONG:
        return WriteInteger<SQLUINTEGER>(handle, number, target);
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
        return WriteInteger<SQLSMALLINT>(handle, number, target);
    case SQL_C_USHORT:
        return WriteInteger<SQLUSMALLINT>(handle, number, target);
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
        return WriteInteger<SQLSCHAR>(handle, number, target);
    case SQL_C_UTINYINT:
        return WriteInteger<SQLCHAR>(handle, number, target);
    case SQL_C_SBIGINT:
        return WriteInteger<SQLBIGINT>(handle, number, target);
    case SQL_C_UBIGINT:
        return WriteInteger<SQLUBIGINT>(handle, number, target);
    case SQL_C_BIT:
        return WriteBit(handle, number, target);
    // Only SQL_C_NUMERIC gets here, provided IsNumberTarget and this switch name the same codes; a
    // code added there alone would be written as a numeric structure.
    default:
        return WriteNumeric(handle, number, target);
    }
}

bool IsNumberTarget(SQLSMALLINT cType) {
    switch (cType) {
    case SQL_C_LONG: case SQL_C_SLONG: case SQL_C_ULONG:
    case SQL_C_SHORT: case SQL_C_SSHORT: case SQL_C_USHORT:
    case SQL_C_TINYINT: case SQL_C_STINYINT: case SQL_C_UTINYINT:
    case SQL_C_SBIGINT: case SQL_C_UBIGINT: case SQL_C_BIT:
    case SQL_C_FLOAT: case SQL_C_DOUBLE: case SQL_C_NUMERIC:
        return true;
    default:
        return false;
    }
}

}  // namespace

// Only the space character is trimmed, not tabs or line ends; a text of blanks becomes empty. The
// view stays tied to the caller's text.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

SQLRETURN ConvertFixedValue(OdbcObject& handle, const TColumnValue& value, const TTarget& target,
                            TPieceState& piece) {
    SQLRETURN rc = SQL_SUCCESS;
    if (IsNumberTarget(target.cType)) {
        const bool moment =
            value.kind == Kind::Date || value.kind == Kind::Time || value.kind == Kind::Timestamp;
        rc = moment || value.kind == Kind::Bytes ? Refuse(handle, DiagCode::RestrictedDataType)
                                                 : ConvertNumber(handle, value, target);
    } else {
        // Any other C type lands here, unknown ones included; ConvertMoment refuses those.
        rc = ConvertMoment(handle, value, target);
    }
    // A truncation warning counts as delivered. After an error the value stays open, so the client
    // can ask again with another type.
    if (SQL_SUCCEEDED(rc)) piece.finished = true;
    return rc;
}

}  // namespace veldor::odbc
