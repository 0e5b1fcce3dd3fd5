// Conversion of values between field types.
#include "engine/expr/exp_convert.h"

#include "engine/text/date_time_text.h"
#include "engine/text/text_util.h"
#include "engine/expr/exp_values.h"
#include "engine/text/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace veldor::engine {

namespace {

constexpr std::size_t kMaxDateTimeText = 255;

// Takes the text up to its first zero byte or `size`, so an unterminated value is not read past
// its end. The copy matters: conversions write their result over the same buffer.
std::string ReadText(const std::uint8_t* buffer, std::uint32_t size) {
    const char* text = reinterpret_cast<const char*>(buffer);
    return std::string(text, strnlen(text, size));
}

// Cuts the text to targetSize - 1 bytes and zeroes the rest, which also terminates it: "HELLO"
// into 4 bytes becomes "HEL" and a zero. The early return for size 0 keeps targetSize - 1 from
// wrapping round.
void WriteText(std::uint8_t* buffer, std::uint32_t targetSize, const std::string& text) {
    if (targetSize == 0) return;
    const std::size_t length = std::min<std::size_t>(text.size(), targetSize - 1);
    std::memcpy(buffer, text.data(), length);
    std::memset(buffer + length, 0, targetSize - length);
}

// Parses under the language settings and writes only on success: 4 bytes for a date or time, 8 for
// a timestamp. `text` must not point into `buffer`, which is why callers pass a copy.
bool ParseDateTime(const std::string& text, std::uint8_t type, std::uint8_t* buffer,
                   const TLanguageSettings& settings) {
    const std::string cut = CutText(text, kMaxDateTimeText);
    if (type == ft::kDate || type == ft::kTime) {
        std::int32_t value = 0;
        const bool ok = type == ft::kDate ? TextToDate(cut, value, settings)
                                          : TextToTime(cut, value, settings);
        if (ok) WriteInt32(buffer, value);
        return ok;
    }
    double value = 0;
    const bool ok = TextToTimestamp(cut, value, settings);
    if (ok) WriteDouble(buffer, value);
    return ok;
}

// ISO dates read the same under every language; a date takes no time.
bool ReadIsoDateTime(const std::string& text, std::uint8_t type, std::uint8_t* buffer) {
    std::int32_t day = 0;
    std::int32_t ms = 0;
    bool hasTime = false;
    // A time target is refused at once, which leaves time texts to ParseDateTime.
    if (type == ft::kTime || !IsoTextToDateTime(CutText(text, kMaxDateTimeText), day, ms, hasTime))
        return false;
    if (type == ft::kDate) {
        if (hasTime) return false;
        WriteInt32(buffer, day);
    } else {
        // Noon on day 1 is 1 * 86,400,000 + 43,200,000 = 129,600,000. The day is widened to double
        // first because the product does not fit 32 bits.
        WriteDouble(buffer, static_cast<double>(day) * kMillisecondsPerDay + ms);
    }
    return true;
}

// Reads the whole text before anything is written, then picks the parser by target type. Text that
// does not parse gives crFailed; a BCD target alone can also give crOutOfRange, when the number
// reads but cannot be packed to the scale. On failure the buffer still holds the source, and
// ConvertValue clears it.
TConvertResult FromString(std::uint32_t sourceSize, std::uint8_t target, std::uint8_t scale,
                          std::uint8_t* buffer, const TLanguageSettings& settings) {
    const std::string text = ReadText(buffer, sourceSize);
    if (IsDateTimeType(target))
        return ParseDateTime(text, target, buffer, settings) ? crDone : crFailed;
    if (target == ft::kBoolean) {
        if (!SameText(text, "TRUE") && !SameText(text, "FALSE")) return crFailed;
        WriteUInt16(buffer, SameText(text, "TRUE") ? 1 : 0);
        return crDone;
    }
    if (IsIntegerType(target)) {
        std::int64_t value = 0;
        // The range is checked before storing, so an integer too large for the target fails
        // instead of being cut to its width.
        if (!TextToInteger(text, value) || !FitsIntegerType(target, value)) return crFailed;
        StoreInt64(target, scale, buffer, value);
        return crDone;
    }
    if (target == ft::kFloat) {
        double value = 0;
        if (!TextToFloat(text, value, settings)) return crFailed;
        WriteDouble(buffer, value);
        return crDone;
    }
    if (target == ft::kBcd) {
        std::int64_t currency = 0;
        std::int64_t packed = 0;
        if (!TextToCurrency(text, currency, settings)) return crFailed;
        if (!TryPackCurrency(currency, scale, packed)) return crOutOfRange;
        WriteInt64(buffer, packed);
        return crDone;
    }
    return crFailed;
}

// Source kinds other than string and bytes, into a string target.
std::string ValueToText(std::uint8_t source, const std::uint8_t* buffer,
                        const TLanguageSettings& settings) {
    // The default branch reads the value as an integer, so a type with its own text form needs a
    // case here.
    switch (source) {
    case ft::kDate:
        return DateToText(ReadInt32(buffer), settings);
    case ft::kTime:
        return TimeToText(ReadInt32(buffer), settings);
    case ft::kTimestamp:
        return TimestampToText(ReadDouble(buffer), settings);
    case ft::kBoolean:
        return ReadUInt16(buffer) != 0 ? "True" : "False";
    case ft::kFloat:
        return FloatToText(ReadDouble(buffer), settings);
    case ft::kBcd:
        return CurrencyToText(ValueAsCurrency(ft::kBcd, buffer), settings);
    default:
        return IntegerToText(ValueAsInt64(source, buffer));
    }
}

// A float source truncated toward zero must fit the integer target.
bool FloatFitsInteger(std::uint8_t target, double value) {
    // NaN is ruled out first, and the limits, which also stop infinities, lie just inside the
    // 64-bit range so that the cast below is defined. 2147483647.9 truncates to 2147483647 and
    // still fits a signed 32-bit target.
    if (std::isnan(value)) return false;
    const double whole = std::trunc(value);
    return whole >= -9.2e18 && whole <= 9.2e18 &&
           FitsIntegerType(target, static_cast<std::int64_t>(whole));
}

// Converts between numeric types, and from integers to boolean. Source and target share the
// buffer, so each value is read in full before the result is stored.
TConvertResult FromNumber(std::uint8_t source, std::uint8_t target, std::uint8_t scale,
                          std::uint8_t* buffer) {
    if (target == ft::kBoolean) {
        if (!IsIntegerType(source)) return crFailed;
        WriteUInt16(buffer, ValueAsInt64(source, buffer) != 0 ? 1 : 0);
        return crDone;
    }
    if (!IsNumericType(target)) return crFailed;
    if (IsIntegerType(target)) {
        // A float is tested on its double value, before ValueAsInt64 is asked to convert it; other
        // sources are tested on their integer value.
        if (source == ft::kFloat && !FloatFitsInteger(target, ReadDouble(buffer)))
            return crOutOfRange;
        if (source != ft::kFloat && !FitsIntegerType(target, ValueAsInt64(source, buffer)))
            return crOutOfRange;
        StoreInt64(target, scale, buffer, ValueAsInt64(source, buffer));
        return crDone;
    }
    if (target == ft::kFloat) {
        WriteDouble(buffer, ValueAsDouble(source, buffer));
        return crDone;
    }
    // BCD target: the currency value, packed to the target scale.
    std::int64_t currency = 0;
    // Each source is first brought to a currency value, so the packing below is the one place
    // where the target scale applies.
    if (source == ft::kFloat) {
        if (!TryDoubleToCurrency(ReadDouble(buffer), currency)) return crOutOfRange;
    } else if (source == ft::kBcd) {
        currency = ValueAsCurrency(source, buffer);
    } else {
        currency = ValueAsInt64(source, buffer) * kCurrencyScale;  // 32 bits at most: fits
    }
    std::int64_t packed = 0;
    if (!TryPackCurrency(currency, scale, packed)) return crOutOfRange;
    WriteInt64(buffer, packed);
    return crDone;
}

// Handles date or time to timestamp, and timestamp to date or time. Other pairs fail, among them
// date to time, since neither holds the other's part.
TConvertResult FromDateTime(std::uint8_t source, std::uint8_t target, std::uint8_t* buffer) {
    const double ms = static_cast<double>(kMillisecondsPerDay);
    if (source == ft::kDate && target == ft::kTimestamp) {
        WriteDouble(buffer, ReadInt32(buffer) * ms);
        return crDone;
    }
    if (source == ft::kTime && target == ft::kTimestamp) {
        // A time has no date of its own, so it is placed on the fixed day kDateDelta.
        WriteDouble(buffer, kDateDelta * ms + ReadInt32(buffer));
        return crDone;
    }
    if (source == ft::kTimestamp && (target == ft::kDate || target == ft::kTime)) {
        const double stamp = ReadDouble(buffer);
        // The stamp must pass this check before it is truncated and split.
        if (!IsTextualTimestamp(stamp)) return crOutOfRange;
        const std::int64_t value = TruncateToInt64(stamp);
        // Quotient and remainder split the stamp: 129,600,000 gives day 1 and 43,200,000 ms, which
        // is noon.
        const std::int64_t day = value / kMillisecondsPerDay;
        const std::int64_t time = value % kMillisecondsPerDay;
        WriteInt32(buffer, static_cast<std::int32_t>(target == ft::kDate ? day : time));
        return crDone;
    }
    return crFailed;
}

// The order of the tests carries meaning. Blobs are refused before the same-type shortcut, bytes
// are handled before strings so that they are copied and not parsed, and the later branches can
// rely on neither side being a blob, bytes or string.
TConvertResult Convert(std::uint8_t source, std::uint32_t sourceSize, std::uint8_t target,
                       std::uint32_t targetSize, std::uint8_t scale, std::uint8_t* buffer,
                       const TLanguageSettings& settings) {
    if (source == ft::kBlob || target == ft::kBlob) return crFailed;
    if (source == target) {
        // A string is rewritten even when the type stays the same, because the target size may be
        // smaller.
        if (target == ft::kString) WriteText(buffer, targetSize, ReadText(buffer, sourceSize));
        return crDone;
    }
    if (target == ft::kBytes || source == ft::kBytes) {
        // Raw bytes, cut to the target size (a string target stays terminated).
        if (targetSize > sourceSize) std::memset(buffer + sourceSize, 0, targetSize - sourceSize);
        if (target == ft::kString && targetSize > 0) buffer[targetSize - 1] = 0;
        return crDone;
    }
    if (source == ft::kString) return FromString(sourceSize, target, scale, buffer, settings);
    if (target == ft::kString) {
        if (source == ft::kTimestamp && !IsTextualTimestamp(ReadDouble(buffer)))
            return crOutOfRange;
        // ValueToText returns a separate string, so the source is fully read before WriteText
        // overwrites it.
        WriteText(buffer, targetSize, ValueToText(source, buffer, settings));
        return crDone;
    }
    if (IsDateTimeType(source)) return FromDateTime(source, target, buffer);
    if (source == ft::kBoolean) {
        if (!IsIntegerType(target)) return crFailed;
        StoreInt64(target, scale, buffer, ReadUInt16(buffer));
        return crDone;
    }
    if (IsNumericType(source)) return FromNumber(source, target, scale, buffer);
    return crFailed;
}

}  // namespace

TConvertResult ConvertValue(std::uint8_t sourceType, std::uint32_t sourceSize,
                            std::uint8_t targetType, std::uint32_t targetSize,
                            std::uint8_t targetScale, std::uint8_t* buffer,
                            const TLanguageSettings& settings) {
    const TConvertResult result =
        Convert(sourceType, sourceSize, targetType, targetSize, targetScale, buffer, settings);
    // A failed conversion leaves source bytes behind, so the target is zeroed here for every
    // failing path. The larger of the two sizes covers a caller whose targetSize is below the
    // fixed width of the type.
    if (result != crDone) std::memset(buffer, 0, std::max(targetSize, FixedTypeSize(targetType)));
    return result;
}

bool ConvertExpression(std::uint8_t sourceType, std::uint32_t sourceSize,
                       std::uint8_t /*sourceScale*/, std::uint8_t targetType,
                       std::uint32_t targetSize, std::uint8_t targetScale, std::uint8_t* buffer) {
    // The lock is held until the conversion ends because the process-wide settings are passed on
    // by reference.
    TLanguageSettingsLock lock;
    return ConvertValue(sourceType, sourceSize, targetType, targetSize, targetScale, buffer,
                        CurrentLanguageSettings()) == crDone;
}

// Tries the ISO form first and the language's own form second, so an ISO text reads the same under
// any settings. DataType and DataSize change only on success.
bool ConvertStringToDateTime(TExpToken& node, std::uint8_t type) {
    // Copied out because the value buffer is resized and overwritten below.
    const std::string text(node.AsStringView());
    const std::uint32_t size = FixedTypeSize(type);
    node.ResizeValueBuffer(size);
    TLanguageSettingsLock lock;
    if (!ReadIsoDateTime(text, type, node.Value()) &&
        !ParseDateTime(text, type, node.Value(), CurrentLanguageSettings()))
        return false;
    // Clears what may remain of the longer string behind the new value.
    std::memset(node.Value() + size, 0, node.ValueCapacity() - size);
    node.DataType = type;
    node.DataSize = size;
    return true;
}

}  // namespace veldor::engine
