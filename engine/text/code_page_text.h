// The text boundary between clients and tables: clients speak UTF-8 and
// UTF-16, tables hold text in the ANSI code page of their language. The
// conversions use the generated tables of code_page_table.h, which match
// the C library's iconv byte for byte.
//
// Writing into a code page never substitutes: a character the code page
// cannot write, invalid UTF-8 (overlong forms, surrogates, truncated
// sequences, code points above U+10FFFF) and unpaired UTF-16 surrogates are
// errors that name the offending offset. Reading a code page never fails:
// a byte the code page leaves undefined reads as U+FFFD, and a letter
// followed by combining marks reads as the precomposed letter where one
// exists (as iconv reads it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace veldor::engine {

// U+FFFD, what an undefined byte of a table reads as.
constexpr char32_t kReplacementCharacter = 0xFFFD;

enum class TTextFault : std::uint8_t {
    None,
    UnknownCodePage,
    InvalidUtf8,
    InvalidUtf16,
    Unmappable,  // a valid character the code page has no bytes for
};

struct TTextError {
    TTextFault fault = TTextFault::None;
    std::size_t offset = 0;  // in bytes of UTF-8 input, in units of UTF-16 input
    char32_t character = 0;  // the unmappable character

    explicit operator bool() const { return fault != TTextFault::None; }
};

// A message for a conversion error ("" for none).
std::string DescribeTextError(const TTextError& error, std::uint16_t codePage);

// Whether tables exist for the code page.
bool IsKnownCodePage(std::uint16_t codePage);

// Client text into a code page. On an error `bytes` holds the text before
// the offending character.
TTextError Utf8ToCodePage(std::string_view utf8, std::uint16_t codePage, std::string& bytes);
TTextError Utf16ToCodePage(std::u16string_view utf16, std::uint16_t codePage, std::string& bytes);

// Table text out to clients. Fails only for an unknown code page.
TTextError CodePageToUtf8(std::string_view bytes, std::uint16_t codePage, std::string& utf8);
TTextError CodePageToUtf16(std::string_view bytes, std::uint16_t codePage, std::u16string& utf16);

// Lengths in output bytes of the conversions above (0 for an unknown code
// page), without building the text.
std::size_t CodePageUtf8Length(std::string_view bytes, std::uint16_t codePage);
std::size_t CodePageUtf16Length(std::string_view bytes, std::uint16_t codePage);

// UTF-8 helpers shared with the driver's client buffers.
void AppendUtf8(char32_t character, std::string& utf8);
// The length of the valid UTF-8 sequence starting at `at`, 0 when none does.
std::size_t Utf8SequenceLength(std::string_view utf8, std::size_t at);

}  // namespace veldor::engine
