// TField: writing values in every form, and BLOB values as streams.
#include "platform/data/convert_error.h"
#include "platform/data/data_set.h"
#include "platform/data/field.h"
#include "platform/data/stream.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace veldor::platform {

namespace {

// Copies exactly sizeof(T) bytes, so the type of the argument decides the native width; callers
// cast to the field's form first.
template <class T>
void Store(std::uint8_t* bytes, T value) {
    std::memcpy(bytes, &value, sizeof value);
}

// Strips outer blanks and one leading plus sign, which from_chars does not accept, then requires
// the rest to be consumed entirely. " +42 " gives 42, while "12x" and a number too large for T
// give false.
template <class T>
bool ParseWhole(const std::string& text, T& value) {
    std::size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return false;
    if (text[start] == '+') ++start;
    const char* last = text.data() + text.find_last_not_of(' ') + 1;
    const auto result = std::from_chars(text.data() + start, last, value);
    return result.ec == std::errc() && result.ptr == last;
}

struct IntegerRange {
    std::int64_t low, high;
};

// The default covers ftInteger and ftAutoInc, both stored as int32.
IntegerRange RangeOf(TFieldType type) {
    switch (type) {
    case ftSmallint: return {std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()};
    case ftWord: return {0, std::numeric_limits<std::uint16_t>::max()};
    case ftLargeint: return {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};
    default: return {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
    }
}

bool IsIntegerType(TFieldType type) {
    return type == ftSmallint || type == ftInteger || type == ftWord || type == ftAutoInc ||
           type == ftLargeint;
}

bool IsFloatType(TFieldType type) {
    return type == ftFloat || type == ftCurrency || type == ftBCD;
}

}  // namespace

// The shared end of the integer paths. The range is tested on the 64-bit value, before the
// narrowing casts could change it: 70000 for an ftWord field raises an error instead of being
// stored as 4464.
void TField::WriteInteger(std::int64_t value) {
    const IntegerRange range = RangeOf(type_);
    if (value < range.low || value > range.high)
        throw EDatabaseError(std::to_string(value) + " is not a valid value for field '" + name_ +
                             "'. The allowed range is " + std::to_string(range.low) + " to " +
                             std::to_string(range.high));
    Native native{};
    switch (type_) {
    case ftSmallint: Store(native.data(), static_cast<std::int16_t>(value)); break;
    case ftWord: Store(native.data(), static_cast<std::uint16_t>(value)); break;
    case ftLargeint: Store(native.data(), value); break;
    default: Store(native.data(), static_cast<std::int32_t>(value)); break;
    }
    SetData(native.data());
}

// Text longer than the field is cut without an error: with Size 5, "Belgium" is stored as "Belgi".
// Empty text makes the field null.
void TField::WriteText(const std::string& text) {
    Native native{};
    const std::size_t length = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size_));
    // The second limit keeps the last byte of the zeroed buffer untouched, so a terminating zero
    // remains whatever size_ says.
    std::memcpy(native.data(), text.data(), std::min(length, native.size() - 1));
    SetData(text.empty() ? nullptr : native.data());
}

// Picks the writer by field type. Date, time, bytes and BLOB fields match no branch and end in
// RaiseAccess.
void TField::SetAsLargeInt(std::int64_t value) {
    if (IsIntegerType(type_)) return WriteInteger(value);
    if (IsFloatType(type_)) return SetAsFloat(static_cast<double>(value));
    if (type_ == ftBoolean) return SetAsBoolean(value != 0);
    if (IsStringFieldType(type_)) return WriteText(std::to_string(value));
    RaiseAccess("Integer");
}

void TField::SetAsFloat(double value) {
    if (IsIntegerType(type_)) {
        // llround has no defined result for NaN or infinity, so these are refused first. Halves
        // round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
        if (!std::isfinite(value)) throw EConvertError("Invalid floating point value");
        return WriteInteger(std::llround(value));
    }
    if (IsFloatType(type_)) {
        Native native{};
        Store(native.data(), value);
        return SetData(native.data());
    }
    if (type_ == ftDate || type_ == ftTime || type_ == ftDateTime) return SetAsDateTime(value);
    if (IsStringFieldType(type_)) {
        char text[64];
        // Without a format argument to_chars writes the shortest text that reads back as the same
        // double, so 0.1 gives "0.1".
        const auto result = std::to_chars(text, text + sizeof text, value);
        return WriteText(std::string(text, result.ptr));
    }
    RaiseAccess("Float");
}

void TField::SetAsBoolean(bool value) {
    if (type_ == ftBoolean) {
        Native native{};
        Store(native.data(), static_cast<std::uint16_t>(value ? 1 : 0));
        return SetData(native.data());
    }
    if (IsIntegerType(type_)) return WriteInteger(value ? 1 : 0);
    if (IsStringFieldType(type_)) return WriteText(value ? "True" : "False");
    RaiseAccess("Boolean");
}

// Converts days since 30 December 1899 to the native form of the field. For 1.75, ftDate stores
// 693595, ftTime 64800000 and ftDateTime 59926672800000.
void TField::SetAsDateTime(double value) {
    Native native{};
    const double ms = std::round((value + kDateDelta) * kMillisecondsPerDay);
    switch (type_) {
    case ftDate: Store(native.data(), static_cast<std::int32_t>(std::floor(value)) + kDateDelta); break;
    case ftTime: {
        // Taking the floor keeps the fraction positive for earlier dates: -0.25 is 18:00 on the
        // day before the zero date, not a negative time.
        const double fraction = value - std::floor(value);
        Store(native.data(), static_cast<std::int32_t>(std::round(fraction * kMillisecondsPerDay)));
        break;
    }
    case ftDateTime: Store(native.data(), ms); break;
    default: RaiseAccess("DateTime");
    }
    SetData(native.data());
}

void TField::SetAsString(const std::string& text) {
    if (IsBlob()) {
        TMemoryStream stream;
        stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
        // LoadFromStream copies from the current position to the end, so without this rewind it
        // would find nothing to copy.
        stream.SetPosition(0);
        return LoadFromStream(stream);
    }
    // Must come before the blank test: for text and byte fields blanks are a value, while for the
    // types below a blank text means null.
    if (IsStringFieldType(type_) || type_ == ftBytes || type_ == ftVarBytes) return WriteText(text);
    if (text.find_first_not_of(' ') == std::string::npos) return Clear();
    if (IsIntegerType(type_)) {
        std::int64_t value = 0;
        if (!ParseWhole(text, value)) throw EConvertError("'" + text + "' is not a valid integer value");
        return WriteInteger(value);
    }
    if (IsFloatType(type_)) {
        double value = 0;
        if (!ParseWhole(text, value)) throw EConvertError("'" + text + "' is not a valid floating point value");
        return SetAsFloat(value);
    }
    if (type_ == ftBoolean) {
        // Letter case is ignored and the first letter alone decides, so "Yes" and "y" both store
        // true; digits must be exactly "1" or "0".
        const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        if (first != 'T' && first != 'F' && first != 'Y' && first != 'N' && text != "1" && text != "0")
            throw EConvertError("'" + text + "' is not a valid boolean value");
        return SetAsBoolean(first == 'T' || first == 'Y' || text == "1");
    }
    Native native{};
    std::int32_t day = 0, ms = 0;
    const std::size_t space = text.find(' ');
    // A date-time is split at its first space, and a date without a time means midnight because ms
    // stays 0. "1900-01-01 06:00" gives day 693596 and 21600000 ms, stored as 59926716000000.
    const bool ok = type_ == ftDate ? TextToDayNumber(text, day)
                    : type_ == ftTime ? TextToMilliseconds(text, ms)
                                      : TextToDayNumber(text.substr(0, space), day) &&
                                            (space == std::string::npos ||
                                             TextToMilliseconds(text.substr(space + 1), ms));
    if (!ok) throw EConvertError("'" + text + "' is not a valid date and time");
    if (type_ == ftDate) Store(native.data(), day);
    else if (type_ == ftTime) Store(native.data(), ms);
    else Store(native.data(), static_cast<double>(day) * kMillisecondsPerDay + ms);
    SetData(native.data());
}

// Dispatches on the type held by the variant; the setter called then converts to the field's own
// type, with its range and format checks. An empty variant makes the field null.
void TField::SetValue(const TVariant& value) {
    if (std::holds_alternative<std::monostate>(value)) return Clear();
    if (const auto* flag = std::get_if<bool>(&value)) return SetAsBoolean(*flag);
    if (const auto* number = std::get_if<std::int64_t>(&value)) return SetAsLargeInt(*number);
    if (const auto* real = std::get_if<double>(&value)) return SetAsFloat(*real);
    SetAsString(std::get<std::string>(value));
}

void TField::SaveToStream(TStream& stream) const {
    if (!IsBlob()) RaiseAccess("Blob");
    // The const_cast is needed because CreateBlobStream takes a non-const field, though the stream
    // is opened for reading. If no stream comes back, nothing is written.
    std::unique_ptr<TStream> blob = dataSet_.CreateBlobStream(const_cast<TField&>(*this), bmRead);
    if (blob) stream.CopyFrom(*blob, blob->GetSize());
}

void TField::LoadFromStream(TStream& stream) {
    if (!IsBlob()) RaiseAccess("Blob");
    std::unique_ptr<TStream> blob = dataSet_.CreateBlobStream(*this, bmWrite);
    const std::int64_t size = stream.GetSize() - stream.GetPosition();
    // Skips the copy when nothing is left, because CopyFrom takes a count of 0 as the whole source
    // and would rewind it.
    if (size > 0) blob->CopyFrom(stream, size);
}

}  // namespace veldor::platform
