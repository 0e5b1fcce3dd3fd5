// TDataCursor: default values and validity checks. Texts are read with the
// table's language and sort default settings, passed to the conversions
// directly so the process-wide settings are never swapped.
#include "engine/cursor/data_cursor.h"

#include "engine/storage/engine_error.h"
#include "engine/storage/field_types.h"
#include "engine/storage/field_values.h"
#include "engine/storage/little_endian.h"
#include "engine/text/collation.h"
#include "engine/text/date_time_text.h"
#include "engine/text/language_settings.h"
#include "engine/text/number_text.h"

#include <array>
#include <cstring>

namespace veldor::engine {

namespace {

using TValue = std::array<std::uint8_t, kFieldValueBufferSize>;

// Only the text is upper-cased, so the word passed in must already be in capitals. Lengths are
// compared first, so "now" matches "NOW" while "now " with a trailing blank does not. The cast to
// unsigned char keeps toupper defined for bytes above 127.
bool EqualsWord(const std::string& text, const char* word) {
    if (text.size() != std::strlen(word)) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != word[i]) return false;
    return true;
}

// The comma expressions return true for "converted", separately from the value stored: "false"
// yields value = false and a true result. On a false result the value is left untouched.
bool TextToBoolean(const std::string& text, bool& value) {
    if (EqualsWord(text, "TRUE")) return value = true, true;
    if (EqualsWord(text, "FALSE")) return value = false, true;
    return false;
}

// Milliseconds as a double: the product leaves 32 bits after few days, since 25 * 86,400,000 =
// 2,160,000,000 is already above 2,147,483,647.
double Now() {
    return static_cast<double>(CurrentDate()) * kMillisecondsPerDay + CurrentTime();
}

// A word counts only for its own field types; elsewhere the false result sends ConvertText on to
// ordinary parsing. The clock is read at conversion, so a default of NOW gives each new record its
// own time. For a timestamp, DATE is the start of today and TIME is the time of day on day zero.
bool ConvertWords(const TFieldDefinition& field, const std::string& text, TValue& value) {
    switch (field.GetType()) {
    case fldDate:
        if (!EqualsWord(text, "DATE")) return false;
        le::PutI32(value.data(), 0, CurrentDate());
        return true;
    case fldTime:
        if (!EqualsWord(text, "TIME")) return false;
        le::PutI32(value.data(), 0, CurrentTime());
        return true;
    case fldTimeStamp: {
        double stamp = 0;
        if (EqualsWord(text, "NOW")) stamp = Now();
        else if (EqualsWord(text, "DATE")) stamp = static_cast<double>(CurrentDate()) * kMillisecondsPerDay;
        else if (EqualsWord(text, "TIME")) stamp = CurrentTime();
        else return false;
        le::PutF64(value.data(), 0, stamp);
        return true;
    }
    default:
        return false;
    }
}

// The text is parsed in 64 bits and the range checked before narrowing, so 40000 is refused for a
// fldSmallInt instead of wrapping to -25536, yet accepted for a fldWord. The default case serves
// fldInteger.
bool ConvertInteger(const TFieldDefinition& field, const std::string& text, TValue& value) {
    std::int64_t number = 0;
    if (!TextToInteger(text, number)) return false;
    switch (field.GetType()) {
    case fldSmallInt:
        if (number < INT16_MIN || number > INT16_MAX) return false;
        le::PutI16(value.data(), 0, static_cast<std::int16_t>(number));
        return true;
    case fldWord:
        if (number < 0 || number > UINT16_MAX) return false;
        le::PutU16(value.data(), 0, static_cast<std::uint16_t>(number));
        return true;
    default:
        if (number < INT32_MIN || number > INT32_MAX) return false;
        le::PutI32(value.data(), 0, static_cast<std::int32_t>(number));
        return true;
    }
}

// The conversions of default, minimum and maximum texts; false when the
// text does not convert.
bool ConvertText(const TFieldDefinition& field, const std::string& text,
                 const TLanguageSettings& settings, bool words, TValue& value) {
    // Clearing first gives strings their terminator, as the copy below stops one byte short of the
    // buffer, and leaves no stale bytes behind a short number.
    value.fill(0);
    if (words && ConvertWords(field, text, value)) return true;
    switch (field.GetType()) {
    case fldString:
        std::memcpy(value.data(), text.data(), std::min(text.size(), value.size() - 1));
        return true;
    case fldDate: {
        std::int32_t day = 0;
        return TextToDate(text, day, settings) && (le::PutI32(value.data(), 0, day), true);
    }
    case fldTime: {
        std::int32_t ms = 0;
        return TextToTime(text, ms, settings) && (le::PutI32(value.data(), 0, ms), true);
    }
    case fldTimeStamp: {
        double stamp = 0;
        return TextToTimestamp(text, stamp, settings) && (le::PutF64(value.data(), 0, stamp), true);
    }
    case fldBoolean: {
        bool flag = false;
        return TextToBoolean(text, flag) &&
               (le::PutU16(value.data(), 0, flag ? kStoredTrue : 0), true);
    }
    case fldSmallInt:
    case fldInteger:
    case fldWord:
        return ConvertInteger(field, text, value);
    case fldFloat: {
        double number = 0;
        return TextToFloat(text, number, settings) && (le::PutF64(value.data(), 0, number), true);
    }
    case fldBCD: {
        double number = 0;
        if (!TextToFloat(text, number, settings)) return false;
        // A number that EncodeBcd cannot hold with the field's decimals comes back empty and
        // counts as a failed conversion.
        const auto stored = EncodeBcd(number, field.GetStorageDecimals());
        return stored && (le::PutI64(value.data(), 0, *stored), true);
    }
    default:
        // Types without a text conversion report success with an all-zero value.
        return true;
    }
}

template <class T>
int Compare(T a, T b) {
    // Comparing twice avoids the overflow that subtracting two 32-bit values could cause.
    return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

// Fields without a default text stay as ClearRecord left them, blank. A default that does not
// convert raises the error with the field's name, and the fields before it are already filled in
// by then.
void TDataCursor::InitRecord(std::uint8_t* record) {
    ClearRecord(record);
    if (!hasDefaults_) return;
    const TLanguageSettings& settings =
        DefaultLanguageSettings(static_cast<TLanguageID>(languageId_), sortId_);
    for (std::uint16_t position = 1; position <= GetPhysicalFieldCount(); ++position) {
        const TFieldDefinition& field = GetPhysicalFieldDefinitionByPos(position);
        const std::string text = field.GetDefault();
        if (text.empty()) continue;
        TValue value{};
        if (!ConvertText(field, text, settings, true, value))
            Raise(ec::kInvalidValidity, field.GetName());
        // Storing through PutPhysicalField applies the field's length and letter case and sets its
        // blank flag, which a plain copy would miss.
        PutPhysicalField(position, record, value.data());
    }
}

// The bound is parsed on each call, and without the clock words, so "NOW" is not accepted as a
// word here. A bound that does not convert raises an error instead of letting the value pass.
bool TDataCursor::CheckField(const std::string& bound, TFieldCheckKind kind,
                             const TFieldDefinition& field, const std::uint8_t* value) const {
    const TLanguageSettings& settings =
        DefaultLanguageSettings(static_cast<TLanguageID>(languageId_), sortId_);
    TValue limit{};
    if (!ConvertText(field, bound, settings, false, limit))
        Raise(ec::kInvalidValidity, field.GetName());
    const std::uint8_t* b = limit.data();
    int order = 0;
    switch (field.GetType()) {
    case fldString:
        // Strings are ordered by the table's language and sort, not by byte values.
        order = CompareStrings(static_cast<TLanguageID>(languageId_), sortId_,
                               reinterpret_cast<const char*>(value),
                               reinterpret_cast<const char*>(b), 0, false);
        break;
    case fldDate:
    case fldTime:
    case fldInteger:
        order = Compare(le::GetI32(value, 0), le::GetI32(b, 0));
        break;
    case fldSmallInt:
        order = Compare(le::GetI16(value, 0), le::GetI16(b, 0));
        break;
    case fldWord:
        order = Compare(le::GetU16(value, 0), le::GetU16(b, 0));
        break;
    case fldTimeStamp:
    case fldFloat:
        order = Compare(le::GetF64(value, 0), le::GetF64(b, 0));
        break;
    case fldBCD: {
        const std::uint8_t decimals = field.GetStorageDecimals();
        order = Compare(DecodeBcd(le::GetI64(value, 0), decimals),
                        DecodeBcd(le::GetI64(b, 0), decimals));
        break;
    }
    default:
        // Types with no order here, such as fldBoolean, pass any bound.
        return true;
    }
    // Both bounds are inclusive: with a minimum of 10, the value 10 gives order 0 and passes,
    // while 9 gives -1 and fails.
    return kind == feMinimum ? order >= 0 : order <= 0;
}

// The first failed check raises, in field order and, within a field, required before minimum
// before maximum. A blank field that is not required still meets its bounds with the bytes in its
// slot: a cleared integer compares as 0 and fails a minimum of 5.
void TDataCursor::CheckRecordValidity(const std::uint8_t* record) {
    if (!hasValidityChecks_) return;
    for (std::uint16_t position = 1; position <= GetPhysicalFieldCount(); ++position) {
        const TFieldDefinition& field = GetPhysicalFieldDefinitionByPos(position);
        TValue value{};
        bool blank = false;
        GetPhysicalField(position, record, blank, value.data());
        if (field.GetRequired() && blank) Raise(ec::kValueRequired, field.GetName());
        const std::string minimum = field.GetMinimum();
        if (!minimum.empty() && !CheckField(minimum, feMinimum, field, value.data()))
            Raise(ec::kBelowMinimum, field.GetName());
        const std::string maximum = field.GetMaximum();
        if (!maximum.empty() && !CheckField(maximum, feMaximum, field, value.data()))
            Raise(ec::kAboveMaximum, field.GetName());
    }
}

}  // namespace veldor::engine
