/*
 * Converts text between UTF-8 or UTF-16 and an 8-bit code page, one character at a time. Writing
 * decodes and validates a character, then looks up its bytes by binary search, and stops at the
 * first one that fails. Reading goes through NextCharacter, which joins a letter with its marks;
 * the length functions take the same walk, so they agree with the text the conversions produce. No
 * state is kept between calls, and each conversion clears its output before doing anything else.
 */
#include "engine/text/code_page_text.h"

#include "engine/text/code_page_table.h"

#include <algorithm>
#include <cstdio>

namespace veldor::engine {

namespace {

constexpr char32_t kLastCodePoint = 0x10FFFF;
constexpr char32_t kFirstSurrogate = 0xD800;
constexpr char32_t kFirstLowSurrogate = 0xDC00;
constexpr char32_t kLastSurrogate = 0xDFFF;
constexpr char32_t kFirstSupplementary = 0x10000;

bool IsSurrogate(char32_t c) {
    return c >= kFirstSurrogate && c <= kLastSurrogate;
}

// The character at `at` and the bytes it took (0 when the UTF-8 is invalid).
std::size_t DecodeUtf8(std::string_view utf8, std::size_t at, char32_t& character) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    if (lead < 0x80) {
        character = lead;
        return 1;
    }
    // The lead byte gives the length. A continuation byte, 0x80 to 0xBF, cannot start a character
    // and gets 0.
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    // The size check has to come before the loop below, which reads the continuation bytes without
    // looking at the end.
    if (length == 0 || lead > 0xF4 || at + length > utf8.size()) return 0;
    // The mask keeps the payload bits of the lead: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E2
    // 82 AC starts with 2, becomes 0x82, then 0x20AC.
    char32_t c = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(utf8[at + k]);
        if ((next & 0xC0) != 0x80) return 0;
        c = (c << 6) | (next & 0x3F);
    }
    // The shortest form only, and no surrogates or code points beyond Unicode.
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // C0 80 decodes to 0, less than the 0x80 a two-byte form must reach, and is refused as
    // overlong.
    if (c < kSmallest[length] || c > kLastCodePoint || IsSurrogate(c)) return 0;
    character = c;
    return length;
}

const TCodePageEncoding* FindEncoding(const TCodePageTable& table, char32_t character) {
    // The search depends on the encodings being sorted by character. It compares as char32_t, so a
    // character above U+FFFF is not cut down to 16 bits and mistaken for another.
    auto found =
        std::lower_bound(table.encodings.begin(), table.encodings.end(), character,
                         [](const TCodePageEncoding& e, char32_t c) { return e.character < c; });
    if (found == table.encodings.end() || found->character != character) return nullptr;
    return &*found;
}

bool AppendEncoded(const TCodePageTable& table, char32_t character, std::string& bytes) {
    const TCodePageEncoding* encoding = FindEncoding(table, character);
    // Nothing is appended on failure, so the caller's output still ends just before the offending
    // character.
    if (encoding == nullptr) return false;
    bytes.push_back(static_cast<char>(encoding->first));
    // Zero marks an absent byte here. The first byte is written unconditionally, so a character
    // whose code is zero still comes out.
    if (encoding->second != 0) bytes.push_back(static_cast<char>(encoding->second));
    if (encoding->third != 0) bytes.push_back(static_cast<char>(encoding->third));
    return true;
}

const TCodePageComposition* FindComposition(const TCodePageTable& table, char16_t base,
                                            std::uint8_t mark) {
    auto found = std::lower_bound(
        table.compositions.begin(), table.compositions.end(), std::pair{base, mark},
        [](const TCodePageComposition& c, std::pair<char16_t, std::uint8_t> key) {
            // Must follow the table's sort order, base first and mark second, or the binary search
            // misses entries.
            return c.base != key.first ? c.base < key.first : c.mark < key.second;
        });
    if (found == table.compositions.end() || found->base != base || found->mark != mark)
        return nullptr;
    return &*found;
}

// The character starting at `at`, which moves past it and past the marks
// that compose with it.
char16_t NextCharacter(const TCodePageTable& table, std::string_view bytes, std::size_t& at) {
    // Moves on before any test, so every call consumes at least one byte and the callers' loops
    // end.
    char16_t c = table.characters[static_cast<unsigned char>(bytes[at++])];
    // An undefined byte returns at once; a mark after it is read as a character of its own.
    if (c == kUndefinedByte) return static_cast<char16_t>(kReplacementCharacter);
    while (at < bytes.size() && !table.compositions.empty()) {
        const auto* composed = FindComposition(table, c, static_cast<unsigned char>(bytes[at]));
        if (composed == nullptr) break;
        // The composed letter becomes the base for the next lookup, so a letter with two marks is
        // joined in two rounds.
        c = composed->character;
        ++at;
    }
    return c;
}

// AppendUtf8 and CodePageUtf8Length both use this width, which keeps the predicted length equal to
// the bytes written.
std::size_t Utf8Width(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < kFirstSupplementary ? 3 : 4;
}

TTextError UnknownCodePage() {
    return {TTextFault::UnknownCodePage, 0, 0};
}

std::string CodePointText(char32_t c) {
    char text[16];
    // At least four digits, more when needed: U+0041, U+1F600. Even eight hex digits fit the
    // buffer.
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

}  // namespace

std::string DescribeTextError(const TTextError& error, std::uint16_t codePage) {
    const std::string page = std::to_string(codePage);
    const std::string at = std::to_string(error.offset);
    switch (error.fault) {
    case TTextFault::None:
        return {};
    case TTextFault::UnknownCodePage:
        return "Code page " + page + " is not supported";
    case TTextFault::InvalidUtf8:
        return "Invalid UTF-8 text at byte " + at;
    case TTextFault::InvalidUtf16:
        return "Invalid UTF-16 text at character " + at;
    case TTextFault::Unmappable:
        return "The character " + CodePointText(error.character) + " at position " + at +
               " has no equivalent in code page " + page;
    }
    // Reached only by a value outside the enumeration.
    return {};
}

bool IsKnownCodePage(std::uint16_t codePage) {
    return FindCodePageTable(codePage) != nullptr;
}

TTextError Utf8ToCodePage(std::string_view utf8, std::uint16_t codePage, std::string& bytes) {
    // Cleared before the table lookup, so an unknown code page leaves an empty result and no text
    // from an earlier call.
    bytes.clear();
    const TCodePageTable* table = FindCodePageTable(codePage);
    if (table == nullptr) return UnknownCodePage();
    // Only a first guess: one character may take up to three bytes in the code page, and the
    // string then grows by itself.
    bytes.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        char32_t c = 0;
        const std::size_t length = DecodeUtf8(utf8, at, c);
        if (length == 0) return {TTextFault::InvalidUtf8, at, 0};
        if (!AppendEncoded(*table, c, bytes)) return {TTextFault::Unmappable, at, c};
        at += length;
    }
    return {};
}

TTextError Utf16ToCodePage(std::u16string_view utf16, std::uint16_t codePage, std::string& bytes) {
    bytes.clear();
    const TCodePageTable* table = FindCodePageTable(codePage);
    if (table == nullptr) return UnknownCodePage();
    bytes.reserve(utf16.size());
    for (std::size_t at = 0; at < utf16.size();) {
        char32_t c = utf16[at];
        std::size_t length = 1;
        if (IsSurrogate(c)) {
            // A pair is a high surrogate directly followed by a low one. A low surrogate first, or
            // a high one at the end of the text, is an error at that unit.
            const bool paired = c < kFirstLowSurrogate && at + 1 < utf16.size() &&
                                utf16[at + 1] >= kFirstLowSurrogate &&
                                utf16[at + 1] <= kLastSurrogate;
            if (!paired) return {TTextFault::InvalidUtf16, at, 0};
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. The tables stay below U+10000, so such a character is then reported as
            // unmappable, whole, at the offset of its first unit.
            c = kFirstSupplementary + ((c - kFirstSurrogate) << 10) +
                (utf16[at + 1] - kFirstLowSurrogate);
            length = 2;
        }
        if (!AppendEncoded(*table, c, bytes)) return {TTextFault::Unmappable, at, c};
        at += length;
    }
    return {};
}

TTextError CodePageToUtf8(std::string_view bytes, std::uint16_t codePage, std::string& utf8) {
    utf8.clear();
    const TCodePageTable* table = FindCodePageTable(codePage);
    if (table == nullptr) return UnknownCodePage();
    utf8.reserve(bytes.size());
    // There is no step in the loop header because NextCharacter moves `at` itself, past marks as
    // well.
    for (std::size_t at = 0; at < bytes.size();) AppendUtf8(NextCharacter(*table, bytes, at), utf8);
    return {};
}

TTextError CodePageToUtf16(std::string_view bytes, std::uint16_t codePage, std::u16string& utf16) {
    utf16.clear();
    const TCodePageTable* table = FindCodePageTable(codePage);
    if (table == nullptr) return UnknownCodePage();
    utf16.reserve(bytes.size());
    // One unit per character is enough, as the tables hold no character that needs a surrogate
    // pair.
    for (std::size_t at = 0; at < bytes.size();) utf16.push_back(NextCharacter(*table, bytes, at));
    return {};
}

std::size_t CodePageUtf8Length(std::string_view bytes, std::uint16_t codePage) {
    const TCodePageTable* table = FindCodePageTable(codePage);
    if (table == nullptr) return 0;
    std::size_t length = 0;
    for (std::size_t at = 0; at < bytes.size();)
        length += Utf8Width(NextCharacter(*table, bytes, at));
    return length;
}

std::size_t CodePageUtf16Length(std::string_view bytes, std::uint16_t codePage) {
    const TCodePageTable* table = FindCodePageTable(codePage);
    if (table == nullptr) return 0;
    std::size_t units = 0;
    // Counts characters, not input bytes: a letter and the mark that composes with it make one
    // unit, two bytes of output.
    for (std::size_t at = 0; at < bytes.size(); ++units) NextCharacter(*table, bytes, at);
    return units * sizeof(char16_t);
}

void AppendUtf8(char32_t c, std::string& utf8) {
    const std::size_t width = Utf8Width(c);
    if (width == 1) {
        utf8.push_back(static_cast<char>(c));
        return;
    }
    constexpr unsigned char kLeadBits[] = {0, 0, 0xC0, 0xE0, 0xF0};
    // The lead takes the top bits and the loop adds six at a time: U+00E9 gives C0 | 3 = C3, then
    // 80 | 29 = A9.
    utf8.push_back(static_cast<char>(kLeadBits[width] | (c >> (6 * (width - 1)))));
    for (std::size_t k = width - 1; k > 0; --k)
        utf8.push_back(static_cast<char>(0x80 | ((c >> (6 * (k - 1))) & 0x3F)));
}

std::size_t Utf8SequenceLength(std::string_view utf8, std::size_t at) {
    // Zero means either the end of the text or an invalid sequence; a caller that must tell them
    // apart compares `at` with the size.
    if (at >= utf8.size()) return 0;
    char32_t ignored = 0;
    return DecodeUtf8(utf8, at, ignored);
}

}  // namespace veldor::engine
