/*
 * Converts between the bytes of one Windows code page and UTF-16 through an ICU converter. The
 * constructor opens the converter, makes it strict, then decodes the 256 byte values once into a
 * table, so looking up a byte later needs no ICU call. Encoding still drives the converter: the
 * whole text is tried first, and if that fails it is taken character by character, splitting a
 * character into letter and marks when it cannot be encoded itself.
 */
#include "code_page.h"

#include <unicode/normalizer2.h>
#include <unicode/ucnv_err.h>
#include <unicode/unistr.h>

#include <stdexcept>

namespace collation_gen {
namespace {

// Bytes a code page leaves undefined are read as U+E000 + byte.
constexpr char16_t kUndefinedBase = 0xE000;

std::string ConverterName(std::uint16_t number) {
    return number == 874 ? "windows-874-2000" : "windows-" + std::to_string(number);
}

}  // namespace

TCodePage::TCodePage(std::uint16_t number) : number_(number) {
    UErrorCode status = U_ZERO_ERROR;
    converter_ = ucnv_open(ConverterName(number).c_str(), &status);
    if (U_FAILURE(status))
        throw std::runtime_error("no converter for code page " + ConverterName(number));
    // With fallbacks off and both callbacks set to stop, an unmappable byte or character gives an
    // error status instead of a substitute. The byte table below and EncodeExact both depend on
    // that error.
    ucnv_setFallback(converter_, false);
    ucnv_setToUCallBack(converter_, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(converter_, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                          &status);
    for (int byte = 0; byte < 256; ++byte) {
        char in = static_cast<char>(byte);
        char16_t out[4];
        status = U_ZERO_ERROR;
        ucnv_reset(converter_);
        int32_t length = ucnv_toUChars(converter_, out, 4, &in, 1, &status);
        // Defined means the byte alone decodes to exactly one UTF-16 unit. An undefined byte 0x81
        // would be stored as U+E081, so different undefined bytes stay distinct.
        defined_[byte] = U_SUCCESS(status) && length == 1;
        characters_[byte] = defined_[byte]
                                ? std::u16string(out, 1)
                                : std::u16string(1, static_cast<char16_t>(kUndefinedBase + byte));
    }
}

TCodePage::~TCodePage() {
    ucnv_close(converter_);
}

// Although const, this resets and drives the shared converter, so calls on one object must not
// overlap.
std::optional<std::string> TCodePage::EncodeExact(const std::u16string& text) const {
    std::string out(text.size() * 4 + 4, '\0');
    UErrorCode status = U_ZERO_ERROR;
    ucnv_reset(converter_);
    int32_t length = ucnv_fromUChars(converter_, out.data(), static_cast<int32_t>(out.size()),
                                     text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::optional<std::string> TCodePage::Encode(const std::u16string& text) const {
    if (auto exact = EncodeExact(text)) return exact;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    std::string result;
    icu::UnicodeString whole(text.data(), static_cast<int32_t>(text.size()));
    for (int32_t i = 0; i < whole.length();) {
        UChar32 c = whole.char32At(i);
        i += U16_LENGTH(c);
        icu::UnicodeString one(c);
        icu::UnicodeString parts = nfd->normalize(one, status);
        std::u16string piece(reinterpret_cast<const char16_t*>(one.getBuffer()), one.length());
        if (auto exact = EncodeExact(piece)) {
            result += *exact;
            continue;
        }
        // Base letter with its first mark composed where the code page has it,
        // the remaining marks as combining characters.
        bool done = false;
        // The longest head is tried first, so as few marks as possible stay separate. U+1EA4
        // decomposes to A, U+0302, U+0301; split 2 gives the head U+00C2 and the tail U+0301,
        // which code page 1258 can both encode. A character that does not decompose skips the loop
        // and fails the whole text.
        for (int32_t split = parts.length() - 1; split >= 1 && !done; --split) {
            icu::UnicodeString head = nfc->normalize(parts.tempSubString(0, split), status);
            icu::UnicodeString tail = parts.tempSubString(split);
            auto h = EncodeExact(
                std::u16string(reinterpret_cast<const char16_t*>(head.getBuffer()), head.length()));
            auto t = EncodeExact(
                std::u16string(reinterpret_cast<const char16_t*>(tail.getBuffer()), tail.length()));
            if (h && t) {
                result += *h + *t;
                done = true;
            }
        }
        if (!done) return std::nullopt;
    }
    return result;
}

}  // namespace collation_gen
