/*
 * Turns the text form of a field value into the bytes a table stores. ParseFieldText picks a
 * parser by field type, and the parsers accept a text only when all of it fits the expected form,
 * so nothing is trimmed or rounded to fit a decimal field. Failure comes back as false, and
 * ParseFieldText adds a message with the field's name and the text.
 */
#include "tools/veldor/field_parse.h"

#include "engine/storage/field_types.h"
#include "engine/storage/field_values.h"
#include "engine/storage/little_endian.h"
#include "engine/text/code_page_text.h"
#include "engine/text/date_time_text.h"
#include "tools/veldor/blob_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace veldor::tools {

using namespace veldor::engine;

namespace {

constexpr std::int64_t kMillisecondsPerDayValue = 86'400'000;
// With 18 digits the largest encoding, (10^18 - 1) x 10 plus the decimals, still fits an unsigned
// 64-bit number, so BcdValue can compute it first and compare it with the signed limit afterwards.
constexpr int kMaxBcdDigits = 18;

// The type T sets the range: "70000" fails for a 16-bit number and "-1" for an unsigned one.
// Leading spaces, a plus sign and trailing characters fail as well.
template <typename T>
bool Whole(const std::string& text, T& value) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

bool Real(const std::string& text, double& value) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // from_chars also reads "inf" and "nan", which the last test turns away.
    return result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

// Replaces the whole value with the number's bytes in the machine's own order.
template <typename T>
void Put(std::vector<std::uint8_t>& value, T number) {
    value.resize(sizeof number);
    std::memcpy(value.data(), &number, sizeof number);
}

bool DateValue(const std::string& text, std::int32_t& day) {
    TDateParts parts;
    char tail = 0;
    // The extra %c matches when something follows the day, which makes the count 4 instead of 3.
    // The length test below refuses short forms such as "2024-1-5", which sscanf would take.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &parts.year, &parts.month, &parts.day, &tail) != 3)
        return false;
    return text.size() == 10 && EncodeDate(parts, day);
}

bool TimeValue(const std::string& text, std::int32_t& milliseconds) {
    TTimeParts parts;
    char tail = 0;
    if (text.size() != 12 || std::sscanf(text.c_str(), "%2d:%2d:%2d.%3d%c", &parts.hour, &parts.minute,
                                         &parts.second, &parts.millisecond, &tail) != 4)
        return false;
    return EncodeTime(parts, milliseconds);
}

// sign x (|v| x 10^(d+1) + d), from decimal digits only.
bool BcdValue(const std::string& text, std::uint8_t decimals, std::int64_t& stored) {
    std::string_view rest(text);
    const bool negative = !rest.empty() && rest.front() == '-';
    if (negative) rest.remove_prefix(1);
    const std::size_t point = rest.find('.');
    std::string digits(rest.substr(0, point));
    std::string fraction(point == std::string_view::npos ? "" : rest.substr(point + 1));
    // A digit is required before the point, so ".5" fails while "5." passes. Extra decimals are
    // refused rather than rounded, which also keeps the padding length below from going negative.
    if (digits.empty() || fraction.size() > decimals) return false;
    fraction.append(decimals - fraction.size(), '0');
    digits += fraction;
    if (digits.size() > kMaxBcdDigits) return false;
    std::uint64_t magnitude = 0;
    if (!Whole(digits, magnitude)) return false;
    // For "-12.5" with 2 decimals the digits are 1250, the encoded value is 12502 and -12502 is
    // stored.
    const std::uint64_t encoded = magnitude * 10 + decimals;
    if (encoded > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    stored = negative ? -static_cast<std::int64_t>(encoded) : static_cast<std::int64_t>(encoded);
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Needs exactly two digits per byte, in either case: a size of 4 takes 8 digits, and shorter text
// is not padded.
bool HexBytes(const std::string& text, std::size_t size, std::vector<std::uint8_t>& value) {
    if (text.size() != 2 * size) return false;
    value.assign(size, 0);
    for (std::size_t i = 0; i < size; ++i) {
        const int high = HexDigit(text[2 * i]);
        const int low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        value[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return true;
}

int Base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Each group of four characters gives 24 bits, or three bytes less one for each padding sign.
// "TQ==" gives the single byte 77. Empty text is valid and gives no bytes; line breaks are
// refused.
bool FromBase64(const std::string& text, std::vector<std::uint8_t>& bytes) {
    if (text.size() % 4 != 0) return false;
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t group = 0;
        int padding = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            // Padding counts in the last two places of the final group. Elsewhere "=" has no digit
            // value and fails, as does a digit after padding.
            if (c == '=' && i + 4 == text.size() && j >= 2) {
                ++padding;
                group <<= 6;
                continue;
            }
            const int digit = Base64Digit(c);
            if (digit < 0 || padding > 0) return false;
            group = group << 6 | static_cast<std::uint32_t>(digit);
        }
        bytes.push_back(static_cast<std::uint8_t>(group >> 16));
        if (padding < 2) bytes.push_back(static_cast<std::uint8_t>(group >> 8));
        if (padding < 1) bytes.push_back(static_cast<std::uint8_t>(group));
    }
    return true;
}

// The comma expressions call Put after a successful parse, so a refused number leaves the value as
// it was. Types without a case are refused.
bool NumberValue(const TFieldDefinition& field, const std::string& text, std::vector<std::uint8_t>& value) {
    switch (field.GetType()) {
    case fldSmallInt: { std::int16_t n = 0; return Whole(text, n) && (Put(value, n), true); }
    case fldInteger: { std::int32_t n = 0; return Whole(text, n) && (Put(value, n), true); }
    case fldWord: { std::uint16_t n = 0; return Whole(text, n) && (Put(value, n), true); }
    case fldUnsignedInteger: { std::uint32_t n = 0; return Whole(text, n) && (Put(value, n), true); }
    case fldFloat: { double n = 0; return Real(text, n) && (Put(value, n), true); }
    case fldExtended: {
        double n = 0;
        if (!Real(text, n)) return false;
        value.assign(10, 0);
        PutExtended(value.data(), n);
        return true;
    }
    case fldBCD: { std::int64_t n = 0; return BcdValue(text, field.GetDecimals(), n) && (Put(value, n), true); }
    default: return false;
    }
}

bool TimeStampValue(const std::string& text, std::vector<std::uint8_t>& value) {
    std::int32_t day = 0;
    std::int32_t milliseconds = 0;
    // 23 characters are a date of 10, one space and a time of 12, as in "2024-01-05 09:05:07.250".
    if (text.size() != 23 || text[10] != ' ' || !DateValue(text.substr(0, 10), day) ||
        !TimeValue(text.substr(11), milliseconds))
        return false;
    // The stored value is a double counting milliseconds over days and time together. The day is
    // widened first because the product passes the 32-bit limit from day 25 on: 25 x 86,400,000 is
    // 2,160,000,000.
    Put(value, static_cast<double>(static_cast<std::int64_t>(day) * kMillisecondsPerDayValue + milliseconds));
    return true;
}

}  // namespace

bool Utf8ToAnsi(const std::string& utf8, std::string& ansi, std::uint16_t codePage) {
    ansi.clear();
    return Utf8ToCodePage(utf8, codePage, ansi).fault == TTextFault::None;
}

// The value may already be overwritten when this returns false, so callers must not use it then.
// The error text is set on failure and otherwise left alone. Null has no form here: empty text is
// an empty string for fldString and invalid for numbers and dates.
bool ParseFieldText(const TFieldDefinition& field, const std::string& text,
                    std::vector<std::uint8_t>& value, std::string& error,
                    std::uint16_t codePage) {
    const std::string name = field.GetName();
    bool ok = false;
    std::string ansi;
    switch (field.GetType()) {
    case fldString:
        // The limit applies to the converted bytes, not to the UTF-8 input, where one accented
        // letter can take two bytes. The zero byte added below is not counted against the field's
        // size.
        ok = Utf8ToAnsi(text, ansi, codePage) && ansi.size() <= field.GetSize();
        value.assign(ansi.begin(), ansi.end());
        value.push_back(0);
        break;
    case fldBlob:
        if (IsTextBlob(field)) {
            ok = Utf8ToAnsi(text, ansi, codePage);
            // Unlike a string field, a text BLOB gets no zero byte at its end.
            value.assign(ansi.begin(), ansi.end());
        } else {
            ok = FromBase64(text, value);
        }
        break;
    case fldDate: { std::int32_t day = 0; ok = DateValue(text, day); Put(value, day); break; }
    case fldTime: { std::int32_t ms = 0; ok = TimeValue(text, ms); Put(value, ms); break; }
    case fldTimeStamp: ok = TimeStampValue(text, value); break;
    case fldBoolean: {
        // Accepts just these two lower-case words; the value is stored as a 16-bit 1 or 0.
        ok = text == "true" || text == "false";
        Put(value, static_cast<std::uint16_t>(text == "true" ? 1 : 0));
        break;
    }
    case fldBytes:
    case fldVarBytes: ok = HexBytes(text, field.GetStorageSize(), value); break;
    default: ok = NumberValue(field, text, value); break;
    }
    if (!ok) error = "invalid value for field '" + name + "': " + text;
    return ok;
}

}  // namespace veldor::tools
