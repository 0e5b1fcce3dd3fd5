// Currency values (amount x 10,000) as plain text and as money text.
#include "engine/text/number_text.h"

#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>

namespace veldor::engine {
namespace {

// Converts between scaled 64-bit integers and two kinds of text: a plain form without grouping or
// symbol, and a money form laid out by the language settings. Writing splits the unsigned
// magnitude into whole and fraction and adds the sign or layout last. Reading goes the other way:
// StripDecorations removes symbol, blanks and grouping, then ReadPlainCurrency builds the scaled
// integer digit by digit, so ordinary text never passes through floating point. Only text with an
// exponent falls back to TextToFloat. The overloads without a settings argument hold the settings
// lock around the same work.
constexpr int kCurrencyDecimals = 4;

// Negates in unsigned arithmetic because the most negative int64 has no positive counterpart;
// negating it as a signed value would be undefined.
std::uint64_t Magnitude(std::int64_t value) {
    return value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

std::string Digits(std::uint64_t value) {
    std::string text = std::to_string(value);
    return text;
}

// Digits of the whole part with thousand separators.
std::string GroupThousands(std::string digits, char separator) {
    if (separator == '\0') return digits;
    // Works from the right so that an insertion does not shift the positions still to come:
    // "1234567" gets a separator at 4, then at 1, giving "1,234,567". The index is signed because
    // it ends at zero or below.
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) {
        digits.insert(static_cast<std::size_t>(i), 1, separator);
    }
    return digits;
}

// Accumulates one more digit into a scaled magnitude; false on overflow.
bool AddDigit(std::uint64_t& value, int digit) {
    constexpr std::uint64_t kLimit = std::numeric_limits<std::uint64_t>::max() / 10;
    if (value > kLimit) return false;
    value = value * 10 + static_cast<std::uint64_t>(digit);
    return true;
}

// The negative side reaches one further than the positive, so a magnitude of 2^63 is accepted only
// with a minus sign. On false, result is left untouched.
bool FitsSigned(std::uint64_t magnitude, bool negative, std::int64_t& result) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (magnitude > kMax + (negative ? 1 : 0)) return false;
    result =
        negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

// Whether the separators of a whole part ("1.234.567") group it in threes.
bool GroupedInThrees(std::string_view whole, char separator) {
    std::size_t group = 0;
    bool first = true;
    for (char c : whole) {
        if (c != separator) {
            ++group;
            continue;
        }
        // The leading group may have one to three digits, the later ones exactly three. An empty
        // group, as in "1..234", fails too.
        if (group == 0 || group > 3 || (!first && group != 3)) return false;
        first = false;
        group = 0;
    }
    // The last group has no separator after it and is checked here: "12.34" fails with a group of
    // 2. A text without separators passes at any length.
    return first || group == 3;
}

// Text without the currency string and blanks, and without thousand
// separators where they group the whole part in threes; nothing when they
// do not (so "1.5" is not read as 15 where "." groups thousands).
std::optional<std::string> StripDecorations(std::string_view text, const TLanguageSettings& s) {
    std::string plain(text);
    if (!s.CurrencyString.empty()) {
        std::size_t at = plain.find(s.CurrencyString);
        if (at != std::string::npos) plain.erase(at, s.CurrencyString.size());
    }
    // When both separators are the same character it counts as the decimal one; removing it as
    // grouping would turn "1.5" into 15.
    char thousands = s.ThousandSeparator == s.DecimalSeparator ? '\0' : s.ThousandSeparator;
    // Where the blank itself groups thousands it has to stay for the check below, and is then
    // removed from the whole part only.
    if (thousands != ' ') std::erase(plain, ' ');
    std::size_t start = plain.find_first_of("0123456789");
    if (thousands == '\0' || start == std::string::npos) return plain;
    // The run covers digits and thousand separators and ends at the decimal separator. A thousand
    // separator among the decimals therefore survives and makes ReadPlainCurrency refuse the text.
    // A sign before the first digit is kept as well.
    std::size_t end = start;
    while (end < plain.size() &&
           (std::isdigit(static_cast<unsigned char>(plain[end])) || plain[end] == thousands)) {
        ++end;
    }
    std::string whole = plain.substr(start, end - start);
    if (!GroupedInThrees(whole, thousands)) return std::nullopt;
    std::erase(whole, thousands);
    return plain.substr(0, start) + whole + plain.substr(end);
}

// Decimal text with up to any number of decimals, rounded half away from
// zero to four; false when it does not read or does not fit.
bool ReadPlainCurrency(std::string_view text, char decimal, std::int64_t& currency) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::uint64_t value = 0;
    int digits = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
        if (!AddDigit(value, text[i] - '0')) return false;
    }
    int decimals = 0;
    bool roundUp = false;
    if (i < text.size() && text[i] == decimal) {
        for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
            ++digits;
            // The first four decimals go into the value, the fifth only decides the rounding, and
            // later ones are passed over. "1.23455" collects 12345, sees the 5 and ends as 12346.
            // Counting the fifth digit in decimals keeps the sixth from changing the decision.
            if (decimals < kCurrencyDecimals) {
                if (!AddDigit(value, text[i] - '0')) return false;
                ++decimals;
            } else if (decimals == kCurrencyDecimals) {
                roundUp = text[i] >= '5';
                ++decimals;
            }
        }
    }
    // At least one digit is needed on either side of the separator, so ".5" and "5." read but "."
    // does not. Anything left over, such as an "e", fails here.
    if (digits == 0 || i != text.size()) return false;
    // Pads to the fixed scale: "1.5" has reached 15 and becomes 15000.
    for (; decimals < kCurrencyDecimals; ++decimals) {
        if (!AddDigit(value, 0)) return false;
    }
    // Rounding acts on the magnitude before the sign is applied, which is what makes it go away
    // from zero: "-0.00005" gives -1.
    if (roundUp) ++value;
    return FitsSigned(value, negative, currency);
}

// Positive layouts by CurrencyFormat, negative by NegCurrFormat: "$" stands
// for the currency string, "1" for the number.
constexpr std::array<const char*, 4> kPositiveLayouts = {"$1", "1$", "$ 1", "1 $"};
constexpr std::array<const char*, 16> kNegativeLayouts = {
    "($1)", "-$1",  "$-1",  "$1-",  "(1$)", "-1$",  "1-$",   "1$-",
    "-1 $", "-$ 1", "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)"};

// Scans the layout and not the growing result, so a currency string that itself contains "$" or
// "1" is not expanded again.
std::string ApplyLayout(const char* layout, const std::string& number, const std::string& symbol) {
    std::string text;
    for (const char* p = layout; *p != '\0'; ++p) {
        if (*p == '$')
            text += symbol;
        else if (*p == '1')
            text += number;
        else
            text += *p;
    }
    return text;
}

}  // namespace

std::string CurrencyToText(std::int64_t currency, const TLanguageSettings& settings) {
    std::uint64_t magnitude = Magnitude(currency);
    std::string text = currency < 0 ? "-" : "";
    text += Digits(magnitude / kCurrencyScale);
    std::uint64_t fraction = magnitude % kCurrencyScale;
    if (fraction != 0) {
        std::string decimals = Digits(fraction);
        // Restores the leading zeros lost in the number, then drops trailing ones: 10500 leaves a
        // fraction of 500, which becomes "0500" and then "05", for "1.05". The fraction is not
        // zero here, so a digit other than '0' is always found.
        decimals.insert(0, kCurrencyDecimals - decimals.size(), '0');
        decimals.erase(decimals.find_last_not_of('0') + 1);
        text += settings.DecimalSeparator;
        text += decimals;
    }
    return text;
}

std::string CurrencyToText(std::int64_t currency) {
    TLanguageSettingsLock lock;
    return CurrencyToText(currency, CurrentLanguageSettings());
}

bool TextToCurrency(std::string_view text, std::int64_t& currency,
                    const TLanguageSettings& settings) {
    std::optional<std::string> stripped = StripDecorations(text, settings);
    std::string plain = stripped.value_or("");
    std::int64_t result = 0;
    bool ok = stripped && ReadPlainCurrency(plain, settings.DecimalSeparator, result);
    // Only text that passed the grouping check gets this second try; a misgrouped number stays
    // refused.
    if (!ok && stripped && plain.find_first_of("eE") != std::string::npos) {
        // Exponent forms go through the float reader.
        double value = 0;
        double scaled = 0;
        ok = TextToFloat(plain, value, settings) &&
             std::fabs(scaled = std::round(value * kCurrencyScale)) < 9.2e18;
        if (ok) result = static_cast<std::int64_t>(scaled);
    }
    // A failed read stores 0 and does not keep the caller's old value.
    currency = ok ? result : 0;
    return ok;
}

bool TextToCurrency(std::string_view text, std::int64_t& currency) {
    TLanguageSettingsLock lock;
    return TextToCurrency(text, currency, CurrentLanguageSettings());
}

std::string FormatCurrencyText(std::int64_t currency, const TLanguageSettings& s) {
    int decimals = s.CurrencyDecimals > kCurrencyDecimals ? kCurrencyDecimals : s.CurrencyDecimals;
    // unit is the weight of the last decimal shown. With two decimals it is 100, so 12350 (1.235)
    // gives 123 remainder 50, rounds up to 124 and splits by scale 100 into "1" and "24". With
    // four decimals unit is 1 and nothing is rounded.
    std::uint64_t unit = 1;
    for (int i = decimals; i < kCurrencyDecimals; ++i) unit *= 10;
    std::uint64_t magnitude = Magnitude(currency);
    std::uint64_t rounded = (magnitude / unit) + (magnitude % unit * 2 >= unit ? 1 : 0);
    std::uint64_t scale = kCurrencyScale / unit;
    std::string number = GroupThousands(Digits(rounded / scale), s.ThousandSeparator);
    if (decimals > 0) {
        std::string fraction = Digits(rounded % scale);
        fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
        number += s.DecimalSeparator;
        number += fraction;
    }
    // An amount that rounds to zero takes the positive layout: -40 (-0.004) at two decimals shows
    // as zero without a minus sign or parentheses.
    bool negative = currency < 0 && rounded != 0;
    // The modulo keeps a setting beyond the table from indexing outside it; a CurrencyFormat of 5
    // picks entry 1, "1$".
    const char* layout = negative ? kNegativeLayouts[s.NegCurrFormat % kNegativeLayouts.size()]
                                  : kPositiveLayouts[s.CurrencyFormat % kPositiveLayouts.size()];
    return ApplyLayout(layout, number, s.CurrencyString);
}

}  // namespace veldor::engine
