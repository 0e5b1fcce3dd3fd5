// One 8-bit Windows code page: its bytes as Unicode and Unicode text back
// into its bytes, without best-fit substitutes.
#pragma once

#include <unicode/ucnv.h>

#include <cstdint>
#include <optional>
#include <string>

namespace collation_gen {

class TCodePage {
public:
    explicit TCodePage(std::uint16_t number);
    ~TCodePage();
    TCodePage(const TCodePage&) = delete;
    TCodePage& operator=(const TCodePage&) = delete;

    std::uint16_t Number() const { return number_; }
    // The character of a byte; a private-use character for a byte the code
    // page leaves undefined, so such bytes sort after the letters in byte order.
    std::u16string Character(std::uint8_t byte) const { return characters_[byte]; }
    bool IsDefined(std::uint8_t byte) const { return defined_[byte]; }

    // The bytes of text; nothing when a character has no byte. Characters
    // missing as a whole are tried decomposed (a base letter and marks).
    std::optional<std::string> Encode(const std::u16string& text) const;

private:
    std::optional<std::string> EncodeExact(const std::u16string& text) const;

    std::uint16_t number_;
    UConverter* converter_ = nullptr;
    std::u16string characters_[256];
    bool defined_[256] = {};
};

}  // namespace collation_gen
