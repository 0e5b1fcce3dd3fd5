/*
 * Turns a field's stored value into numbers, dates, text or a variant. The accessors fetch the
 * native bytes from the owning dataset through ReadNative, sort the field type into a Kind and
 * convert from there; a null comes back as false and becomes zero, false or empty text. Blobs go
 * through a memory stream instead. A type that cannot be converted raises EDatabaseError, a value
 * that does not fit its subclass EConvertError. Nothing is cached, so each read goes back to the
 * dataset.
 */
#include "platform/data/field.h"

#include "platform/data/convert_error.h"
#include "platform/data/data_set.h"
#include "platform/data/stream.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace veldor::platform {

bool IsBlobFieldType(TFieldType type) {
    switch (type) {
    case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftParadoxOle:
    case ftDBaseOle: case ftTypedBinary: case ftOraBlob: case ftOraClob:
        return true;
    default:
        return false;
    }
}

bool IsStringFieldType(TFieldType type) {
    return type == ftString || type == ftFixedChar || type == ftWideString || type == ftGuid;
}

namespace {

enum class Kind { Text, Integer, Float, Boolean, Date, Time, DateTime, Bytes, Blob, None };

// Types not listed fall to None: AsString returns empty text for them, while the integer, float
// and boolean conversions raise.
Kind KindOf(TFieldType type) {
    if (IsStringFieldType(type)) return Kind::Text;
    if (IsBlobFieldType(type)) return Kind::Blob;
    switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
        return Kind::Integer;
    case ftFloat: case ftCurrency: case ftBCD: return Kind::Float;
    case ftBoolean: return Kind::Boolean;
    case ftDate: return Kind::Date;
    case ftTime: return Kind::Time;
    case ftDateTime: return Kind::DateTime;
    case ftBytes: case ftVarBytes: return Kind::Bytes;
    default: return Kind::None;
    }
}

template <class T>
T Load(const std::uint8_t* bytes) {
    T value{};
    // Copying works at any alignment of the byte buffer, where reading through a cast pointer
    // would not.
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

template <class T>
void Store(std::uint8_t* bytes, T value) {
    std::memcpy(bytes, &value, sizeof value);
}

std::string FloatText(double value) {
    char text[64];
    // Writes the shortest text that reads back as the same double, independent of locale; that
    // never needs more than 24 characters, so the result code is not checked.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// The whole text as a number of type T, or false.
template <class T>
bool ParseNumber(const std::string& text, T& value) {
    // Only spaces around the number are tolerated: in " 42 " start is 1 and end is 2, and
    // from_chars must stop right after the 2. So "42x" fails, as do blank text and a number too
    // large for T.
    std::size_t start = text.find_first_not_of(' ');
    std::size_t end = text.find_last_not_of(' ');
    if (start == std::string::npos) return false;
    // from_chars does not accept a leading plus sign, so it is stepped over here.
    if (text[start] == '+') ++start;
    const char* first = text.data() + start;
    const char* last = text.data() + end + 1;
    const auto result = std::from_chars(first, last, value);
    return result.ec == std::errc() && result.ptr == last;
}

}  // namespace

TField::TField(TDataSet& dataSet, const TFieldDef& definition)
    : dataSet_(dataSet),
      name_(definition.Name),
      type_(definition.DataType),
      size_(definition.Size),
      fieldNo_(definition.FieldNo),
      kind_(definition.Kind),
      required_(definition.Required) {}

// Size of the native form, also used to lay out calculated fields. Text needs one byte more than
// its size for the closing zero, so size 20 gives 21; blobs give 0 because their content goes
// through streams.
int TField::DataSize() const {
    switch (type_) {
    case ftSmallint: case ftWord: case ftBoolean: return 2;
    case ftInteger: case ftAutoInc: case ftDate: case ftTime: return 4;
    case ftLargeint: case ftFloat: case ftCurrency: case ftBCD: case ftDateTime: return 8;
    case ftBytes: case ftVarBytes: return size_;
    default: return IsStringFieldType(type_) ? size_ + 1 : 0;
    }
}

int TField::DisplayWidth() const {
    switch (KindOf(type_)) {
    case Kind::Text: case Kind::Bytes: return size_;
    case Kind::Integer: return type_ == ftSmallint || type_ == ftWord ? 6 : (type_ == ftLargeint ? 15 : 10);
    case Kind::Boolean: return 5;
    case Kind::Date: return 10;
    case Kind::Time: return 8;
    // Room for 10 of date, a space and 8 of time, the way AsString joins them.
    case Kind::DateTime: return 19;
    case Kind::Blob: return 10;
    default: return 10;
    }
}

bool TField::GetData(void* buffer) const {
    return dataSet_.GetFieldData(*this, buffer);
}

void TField::SetData(const void* buffer) {
    dataSet_.SetFieldData(*this, buffer);
}

bool TField::ReadNative(Native& value) const {
    // Zeroed first, so bytes the dataset leaves unfilled read as zero.
    value.fill(0);
    return GetData(value.data());
}

bool TField::IsNull() const {
    // An empty blob counts as null, so the two cannot be told apart here; the whole content is
    // read to find out.
    if (IsBlob()) return BlobText().empty();
    Native value;
    return !ReadNative(value);
}

std::int64_t TField::NativeInteger(const Native& value) const {
    switch (type_) {
    case ftSmallint: return Load<std::int16_t>(value.data());
    // Signedness matters: the bytes FF FF give 65535 here but -1 for ftSmallint.
    case ftWord: return Load<std::uint16_t>(value.data());
    case ftLargeint: return Load<std::int64_t>(value.data());
    default: return Load<std::int32_t>(value.data());
    }
}

double TField::NativeFloat(const Native& value) const {
    switch (KindOf(type_)) {
    case Kind::Integer: return static_cast<double>(NativeInteger(value));
    // Gives the stored count unchanged; only AsDateTime converts it to days from another base.
    case Kind::Date: case Kind::Time: return Load<std::int32_t>(value.data());
    default: return Load<double>(value.data());
    }
}

void TField::RaiseAccess(const char* as) const {
    throw EDatabaseError("Cannot access field '" + name_ + "' as type " + as);
}

std::string TField::BlobText() const {
    TMemoryStream stream;
    SaveToStream(stream);
    // The length comes from the stream, so zero bytes inside the blob are kept.
    return std::string(reinterpret_cast<const char*>(stream.Memory()),
                       static_cast<std::size_t>(stream.GetSize()));
}

std::string TField::AsString() const {
    if (IsBlob()) return BlobText();
    Native value;
    if (!ReadNative(value)) return {};
    switch (KindOf(type_)) {
    // Ends at the first zero byte, unlike Kind::Bytes below, which returns size_ bytes whatever
    // they hold.
    case Kind::Text: return std::string(reinterpret_cast<const char*>(value.data()));
    case Kind::Integer: return std::to_string(NativeInteger(value));
    case Kind::Float: return FloatText(NativeFloat(value));
    case Kind::Boolean: return Load<std::uint16_t>(value.data()) != 0 ? "True" : "False";
    case Kind::Date: return DayNumberToText(Load<std::int32_t>(value.data()));
    case Kind::Time: return MillisecondsToText(Load<std::int32_t>(value.data()));
    case Kind::DateTime: {
        const auto stamp = static_cast<std::int64_t>(Load<double>(value.data()));
        // The quotient is the day number and the remainder the time of day: at 86,400,000
        // milliseconds a day, 176,400,000 splits into day 2 and 3,600,000, one hour.
        const auto day = static_cast<std::int32_t>(stamp / static_cast<std::int64_t>(kMillisecondsPerDay));
        return DayNumberToText(day) + " " +
               MillisecondsToText(stamp % static_cast<std::int64_t>(kMillisecondsPerDay));
    }
    case Kind::Bytes:
        return std::string(reinterpret_cast<const char*>(value.data()), static_cast<std::size_t>(size_));
    default: return {};
    }
}

std::int32_t TField::AsInteger() const {
    const std::int64_t value = AsLargeInt();
    // Checked before narrowing, so 3000000000 raises an error where a bare cast would change the
    // value.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        throw EConvertError(std::to_string(value) + " is not a valid integer value");
    return static_cast<std::int32_t>(value);
}

std::int64_t TField::AsLargeInt() const {
    Native value;
    switch (KindOf(type_)) {
    case Kind::Integer: return ReadNative(value) ? NativeInteger(value) : 0;
    // Rounds to the nearest integer, halves away from zero: 2.5 gives 3 and -2.5 gives -3. Text is
    // stricter: "2.5" raises, because parsing stops at the point.
    case Kind::Float: return ReadNative(value) ? std::llround(NativeFloat(value)) : 0;
    case Kind::Boolean: return ReadNative(value) && Load<std::uint16_t>(value.data()) != 0 ? 1 : 0;
    case Kind::Text: {
        const std::string text = AsString();
        std::int64_t number = 0;
        if (text.empty()) return 0;
        if (!ParseNumber(text, number)) throw EConvertError("'" + text + "' is not a valid integer value");
        return number;
    }
    default: RaiseAccess("Integer");
    }
}

double TField::AsFloat() const {
    Native value;
    switch (KindOf(type_)) {
    case Kind::Integer: case Kind::Float: case Kind::Date: case Kind::Time: case Kind::DateTime:
        return ReadNative(value) ? NativeFloat(value) : 0.0;
    case Kind::Text: {
        const std::string text = AsString();
        double number = 0;
        if (text.empty()) return 0;
        if (!ParseNumber(text, number))
            throw EConvertError("'" + text + "' is not a valid floating point value");
        return number;
    }
    default: RaiseAccess("Float");
    }
}

bool TField::AsBoolean() const {
    Native value;
    switch (KindOf(type_)) {
    case Kind::Boolean: return ReadNative(value) && Load<std::uint16_t>(value.data()) != 0;
    case Kind::Integer: return AsLargeInt() != 0;
    case Kind::Text: {
        const std::string text = AsString();
        if (text.empty()) return false;
        // For words only the first letter counts, in either case, so "yes" is true and "no" is
        // false. Digits must match exactly: "1" and "0" pass, "10" raises.
        const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        if (first == 'T' || first == 'Y' || text == "1") return true;
        if (first == 'F' || first == 'N' || text == "0") return false;
        throw EConvertError("'" + text + "' is not a valid boolean value");
    }
    default: RaiseAccess("Boolean");
    }
}

double TField::AsDateTime() const {
    Native value;
    // Null is answered before the type is looked at, so a null text field gives 0.0 where one with
    // a value raises.
    if (!ReadNative(value)) return 0.0;
    switch (KindOf(type_)) {
    case Kind::Date: return Load<std::int32_t>(value.data()) - static_cast<double>(kDateDelta);
    // The result counts in days, so a time is a fraction: 43,200,000 milliseconds, noon, gives
    // 0.5.
    case Kind::Time: return Load<std::int32_t>(value.data()) / kMillisecondsPerDay;
    case Kind::DateTime: return Load<double>(value.data()) / kMillisecondsPerDay - kDateDelta;
    default: RaiseAccess("DateTime");
    }
}

TVariant TField::Value() const {
    // Tested first because the accessors below would turn a null into 0, false or empty text, and
    // the variant would lose the difference.
    if (IsNull()) return std::monostate{};
    switch (KindOf(type_)) {
    case Kind::Integer: return AsLargeInt();
    case Kind::Float: return AsFloat();
    case Kind::Boolean: return AsBoolean();
    case Kind::Date: case Kind::Time: case Kind::DateTime: return AsDateTime();
    default: return AsString();
    }
}

}  // namespace veldor::platform
