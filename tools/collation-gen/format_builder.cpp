/*
 * Turns ICU's number and date patterns for one locale into format tokens, layout indexes and
 * code-page strings. BuildFormats fills one TGenFormats in three passes, and none of them reads
 * what another wrote. Dates and times share a path: Pattern fetches the ICU pattern, SplitPattern
 * cuts it into fields and literals, and the builders read those pieces. Currency patterns are
 * instead reduced by Layout to a small shape that LayoutIndex looks up. Locale text passes through
 * Encode, which has a fallback for what the code page cannot hold.
 */
#include "format_builder.h"

#include <unicode/udat.h>
#include <unicode/unum.h>
#include <unicode/uchar.h>

#include <stdexcept>
#include <vector>

namespace collation_gen {
namespace {

// Counted in UTF-16 units. ICU reports a longer result as a failure, on which Pattern throws and
// Symbol returns empty text.
constexpr int kBufferSize = 256;

bool IsBidiMark(char16_t c) {
    return c == 0x200E || c == 0x200F || c == 0x061C;
}

bool IsBlank(char16_t c) {
    return c == ' ' || c == 0x00A0 || c == 0x202F || c == 0x2009;
}

// Text in the code page: bidirectional marks dropped, narrow and thin
// spaces as no-break spaces (or blanks), a unicode minus as "-".
std::string Encode(const TCodePage& cp, const std::u16string& text, const std::string& fallback) {
    // Encoding is all or nothing: the first try keeps no-break spaces, the second turns every one
    // of them into a blank, and after that the whole text gives way to the fallback.
    std::u16string clean;
    for (char16_t c : text) {
        if (IsBidiMark(c)) continue;
        if (c == 0x202F || c == 0x2009) c = 0x00A0;
        if (c == 0x2212) c = '-';
        clean += c;
    }
    if (auto bytes = cp.Encode(clean)) return *bytes;
    for (char16_t& c : clean) {
        if (c == 0x00A0) c = ' ';
    }
    if (auto bytes = cp.Encode(clean)) return *bytes;
    // The fallback is returned as it stands, so callers must pass bytes that are already valid in
    // the code page.
    return fallback;
}

// The format fields hold a single char, so a result of any other length than one byte gives the
// fallback. A grouping separator U+202F is tried as U+00A0 and then as a blank.
char EncodeChar(const TCodePage& cp, char16_t c, char fallback) {
    std::string bytes = Encode(cp, std::u16string(1, c), std::string(1, fallback));
    return bytes.size() == 1 ? bytes[0] : fallback;
}

// The time style comes before the date style, as in udat_open; UDAT_NONE leaves that half out of
// the pattern.
std::u16string Pattern(UDateFormatStyle timeStyle, UDateFormatStyle dateStyle,
                       const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    UDateFormat* f =
        udat_open(timeStyle, dateStyle, locale.c_str(), nullptr, 0, nullptr, 0, &status);
    char16_t buffer[kBufferSize];
    int32_t length =
        udat_toPattern(f, false, reinterpret_cast<UChar*>(buffer), kBufferSize, &status);
    udat_close(f);
    // ICU calls return at once when the status already holds a failure, so this one check covers
    // both the open and the pattern call. It must come before length is used.
    if (U_FAILURE(status)) throw std::runtime_error("no date pattern for " + locale);
    return std::u16string(buffer, static_cast<std::size_t>(length));
}

// A failure gives empty text instead of an exception, unlike Pattern, so one missing name does not
// end the run.
std::u16string Symbol(UDateFormat* f, UDateFormatSymbolType type, int index) {
    UErrorCode status = U_ZERO_ERROR;
    char16_t buffer[kBufferSize];
    int32_t length =
        udat_getSymbols(f, type, index, reinterpret_cast<UChar*>(buffer), kBufferSize, &status);
    return U_SUCCESS(status) ? std::u16string(buffer, static_cast<std::size_t>(length)) : u"";
}

// A field uses letter and count and leaves literal empty; a literal piece uses only literal, with
// letter and count at 0.
struct TPatternPiece {
    bool field;
    char16_t letter;
    int count;
    std::u16string literal;
};

// Fields (runs of one pattern letter) and literal text, quotes resolved.
std::vector<TPatternPiece> SplitPattern(const std::u16string& p) {
    std::vector<TPatternPiece> pieces;
    // Appends to the last piece if that is a literal, so quoted and plain text run together and
    // two literal pieces never stand side by side. "d 'de' MMMM" gives the field d, the literal "
    // de " and the field MMMM.
    auto literal = [&](char16_t c) {
        if (pieces.empty() || pieces.back().field) pieces.push_back({false, 0, 0, u""});
        pieces.back().literal += c;
    };
    for (std::size_t i = 0; i < p.size();) {
        char16_t c = p[i];
        if (c == '\'') {
            // Two quotes in a row outside quoted text stand for one apostrophe.
            if (i + 1 < p.size() && p[i + 1] == '\'') {
                literal('\'');
                i += 2;
                continue;
            }
            // Copies letters inside quotes as text, so that they are not taken for fields. The
            // step after the loop passes the closing quote.
            for (++i; i < p.size() && p[i] != '\''; ++i) literal(p[i]);
            ++i;
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            std::size_t n = 1;
            while (i + n < p.size() && p[i + n] == c) ++n;
            pieces.push_back({true, c, static_cast<int>(n), u""});
            i += n;
        } else {
            literal(c);
            ++i;
        }
    }
    return pieces;
}

// Years come out with four digits whatever the ICU width, so "yy" becomes "yyyy". Months keep a
// count of 1 or 2 as numbers, 3 is the short name and 4 or more the long one.
std::string DateField(char16_t letter, int count) {
    switch (letter) {
    case 'y':
    case 'Y':
    case 'u':
        return "yyyy";
    case 'M':
    case 'L':
        return count >= 4
                   ? "MMMM"
                   : (count == 3 ? "MMM" : std::string(static_cast<std::size_t>(count), 'M'));
    case 'd':
        return count >= 2 ? "dd" : "d";
    case 'E':
    case 'c':
    case 'e':
        return count >= 4 ? "dddd" : "ddd";
    default:
        return "";  // eras and the rest are not written
    }
}

// An ICU date pattern in the engine's tokens; the separator character
// between numeric fields becomes "/". A short date keeps no words (such as
// a trailing year abbreviation), so that its text reads back as numbers.
std::string DateFormat(const TCodePage& cp, const std::u16string& pattern, char16_t separator,
                       bool keepWords) {
    std::string out;
    for (const TPatternPiece& piece : SplitPattern(pattern)) {
        if (piece.field) {
            out += DateField(piece.letter, piece.count);
            continue;
        }
        std::u16string run;
        // Writes out the literal text gathered so far. It has to run before a separator is added,
        // or the text would end up behind it. With words kept, " de " becomes "' de '", quoted so
        // that its letters are not read as tokens.
        auto flush = [&] {
            if (run.empty()) return;
            std::string bytes = Encode(cp, run, "");
            bool letters = false;
            // A double quote counts as a letter here, so a run that holds one is quoted as well.
            for (char16_t c : run) letters = letters || u_isalpha(c) || c == '"';
            if (letters && !keepWords) {
                run.clear();
                return;
            }
            out += letters ? "'" + bytes + "'" : bytes;
            run.clear();
        };
        for (char16_t c : piece.literal) {
            if (IsBidiMark(c)) continue;
            // With '.' as separator, "dd.MM.yy" comes out as "dd/MM/yyyy"; the real character is
            // kept in dateSeparator.
            if (c == separator) {
                flush();
                out += '/';
            } else if (c == ':' || c == '/') {
                flush();  // these stand for separators unless quoted
                out += std::string("'") + static_cast<char>(c) + "'";
            } else {
                run += c;
            }
        }
        flush();
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    while (!out.empty() && out.front() == ' ') out.erase(0, 1);
    return out;
}

// The first separator-like character between numeric fields of a pattern.
char16_t FirstSeparator(const std::u16string& pattern, char16_t fallback) {
    bool afterField = false;
    for (const TPatternPiece& piece : SplitPattern(pattern)) {
        if (piece.field) {
            afterField = true;
            continue;
        }
        // Text in front of the first field is a prefix, not a separator.
        if (!afterField) continue;
        for (char16_t c : piece.literal) {
            if (!IsBlank(c) && !IsBidiMark(c)) return c;
        }
    }
    return fallback;
}

// Only the short ICU pattern is read; the long format is the same with seconds added, so the two
// agree on hour width and on the AM/PM half. "h:mm a" gives "h:mm AMPM" and "h:mm:ss AMPM", while
// "HH:mm" gives "hh:mm" and "hh:mm:ss".
void BuildTimes(const std::string& locale, const TCodePage& cp, TGenFormats& f) {
    std::u16string pattern = Pattern(UDAT_SHORT, UDAT_NONE, locale);
    bool twelveHour = false;
    bool leadingZero = false;
    for (const TPatternPiece& piece : SplitPattern(pattern)) {
        if (!piece.field) continue;
        // In ICU patterns h and K count twelve hours, H and k twenty-four. The engine's hour token
        // is the same for both, so the AMPM token alone tells them apart.
        if (piece.letter == 'h' || piece.letter == 'K') twelveHour = true;
        if ((piece.letter == 'h' || piece.letter == 'H' || piece.letter == 'K' ||
             piece.letter == 'k') &&
            piece.count >= 2) {
            leadingZero = true;
        }
    }
    f.timeSeparator = EncodeChar(cp, FirstSeparator(pattern, ':'), ':');
    std::string hour = leadingZero ? "hh" : "h";
    std::string half = twelveHour ? " AMPM" : "";
    f.shortTimeFormat = hour + ":mm" + half;
    f.longTimeFormat = hour + ":mm:ss" + half;
}

void BuildDates(const std::string& locale, const TCodePage& cp, TGenFormats& f) {
    std::u16string shortPattern = Pattern(UDAT_NONE, UDAT_SHORT, locale);
    char16_t separator = FirstSeparator(shortPattern, '/');
    f.dateSeparator = EncodeChar(cp, separator, '/');
    // Must get the same separator that dateSeparator was made from, since each "/" in the format
    // stands for that character.
    f.shortDateFormat = DateFormat(cp, shortPattern, separator, false);
    // Separator 0 matches no pattern character, so punctuation in the long date stays literal
    // text.
    f.longDateFormat = DateFormat(cp, Pattern(UDAT_NONE, UDAT_FULL, locale), 0, true);

    UErrorCode status = U_ZERO_ERROR;
    // This formatter is opened only to read names from it; its short styles do not limit which
    // symbols it can give.
    UDateFormat* df =
        udat_open(UDAT_SHORT, UDAT_SHORT, locale.c_str(), nullptr, 0, nullptr, 0, &status);
    f.amString = Encode(cp, Symbol(df, UDAT_AM_PMS, 0), "AM");
    f.pmString = Encode(cp, Symbol(df, UDAT_AM_PMS, 1), "PM");
    for (int m = 0; m < 12; ++m) {
        f.shortMonths[m] = Encode(cp, Symbol(df, UDAT_SHORT_MONTHS, m), "");
        f.longMonths[m] = Encode(cp, Symbol(df, UDAT_MONTHS, m), "");
    }
    for (int d = 0; d < 7; ++d) {  // ICU counts weekdays from 1 = Sunday
        f.shortDays[d] = Encode(cp, Symbol(df, UDAT_SHORT_WEEKDAYS, d + 1), "");
        f.longDays[d] = Encode(cp, Symbol(df, UDAT_WEEKDAYS, d + 1), "");
    }
    udat_close(df);
}

// A currency pattern half as a layout: "$" the symbol, "1" the number.
std::string Layout(const std::u16string& pattern) {
    std::string layout;
    bool inNumber = false;
    for (char16_t c : pattern) {
        // Skipped before inNumber is reset, so a mark inside a number does not split it into two
        // "1"s.
        if (IsBidiMark(c)) continue;
        bool numberChar = c == '#' || c == '0' || c == ',' || c == '.';
        if (numberChar) {
            // A whole run of digit and separator characters adds a single "1": "#,##0.00 ¤"
            // becomes "1 $", and "(¤#,##0.00)" becomes "($1)".
            if (!inNumber) layout += '1';
            inNumber = true;
            continue;
        }
        inNumber = false;
        if (c == 0x00A4)
            layout += '$';
        else if (c == '-' || c == 0x2212)
            layout += '-';
        else if (c == '(' || c == ')')
            layout += static_cast<char>(c);
        else if (IsBlank(c))
            layout += ' ';
    }
    return layout;
}

// The position in the list is the value stored in the format, so the entries must keep their
// order.
int LayoutIndex(const std::string& layout, const std::vector<std::string>& layouts, int fallback) {
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        if (layouts[i] == layout) return static_cast<int>(i);
    }
    return fallback;
}

void BuildNumbers(const std::string& locale, const TCodePage& cp, TGenFormats& f) {
    UErrorCode status = U_ZERO_ERROR;
    UNumberFormat* nf = unum_open(UNUM_CURRENCY, nullptr, 0, locale.c_str(), nullptr, &status);
    if (U_FAILURE(status)) throw std::runtime_error("no number format for " + locale);
    char16_t buffer[kBufferSize];
    // Copies the symbol out of the shared buffer, which the next call overwrites.
    auto symbol = [&](UNumberFormatSymbol which) {
        UErrorCode s = U_ZERO_ERROR;
        int32_t n = unum_getSymbol(nf, which, reinterpret_cast<UChar*>(buffer), kBufferSize, &s);
        return std::u16string(buffer, static_cast<std::size_t>(n));
    };
    f.decimalSeparator = EncodeChar(cp, symbol(UNUM_DECIMAL_SEPARATOR_SYMBOL)[0], '.');
    f.thousandSeparator = EncodeChar(cp, symbol(UNUM_GROUPING_SEPARATOR_SYMBOL)[0], ',');
    // Read first because it is the fallback for the currency symbol: where the code page has no
    // rupee sign, the text is "INR".
    std::string isoCode = Encode(cp, symbol(UNUM_INTL_CURRENCY_SYMBOL), "$");
    f.currencyString = Encode(cp, symbol(UNUM_CURRENCY_SYMBOL), isoCode);
    f.currencyDecimals = unum_getAttribute(nf, UNUM_MAX_FRACTION_DIGITS);

    int32_t length =
        unum_toPattern(nf, false, reinterpret_cast<UChar*>(buffer), kBufferSize, &status);
    std::u16string pattern(buffer, static_cast<std::size_t>(length));
    unum_close(nf);
    std::size_t split = pattern.find(u';');
    // Without a ';' split is npos, and substr then takes the whole pattern.
    std::u16string positive = pattern.substr(0, split);
    std::string positiveLayout = Layout(positive);
    // A pattern without a negative half means a minus in front of the positive one: "1 $" has
    // index 3 below, and its negative "-1 $" has index 8.
    std::string negativeLayout =
        split == std::u16string::npos ? "-" + positiveLayout : Layout(pattern.substr(split + 1));
    f.currencyFormat = LayoutIndex(positiveLayout, {"$1", "1$", "$ 1", "1 $"}, 0);
    f.negCurrFormat = LayoutIndex(negativeLayout,
                                  {"($1)", "-$1", "$-1", "$1-", "(1$)", "-1$", "1-$", "1$-", "-1 $",
                                   "-$ 1", "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)"},
                                  1);
}

}  // namespace

TGenFormats BuildFormats(const std::string& icuLocale, const TCodePage& cp) {
    TGenFormats f;
    BuildNumbers(icuLocale, cp, f);
    BuildDates(icuLocale, cp, f);
    BuildTimes(icuLocale, cp, f);
    return f;
}

}  // namespace collation_gen
