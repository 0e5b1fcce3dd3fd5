// Integer and float text.
#include "engine/text/number_text.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace veldor::engine {
namespace {

// Converts integers and doubles to text and back with to_chars and from_chars, which ignore the C
// locale. Float text differs from their form in the decimal separator, taken from the settings,
// and in the exponent, so writing adjusts the output afterwards and reading rebuilds a plain text
// first. The readers drop surrounding blanks, must consume the whole text and set value only on
// success. The float overloads without settings hold the settings lock for the whole conversion.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// The exponent part of to_chars output ("e+20", "e-07") as "E20", "E-7".
void NormalizeExponent(std::string& text) {
    std::size_t e = text.find('e');
    if (e == std::string::npos) return;
    std::string exponent = text.substr(e + 1);
    bool negative = !exponent.empty() && exponent[0] == '-';
    // Skips sign and leading zeros: "1e+20" becomes "1E20" and "1e-07" becomes "1E-7". The sign
    // was noted above because this step loses it.
    std::size_t first = exponent.find_first_not_of("+-0");
    text.erase(e);
    text += 'E';
    if (negative) text += '-';
    text += first == std::string::npos ? "0" : exponent.substr(first);
}

}  // namespace

std::string IntegerToText(std::int64_t value) {
    // Enough for the longest value, the lowest 64-bit integer, at 20 characters.
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
}

bool TextToInteger(std::string_view text, std::int64_t& value) {
    text = TrimBlanks(text);
    // from_chars accepts a leading minus but no plus.
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.empty() || (text.size() == 1 && text[0] == '-')) return false;
    std::int64_t result = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
    // Rejects numbers beyond 64 bits through ec, and trailing characters as in "12x" through end.
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    value = result;
    return true;
}

std::string FloatToText(double value, const TLanguageSettings& settings) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, end);
    NormalizeExponent(text);
    std::size_t point = text.find('.');
    if (point != std::string::npos) text[point] = settings.DecimalSeparator;
    return text;
}

std::string FloatToText(double value) {
    TLanguageSettingsLock lock;
    return FloatToText(value, CurrentLanguageSettings());
}

bool TextToFloat(std::string_view text, double& value, const TLanguageSettings& settings) {
    text = TrimBlanks(text);
    // Rewrite into the plain form from_chars reads, checking the shape.
    std::string plain;
    // With a comma as decimal separator, "-1,5E3" is rebuilt as "-1.5e3" and read as -1500.
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') plain += '-';
        ++i;
    }
    std::size_t mantissaDigits = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i, ++mantissaDigits) plain += text[i];
    if (i < text.size() && text[i] == settings.DecimalSeparator) {
        plain += '.';
        for (++i; i < text.size() && IsDigit(text[i]); ++i, ++mantissaDigits) plain += text[i];
    }
    // Digits on both sides of the separator count together, so ".5" and "5." pass where the
    // separator is a point, but a lone "." fails.
    if (mantissaDigits == 0) return false;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        plain += 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) plain += text[i++];
        std::size_t exponentDigits = 0;
        for (; i < text.size() && IsDigit(text[i]); ++i, ++exponentDigits) plain += text[i];
        if (exponentDigits == 0) return false;
    }
    // Anything left over fails here, including thousand separators and a point where the settings
    // use a comma.
    if (i != text.size()) return false;
    double result = 0;
    auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), result);
    if (ec != std::errc() || end != plain.data() + plain.size()) return false;
    value = result;
    return true;
}

bool TextToFloat(std::string_view text, double& value) {
    TLanguageSettingsLock lock;
    return TextToFloat(text, value, CurrentLanguageSettings());
}

}  // namespace veldor::engine
