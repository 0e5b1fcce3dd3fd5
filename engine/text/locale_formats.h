// The generated table of each language's text formats (locale_formats_data.cpp,
// written by tools/collation-gen from the locale data of the language; do
// not edit the data by hand). Texts are in the language's code page.
#pragma once

#include "engine/text/language_list.h"

#include <cstdint>

namespace veldor::engine {

struct TLocaleFormats {
    TLanguageID language;
    const char* currencyString;
    std::uint8_t currencyFormat;
    std::uint8_t negCurrFormat;
    char thousandSeparator;
    char decimalSeparator;
    std::uint8_t currencyDecimals;
    char dateSeparator;
    const char* shortDateFormat;
    const char* longDateFormat;
    char timeSeparator;
    const char* amString;
    const char* pmString;
    const char* shortTimeFormat;
    const char* longTimeFormat;
    const char* shortMonthNames[12];
    const char* longMonthNames[12];
    const char* shortDayNames[7];  // Sunday first
    const char* longDayNames[7];
};

// The entry of a language, or null for a language outside the table.
const TLocaleFormats* FindLocaleFormats(TLanguageID language);

}  // namespace veldor::engine
