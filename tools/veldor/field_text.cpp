/*
 * Turns the stored bytes of a record field into UTF-8 text tagged as null, text, number or
 * boolean. DecodeField is the way in: it answers auto-increment fields from the record header,
 * rejects slots that do not fit, reads the null flag, and only then hands the value bytes to
 * DecodeValue, which picks a formatter by field type. Dates, times and BCD values outside their
 * range become "invalid(...)" text instead of an error, so a listing can go on past a damaged
 * field.
 */
#include "tools/veldor/field_text.h"

#include "engine/cursor/data_cursor.h"
#include "engine/text/code_page_text.h"
#include "engine/text/date_time_text.h"
#include "engine/text/language_list.h"
#include "engine/storage/field_types.h"
#include "engine/storage/field_values.h"
#include "engine/storage/little_endian.h"
#include "engine/storage/record.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>

namespace veldor::tools {

using namespace veldor::engine;

namespace {

// Day 1 is 0001-01-01, so 9999-12-31 is 9999 * 365 days plus 2424 leap days.
constexpr std::int32_t kMaxDayNumber = 3'652'059;

// For a double this is the shortest text that reads back as the same value (0.1 gives "0.1"),
// whatever the locale. A 64-bit integer or a double needs far fewer than 64 characters, so the
// result's error code is not looked at.
template <class T>
std::string Digits(T value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string Hex(const std::uint8_t* bytes, std::size_t count) {
    std::string text;
    char pair[3];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
        text += pair;
    }
    return text;
}

std::string DateText(std::int32_t day) {
    // 0001-01-01 to 9999-12-31; anything else is a damaged value.
    if (day < 1 || day > kMaxDayNumber) return "invalid(" + Digits(day) + ")";
    const TDateParts date = DecodeDate(day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

// Serves time fields and the part of a timestamp left after its whole days; 3723004 gives
// 01:02:03.004.
std::string TimeText(std::int64_t milliseconds) {
    if (milliseconds < 0 || milliseconds >= kMillisecondsPerDay)
        return "invalid(" + Digits(milliseconds) + ")";
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld",
                  static_cast<long long>(milliseconds / 3600000),
                  static_cast<long long>(milliseconds / 60000 % 60),
                  static_cast<long long>(milliseconds / 1000 % 60),
                  static_cast<long long>(milliseconds % 1000));
    return text;
}

// The double counts milliseconds, and dividing by the length of a day gives the day number
// DateText takes. The condition is negated so that NaN, which fails every comparison, is caught
// too; below 1e15 the day number fits 32 bits. Fractions of a millisecond are cut off.
std::string TimeStampText(double value) {
    // A damaged value must not turn into an out-of-range conversion.
    if (!(value >= 0 && value < 1e15)) return "invalid(" + Digits(value) + ")";
    const auto total = static_cast<std::int64_t>(value);
    return DateText(static_cast<std::int32_t>(total / kMillisecondsPerDay)) + " " +
           TimeText(total % kMillisecondsPerDay);
}

FieldText Value(FieldText::Kind kind, std::string text) {
    return FieldText{kind, std::move(text)};
}

// `v` points past the null flag. The caller must have checked that the slot has the width of its
// type, since the fixed-width reads below do no checking.
FieldText DecodeValue(const TFieldDefinition& field, const std::uint8_t* v, std::uint16_t codePage) {
    using K = FieldText::Kind;
    switch (field.GetType()) {
    case fldString:
        // A string that fills its slot may have no NUL, so the scan stops at the storage size.
        return Value(K::Text, AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(v),
                                                          strnlen(reinterpret_cast<const char*>(v),
                                                                  field.GetStorageSize())),
                                         codePage));
    case fldDate:
        return Value(K::Text, DateText(le::GetI32(v, 0)));
    // Prints the reference and signature held in the record; the content is not fetched.
    case fldBlob:
        return Value(K::Text, "blob(ref=" + Digits(le::GetI32(v, 0)) +
                                  ", signature=" + Digits(le::GetI32(v, 4)) + ")");
    case fldBoolean:
        return Value(K::Boolean, le::GetU16(v, 0) != 0 ? "true" : "false");
    case fldSmallInt:
        return Value(K::Number, Digits(le::GetI16(v, 0)));
    case fldInteger:
        return Value(K::Number, Digits(le::GetI32(v, 0)));
    case fldFloat:
        return Value(K::Number, Digits(le::GetF64(v, 0)));
    case fldBCD: {
        const std::int64_t stored = le::GetI64(v, 0);
        std::optional<std::string> text = BcdText(stored, field.GetDecimals());
        // A damaged value is a string in JSON, not a number.
        if (!text) return Value(K::Text, "invalid(" + Digits(stored) + ")");
        return Value(K::Number, std::move(*text));
    }
    case fldTime:
        return Value(K::Text, TimeText(le::GetI32(v, 0)));
    case fldTimeStamp:
        return Value(K::Text, TimeStampText(le::GetF64(v, 0)));
    case fldWord:
        return Value(K::Number, Digits(le::GetU16(v, 0)));
    case fldUnsignedInteger:
        return Value(K::Number, Digits(le::GetU32(v, 0)));
    // Narrowed to double first, so digits beyond a double's precision are not shown.
    case fldExtended:
        return Value(K::Number, Digits(static_cast<double>(GetExtended(v))));
    default:
        return Value(K::Text, Hex(v, field.GetStorageSize()));
    }
}

}  // namespace

std::string AnsiToUtf8(std::string_view text, std::uint16_t codePage) {
    std::string out;
    // Reading a code page the engine knows never fails; an unknown one (a
    // damaged header's language) reads as the default.
    if (CodePageToUtf8(text, codePage, out)) CodePageToUtf8(text, kDefaultTableCodePage, out);
    return out;
}

std::uint16_t TableCodePage(TDataCursor& cursor) {
    return GetLanguageCodePage(cursor.GetLanguageID());
}

// A type the engine does not list shows as "Type" and its number; auto-increment replaces either
// name.
std::string TypeName(const TFieldDefinition& field) {
    const FieldTypeInfo* info = FindFieldType(field.GetType());
    std::string name = info != nullptr ? std::string(info->name) : "Type" + Digits(field.GetType());
    if (field.IsAutoIncrement()) name = "AutoInc";
    return name;
}

bool SlotFitsRecord(const TFieldDefinition& field, std::size_t recordSize) {
    // The value readers take the width of the type: the stored size must be
    // that width and the slot must end inside the record.
    const std::size_t storage = field.GetStorageSize();
    // The extra byte is the null flag ahead of the value: a 4-byte integer at offset 40 needs a
    // record of at least 45 bytes.
    return storage == StorageSizeFor(field.GetType(), field.GetSize()) &&
           field.GetOffset() >= rco::kFirstField && field.GetOffset() + storage + 1 <= recordSize;
}

FieldText DecodeField(const TFieldDefinition& field, const std::uint8_t* record,
                      std::size_t recordSize, std::uint16_t codePage) {
    // This value comes from the record header, so neither the layout check nor the null flag
    // applies; the record must reach past its record ID.
    if (field.IsAutoIncrement())
        return Value(FieldText::Kind::Number, Digits(le::GetI32(record, rco::kRecordId)));
    if (!SlotFitsRecord(field, recordSize)) return Value(FieldText::Kind::Text, "invalid(layout)");
    const std::uint8_t* slot = record + field.GetOffset();
    // A zero flag byte means null, which is the kind a default FieldText has.
    if (slot[0] == 0) return FieldText{};
    return DecodeValue(field, slot + 1, codePage);
}

}  // namespace veldor::tools
