// Value conversion between field types, used by CAST, by INSERT and UPDATE,
// by restructuring and by the folding of filter constants. Date, time and
// number texts follow the language settings in force.
#pragma once

#include "engine/expr/exp_token.h"
#include "engine/text/language_settings.h"

#include <cstdint>

namespace veldor::engine {

// Converts the source value held in `buffer` into the target type in place.
// The buffer must hold max(source size, target size) bytes. Returns false
// when the value does not convert; the target value is then zero. A string
// or bytes target is cut to the target size.
bool ConvertExpression(std::uint8_t sourceType, std::uint32_t sourceSize, std::uint8_t sourceScale,
                       std::uint8_t targetType, std::uint32_t targetSize, std::uint8_t targetScale,
                       std::uint8_t* buffer);

// The same with the outcome told apart, under the given text settings (a
// session's language: no process-wide settings and no lock are involved).
// The buffer holds zero when the value did not convert.
enum TConvertResult { crDone, crFailed, crOutOfRange };
TConvertResult ConvertValue(std::uint8_t sourceType, std::uint32_t sourceSize,
                            std::uint8_t targetType, std::uint32_t targetSize,
                            std::uint8_t targetScale, std::uint8_t* buffer,
                            const TLanguageSettings& settings);

// Parses the node's string value as a date, time or timestamp and stores the
// value in its place (type and size set). false when the text does not read.
bool ConvertStringToDateTime(TExpToken& node, std::uint8_t type);

}  // namespace veldor::engine
