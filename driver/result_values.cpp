/*
 * Reads one field of the current record as raw bytes and converts them by the engine's field type
 * into a column value. ReadColumnValue settles NULL first, then sends blobs through a stream and
 * other types through SlotValue, which decodes the bytes in place. Dates, times and stamps outside
 * their range become NULL, while a decimal that cannot be decoded raises an engine error.
 */
#include "driver/result_values.h"

#include "engine/components/veldor_dataset.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/field_types.h"
#include "engine/storage/field_values.h"
#include "engine/storage/little_endian.h"
#include "engine/text/code_page_text.h"
#include "platform/data/field.h"
#include "platform/data/stream.h"

#include <cmath>
#include <cstring>
#include <string_view>

namespace veldor::odbc {

namespace {

namespace ve = veldor::engine;
namespace le = veldor::engine::le;

constexpr std::int64_t kMsPerDay = 86'400'000;
constexpr std::int64_t kMsPerSecond = 1000;

std::string ToUtf8(std::string_view bytes, std::uint16_t codePage) {
    std::string utf8;
    ve::CodePageToUtf8(bytes, codePage, utf8);
    return utf8;
}

// strnlen stops at a zero byte or at the slot's end, so a string that fills its slot without a
// terminator is not read past. Line ends are cut along with blanks; leading blanks stay. A slot of
// blanks gives an empty text, not NULL. The view points into raw and must not outlive it.
std::string_view TrimmedText(const std::uint8_t* raw, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(raw), strnlen(reinterpret_cast<const char*>(raw), size));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// For 45,296,789 ms this gives 12:34:56.789. The hour is not wrapped, so callers pass less than
// one day.
void SplitTime(std::int64_t milliseconds, TDateTimeParts& parts) {
    parts.hour = static_cast<int>(milliseconds / 3'600'000);
    parts.minute = static_cast<int>(milliseconds / 60'000 % 60);
    parts.second = static_cast<int>(milliseconds / kMsPerSecond % 60);
    parts.millisecond = static_cast<int>(milliseconds % kMsPerSecond);
}

TColumnValue DateValue(std::int32_t dayNumber) {
    // Day numbers count from 1, so zero and negative values name no date.
    if (dayNumber < 1) return TColumnValue::Null();
    TDateTimeParts parts;
    platform::DateFromDayNumber(dayNumber, parts.year, parts.month, parts.day);
    return TColumnValue::OfMoment(TColumnValue::Kind::Date, parts);
}

TColumnValue TimeValue(std::int32_t milliseconds) {
    // The last valid value is 86,399,999; one more would give hour 24.
    if (milliseconds < 0 || milliseconds >= kMsPerDay) return TColumnValue::Null();
    TDateTimeParts parts;
    SplitTime(milliseconds, parts);
    return TColumnValue::OfMoment(TColumnValue::Kind::Time, parts);
}

// A damaged stamp (negative, not finite, past year 9999) reads as NULL
// rather than as a made-up date.
TColumnValue TimestampValue(double stored) {
    // The first stamp refused: day 3,652,059 is the last day of year 9999.
    constexpr double kLastStamp = 3'652'060.0 * kMsPerDay;
    // Written as a negated range because comparisons with NaN are false, which sends NaN to NULL
    // too. The test must precede the rounding and the cast to a 32-bit day number, which need a
    // value in range.
    if (!(stored >= kMsPerDay && stored < kLastStamp)) return TColumnValue::Null();
    // A double can lie a hair below its whole millisecond; truncating 1999.9999 would give 1999,
    // rounding gives 2000.
    const auto total = static_cast<std::int64_t>(std::llround(stored));
    TDateTimeParts parts;
    platform::DateFromDayNumber(static_cast<std::int32_t>(total / kMsPerDay), parts.year,
                                parts.month, parts.day);
    SplitTime(total % kMsPerDay, parts);
    return TColumnValue::OfMoment(TColumnValue::Kind::Timestamp, parts);
}

TColumnValue DecimalValue(std::int64_t stored, std::uint8_t decimals) {
    std::optional<std::string> text = ve::BcdText(stored, decimals);
    // The next line dereferences text, so it relies on this call not returning.
    if (!text) ve::RaiseError(ve::ec::kRecordBuffersCorrupt);
    return TColumnValue::OfDecimal(std::move(*text));
}

std::string BlobBytes(ve::TVELDORDataSet& dataSet, const platform::TField& field) {
    std::unique_ptr<platform::TStream> stream =
        dataSet.CreateBlobStream(const_cast<platform::TField&>(field), platform::bmRead);
    // The string gets its full size before the read, which fills it in place. A blob of length
    // zero skips the read and stays an empty value.
    std::string bytes(static_cast<std::size_t>(stream->GetSize()), '\0');
    if (!bytes.empty()) stream->ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return bytes;
}

TColumnValue BlobValue(ve::TVELDORDataSet& dataSet, const platform::TField& field,
                       const ve::TFieldDefinition& definition, std::uint16_t codePage) {
    std::string bytes = BlobBytes(dataSet, field);
    // Both memo subtypes hold text and are converted from the code page, with trailing blanks
    // kept. Other subtypes pass through as bytes.
    const std::uint8_t subtype = definition.GetSubtype();
    if (subtype == ve::fsbMemo || subtype == ve::fsbFormattedMemo)
        return TColumnValue::OfText(ToUtf8(bytes, codePage));
    return TColumnValue::OfBytes(std::move(bytes));
}

TColumnValue SlotValue(const ve::TFieldDefinition& definition, const std::uint8_t* raw,
                       std::uint16_t codePage) {
    switch (definition.GetType()) {
    case ve::fldString: return TColumnValue::OfText(ToUtf8(TrimmedText(raw, definition.GetStorageSize()), codePage));
    case ve::fldBytes:
    case ve::fldVarBytes:
        // The explicit length keeps zero bytes inside the value, where a C string would end.
        return TColumnValue::OfBytes(std::string(reinterpret_cast<const char*>(raw), definition.GetStorageSize()));
    case ve::fldBoolean: return TColumnValue::OfBoolean(le::GetU16(raw, 0) != 0);
    case ve::fldSmallInt: return TColumnValue::OfInteger(le::GetI16(raw, 0));
    case ve::fldWord: return TColumnValue::OfInteger(le::GetU16(raw, 0));
    case ve::fldInteger: return TColumnValue::OfInteger(le::GetI32(raw, 0));
    case ve::fldUnsignedInteger: return TColumnValue::OfInteger(le::GetU32(raw, 0));
    case ve::fldFloat: return TColumnValue::OfFloat(le::GetF64(raw, 0));
    case ve::fldExtended: return TColumnValue::OfFloat(static_cast<double>(ve::GetExtended(raw)));
    case ve::fldBCD: return DecimalValue(le::GetI64(raw, 0), definition.GetStorageDecimals());
    case ve::fldDate: return DateValue(le::GetI32(raw, 0));
    case ve::fldTime: return TimeValue(le::GetI32(raw, 0));
    case ve::fldTimeStamp: return TimestampValue(le::GetF64(raw, 0));
    // A type without a case reads as NULL. Blobs do not get here, as ReadColumnValue takes them
    // out beforehand.
    default: return TColumnValue::Null();
    }
}

}  // namespace

TColumnValue ReadColumnValue(ve::TVELDORDataSet& dataSet, const platform::TField& field,
                             std::uint16_t codePage) {
    std::uint8_t raw[platform::kMaxNativeSize] = {};
    // For a blob this call serves as the NULL test alone: its content comes from the stream, not
    // from raw.
    if (!dataSet.GetRecordFieldData(field, raw)) return TColumnValue::Null();
    const ve::TFieldDefinition& definition = dataSet.FieldDefinition(field);
    if (definition.GetType() == ve::fldBlob) return BlobValue(dataSet, field, definition, codePage);
    return SlotValue(definition, raw, codePage);
}

}  // namespace veldor::odbc
