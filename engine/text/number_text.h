// Numbers and currency values as text under a set of language settings,
// written with std::to_chars and read with std::from_chars, never through
// the C library's locale. A currency value is the amount x 10,000 in a
// 64-bit integer (four decimal places). The routines taking no settings use
// the settings in force under the language-settings lock.
#pragma once

#include "engine/text/language_settings.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace veldor::engine {

constexpr std::int64_t kCurrencyScale = 10'000;

// Decimal integer text: optional blanks and sign, digits. false on anything
// else or on overflow of the 64-bit range.
std::string IntegerToText(std::int64_t value);
bool TextToInteger(std::string_view text, std::int64_t& value);

// The shortest text that reads back as the same double, with the decimal
// separator and an "E" exponent ("1.5", "1E20", "2.5E-7").
std::string FloatToText(double value, const TLanguageSettings& settings);
std::string FloatToText(double value);
// Optional blanks, sign, digits with one decimal separator, optional
// exponent. No thousand separators.
bool TextToFloat(std::string_view text, double& value, const TLanguageSettings& settings);
bool TextToFloat(std::string_view text, double& value);

// Plain currency text: sign, digits, decimal separator and up to four
// decimals without trailing zeros ("12.5", "-0.0001", "7").
std::string CurrencyToText(std::int64_t currency, const TLanguageSettings& settings);
std::string CurrencyToText(std::int64_t currency);
// Reads plain currency text (as TextToFloat, at most four decimals kept,
// rounded half away from zero); the currency string and thousand
// separators are accepted and skipped.
bool TextToCurrency(std::string_view text, std::int64_t& currency,
                    const TLanguageSettings& settings);
bool TextToCurrency(std::string_view text, std::int64_t& currency);

// Money text: the currency decimals, thousand separators and the currency
// string placed by the currency formats ("$1,234.50", "-1.234,50 €").
std::string FormatCurrencyText(std::int64_t currency, const TLanguageSettings& settings);

}  // namespace veldor::engine
