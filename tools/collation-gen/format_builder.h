// Builds one language's text formats from ICU's locale data: separators,
// date and time formats in the engine's format tokens, AM/PM strings,
// month and day names and the currency layout, all in the language's code
// page.
#pragma once

#include "code_page.h"

#include <array>
#include <cstdint>
#include <string>

namespace collation_gen {

struct TGenFormats {
    std::string currencyString;
    int currencyFormat = 0;
    int negCurrFormat = 0;
    char thousandSeparator = ',';
    char decimalSeparator = '.';
    int currencyDecimals = 2;
    char dateSeparator = '/';
    std::string shortDateFormat;
    std::string longDateFormat;
    char timeSeparator = ':';
    std::string amString;
    std::string pmString;
    std::string shortTimeFormat;
    std::string longTimeFormat;
    std::array<std::string, 12> shortMonths;
    std::array<std::string, 12> longMonths;
    std::array<std::string, 7> shortDays;
    std::array<std::string, 7> longDays;
};

TGenFormats BuildFormats(const std::string& icuLocale, const TCodePage& codePage);

}  // namespace collation_gen
