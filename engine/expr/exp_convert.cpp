// Conversion of values between field types.
#include "engine/expr/exp_convert.h"

#include "engine/text/date_time_text.h"
#include "engine/text/text_util.h"
#include "engine/expr/exp_values.h"
#include "engine/text/number_text.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace veldor::engine {

namespace {

constexpr std::size_t kMaxDateTimeText = 255;

std::string ReadText(const std::uint8_t* buffer, std::uint32_t size) {
    const char* text = reinterpret_cast<const char*>(buffer);
    return std::string(text, strnlen(text, size));
}

void WriteText(std::uint8_t* buffer, std::uint32_t targetSize, const std::string& text) {
    if (targetSize == 0) return;
    const std::size_t length = std::min<std::size_t>(text.size(), targetSize - 1);
    std::memcpy(buffer, text.data(), length);
    std::memset(buffer + length, 0, targetSize - length);
}

bool FitsInteger(std::uint8_t type, std::int64_t value) {
    switch (type) {
    case ft::kSmallInt:
        return value >= std::numeric_limits<std::int16_t>::min() &&
               value <= std::numeric_limits<std::int16_t>::max();
    case ft::kWord:
        return value >= 0 && value <= std::numeric_limits<std::uint16_t>::max();
    default:
        return value >= std::numeric_limits<std::int32_t>::min() &&
               value <= std::numeric_limits<std::int32_t>::max();
    }
}

bool ParseDateTime(const std::string& text, std::uint8_t type, std::uint8_t* buffer) {
    const std::string cut = CutText(text, kMaxDateTimeText);
    if (type == ft::kDate || type == ft::kTime) {
        std::int32_t value = 0;
        const bool ok = type == ft::kDate ? TextToDate(cut, value) : TextToTime(cut, value);
        if (ok) WriteInt32(buffer, value);
        return ok;
    }
    double value = 0;
    const bool ok = TextToTimestamp(cut, value);
    if (ok) WriteDouble(buffer, value);
    return ok;
}

bool FromString(std::uint32_t sourceSize, std::uint8_t target, std::uint8_t scale,
                std::uint8_t* buffer) {
    const std::string text = ReadText(buffer, sourceSize);
    if (IsDateTimeType(target)) return ParseDateTime(text, target, buffer);
    if (target == ft::kBoolean) {
        if (!SameText(text, "TRUE") && !SameText(text, "FALSE")) return false;
        WriteUInt16(buffer, SameText(text, "TRUE") ? 1 : 0);
        return true;
    }
    if (IsIntegerType(target)) {
        std::int64_t value = 0;
        if (!TextToInteger(text, value) || !FitsInteger(target, value)) return false;
        StoreInt64(target, scale, buffer, value);
        return true;
    }
    if (target == ft::kFloat) {
        double value = 0;
        if (!TextToFloat(text, value)) return false;
        WriteDouble(buffer, value);
        return true;
    }
    if (target == ft::kBcd) {
        std::int64_t currency = 0;
        if (!TextToCurrency(text, currency)) return false;
        WriteInt64(buffer, PackCurrency(currency, scale));
        return true;
    }
    return false;
}

// Source kinds other than string and bytes, into a string target.
std::string ValueToText(std::uint8_t source, const std::uint8_t* buffer) {
    switch (source) {
    case ft::kDate:
        return DateToText(ReadInt32(buffer));
    case ft::kTime:
        return TimeToText(ReadInt32(buffer));
    case ft::kTimestamp:
        return TimestampToText(ReadDouble(buffer));
    case ft::kBoolean:
        return ReadUInt16(buffer) != 0 ? "True" : "False";
    case ft::kFloat:
        return FloatToText(ReadDouble(buffer));
    case ft::kBcd:
        return CurrencyToText(ValueAsCurrency(ft::kBcd, buffer));
    default:
        return IntegerToText(ValueAsInt64(source, buffer));
    }
}

bool FromNumber(std::uint8_t source, std::uint8_t target, std::uint8_t scale,
                std::uint8_t* buffer) {
    if (target == ft::kBoolean) {
        if (!IsIntegerType(source)) return false;
        WriteUInt16(buffer, ValueAsInt64(source, buffer) != 0 ? 1 : 0);
        return true;
    }
    if (!IsNumericType(target)) return false;
    if (IsIntegerType(source)) {
        StoreInt64(target, scale, buffer, ValueAsInt64(source, buffer));
    } else if (source == ft::kBcd && target != ft::kFloat) {
        StoreCurrency(target, scale, buffer, ValueAsCurrency(source, buffer));
    } else {
        StoreDouble(target, scale, buffer, ValueAsDouble(source, buffer));
    }
    return true;
}

bool FromDateTime(std::uint8_t source, std::uint8_t target, std::uint8_t* buffer) {
    const double ms = static_cast<double>(kMillisecondsPerDay);
    if (source == ft::kDate && target == ft::kTimestamp) {
        WriteDouble(buffer, ReadInt32(buffer) * ms);
        return true;
    }
    if (source == ft::kTime && target == ft::kTimestamp) {
        WriteDouble(buffer, kDateDelta * ms + ReadInt32(buffer));
        return true;
    }
    if (source == ft::kTimestamp && (target == ft::kDate || target == ft::kTime)) {
        const std::int64_t value = TruncateToInt64(ReadDouble(buffer));
        const std::int64_t day = value / kMillisecondsPerDay;
        const std::int64_t time = value % kMillisecondsPerDay;
        WriteInt32(buffer, static_cast<std::int32_t>(target == ft::kDate ? day : time));
        return true;
    }
    return false;
}

bool Convert(std::uint8_t source, std::uint32_t sourceSize, std::uint8_t target,
             std::uint32_t targetSize, std::uint8_t scale, std::uint8_t* buffer) {
    if (source == ft::kBlob || target == ft::kBlob) return false;
    if (source == target) {
        if (target == ft::kString) WriteText(buffer, targetSize, ReadText(buffer, sourceSize));
        return true;
    }
    if (target == ft::kBytes || source == ft::kBytes) {
        // Raw bytes, cut to the target size (a string target stays terminated).
        if (targetSize > sourceSize) std::memset(buffer + sourceSize, 0, targetSize - sourceSize);
        if (target == ft::kString && targetSize > 0) buffer[targetSize - 1] = 0;
        return true;
    }
    if (source == ft::kString) return FromString(sourceSize, target, scale, buffer);
    if (target == ft::kString) {
        WriteText(buffer, targetSize, ValueToText(source, buffer));
        return true;
    }
    if (IsDateTimeType(source)) return FromDateTime(source, target, buffer);
    if (source == ft::kBoolean) {
        if (!IsIntegerType(target)) return false;
        StoreInt64(target, scale, buffer, ReadUInt16(buffer));
        return true;
    }
    if (IsNumericType(source)) return FromNumber(source, target, scale, buffer);
    return false;
}

}  // namespace

bool ConvertExpression(std::uint8_t sourceType, std::uint32_t sourceSize,
                       std::uint8_t /*sourceScale*/, std::uint8_t targetType,
                       std::uint32_t targetSize, std::uint8_t targetScale, std::uint8_t* buffer) {
    if (Convert(sourceType, sourceSize, targetType, targetSize, targetScale, buffer)) return true;
    std::memset(buffer, 0, std::max(targetSize, FixedTypeSize(targetType)));
    return false;
}

bool ConvertStringToDateTime(TExpToken& node, std::uint8_t type) {
    const std::string text = node.AsCString();
    const std::uint32_t size = FixedTypeSize(type);
    node.ResizeValueBuffer(size);
    if (!ParseDateTime(text, type, node.Value())) return false;
    std::memset(node.Value() + size, 0, node.ValueCapacity() - size);
    node.DataType = type;
    node.DataSize = size;
    return true;
}

}  // namespace veldor::engine
