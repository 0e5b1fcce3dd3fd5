// Validation of the default, minimum and maximum texts of field definitions.
#include "engine/text/date_time_text.h"
#include "engine/expr/exp_filter.h"
#include "engine/text/text_util.h"
#include "engine/expr/exp_values.h"
#include "engine/text/number_text.h"

#include <limits>

namespace veldor::engine {

namespace {

// Decides whether a text could serve as a value of a given field type, using the text converters
// and discarding what they produce. Integer texts are read into 64 bits and then held to the
// field's range, so 70000 fails for a word field.
bool IsIntegerText(std::string_view text, std::int64_t low, std::int64_t high) {
    std::int64_t value = 0;
    return TextToInteger(text, value) && value >= low && value <= high;
}

}  // namespace

// Empty text passes for every type, meaning no value is set. Keywords are tried before conversion,
// so DATE is accepted as a date though it does not parse as one.
bool VerifyExpression(std::string_view text, std::uint8_t type) {
    if (text.empty()) return true;
    std::int32_t day = 0;
    std::int32_t ms = 0;
    double stamp = 0;
    double number = 0;
    std::int64_t currency = 0;
    switch (type) {
    case ft::kDate:
        return SameText(text, "DATE") || TextToDate(text, day);
    case ft::kTime:
        return SameText(text, "TIME") || TextToTime(text, ms);
    case ft::kTimestamp:
        // A timestamp field also takes a bare time, and either of the DATE and TIME keywords,
        // besides a full timestamp.
        return SameText(text, "NOW") || SameText(text, "DATE") || SameText(text, "TIME") ||
               TextToTimestamp(text, stamp) || TextToTime(text, ms);
    case ft::kBoolean:
        return SameText(text, "TRUE") || SameText(text, "FALSE");
    case ft::kSmallInt:
        return IsIntegerText(text, std::numeric_limits<std::int16_t>::min(),
                             std::numeric_limits<std::int16_t>::max());
    case ft::kWord:
        return IsIntegerText(text, 0, std::numeric_limits<std::uint16_t>::max());
    case ft::kInteger:
        return IsIntegerText(text, std::numeric_limits<std::int32_t>::min(),
                             std::numeric_limits<std::int32_t>::max());
    case ft::kFloat:
        return TextToFloat(text, number);
    case ft::kBcd:
        return TextToCurrency(text, currency);
    default:
        return true;  // string, BLOB, bytes and untyped fields take any text
    }
}

}  // namespace veldor::engine
