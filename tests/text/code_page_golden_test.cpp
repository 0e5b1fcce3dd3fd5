// The committed code page tables against the C library's iconv: every byte,
// every byte pair (so every composition of a letter and a mark), and every
// character of the Basic Multilingual Plane, in both client encodings.
#include "engine/text/code_page_text.h"
#include "engine/text/language_list.h"

#include <iconv.h>

#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

using namespace veldor::engine;

namespace {

// Owns one iconv descriptor for one direction of conversion. It is not copyable, since two owners
// would close the same descriptor twice. Valid() has to be checked before Convert, because
// iconv_open reports an unknown encoding through the descriptor's value.
class TIconv {
public:
    TIconv(const std::string& to, const std::string& from)
        : codec_(iconv_open(to.c_str(), from.c_str())) {}
    ~TIconv() {
        if (Valid()) iconv_close(codec_);
    }
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;
    bool Valid() const { return codec_ != reinterpret_cast<iconv_t>(-1); }

    std::optional<std::string> Convert(const std::string& text) {
        // Returns the descriptor to its initial state, so that a text that failed halfway cannot
        // affect the next one.
        iconv(codec_, nullptr, nullptr, nullptr, nullptr);
        std::string input = text;
        // Room for four output bytes per input byte plus a reserve for what the final flush adds:
        // a two-byte text gets 24 bytes.
        std::string output(16 + 4 * text.size(), '\0');
        char* in = input.data();
        std::size_t inLeft = input.size();
        char* out = output.data();
        std::size_t outLeft = output.size();
        constexpr auto kFailed = static_cast<std::size_t>(-1);
        if (iconv(codec_, &in, &inLeft, &out, &outLeft) == kFailed) return std::nullopt;
        // Without input, iconv writes out what it still holds back. For code pages with combining
        // marks it may keep a last letter until it knows whether a mark follows, and that letter
        // would be missing without this call.
        if (iconv(codec_, nullptr, nullptr, &out, &outLeft) == kFailed) return std::nullopt;
        // outLeft counts the unused bytes, so this cuts the buffer to what was written.
        output.resize(output.size() - outLeft);
        return output;
    }

private:
    iconv_t codec_;
};

// Several languages can share a code page; the set makes each page run through the tests once.
std::set<std::uint16_t> LanguageCodePages() {
    std::set<std::uint16_t> pages;
    for (const auto& language : GetLanguageConstants()) pages.insert(language.codePage);
    return pages;
}

std::string Name(std::uint16_t codePage) {
    return "CP" + std::to_string(codePage);
}

// Writes the low byte first whatever the host's byte order, to match iconv's UTF-16LE: U+20AC
// becomes AC 20.
std::string Utf16Bytes(const std::u16string& text) {
    std::string bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// Ours against iconv for one code page text: the same UTF-8 and UTF-16, and
// the lengths of both. A text iconv refuses holds an undefined byte, which
// reads as U+FFFD here.
void CheckRead(TIconv& toUtf8, TIconv& toUtf16, const std::string& bytes, std::uint16_t page) {
    std::string utf8;
    std::u16string utf16;
    // The conversions return an error object that tests as false on success. Undefined bytes are
    // no error here, so this must hold for every input.
    ASSERT_FALSE(CodePageToUtf8(bytes, page, utf8));
    ASSERT_FALSE(CodePageToUtf16(bytes, page, utf16));
    EXPECT_EQ(CodePageUtf8Length(bytes, page), utf8.size());
    // The length function counts bytes, while size() counts two-byte units.
    EXPECT_EQ(CodePageUtf16Length(bytes, page), 2 * utf16.size());
    auto expected8 = toUtf8.Convert(bytes);
    auto expected16 = toUtf16.Convert(bytes);
    // Where iconv refuses the text there is nothing to compare with, so only the presence of the
    // replacement character is checked.
    if (!expected8) {
        EXPECT_NE(utf8.find("\xEF\xBF\xBD"), std::string::npos) << page;
        return;
    }
    ASSERT_TRUE(expected16.has_value());
    ASSERT_EQ(utf8, *expected8) << "code page " << page << " bytes " << std::hex
                                << static_cast<unsigned>(static_cast<unsigned char>(bytes[0]));
    ASSERT_EQ(Utf16Bytes(utf16), *expected16) << "code page " << page;
}

TEST(CodePageGolden, EveryLanguageCodePageHasTables) {
    for (std::uint16_t page : LanguageCodePages()) EXPECT_TRUE(IsKnownCodePage(page)) << page;
}

// Each page is read with 256 single bytes and 65536 pairs, 65792 texts in all.
TEST(CodePageGolden, EveryByteAndBytePairReadsAsIconvReadsIt) {
    for (std::uint16_t page : LanguageCodePages()) {
        TIconv toUtf8("UTF-8", Name(page));
        TIconv toUtf16("UTF-16LE", Name(page));
        ASSERT_TRUE(toUtf8.Valid() && toUtf16.Valid()) << page;
        for (unsigned first = 0; first < 256; ++first) {
            const std::string one(1, static_cast<char>(first));
            CheckRead(toUtf8, toUtf16, one, page);
            for (unsigned second = 0; second < 256; ++second)
                CheckRead(toUtf8, toUtf16, one + static_cast<char>(second), page);
            // A fatal assertion in CheckRead leaves only that function. Without this test, one
            // wrong table could go on to report thousands of failures.
            if (testing::Test::HasFatalFailure()) return;
        }
    }
}

TEST(CodePageGolden, EveryCharacterWritesAsIconvWritesIt) {
    for (std::uint16_t page : LanguageCodePages()) {
        TIconv fromUtf8(Name(page), "UTF-8");
        ASSERT_TRUE(fromUtf8.Valid()) << page;
        // The whole Basic Multilingual Plane but the surrogates, and a
        // character beyond it.
        for (char32_t c = 0; c <= 0x10000; ++c) {
            // Surrogates are not characters and have no valid UTF-8 form.
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            std::string utf8;
            AppendUtf8(c, utf8);
            std::u16string utf16;
            if (c < 0x10000) {
                utf16.push_back(static_cast<char16_t>(c));
            } else {
                // One character but two UTF-16 units, a surrogate pair, so the path for pairs is
                // tested as well.
                utf16 = u"\U00010000";
            }
            std::string ours8, ours16;
            const TTextError error8 = Utf8ToCodePage(utf8, page, ours8);
            const TTextError error16 = Utf16ToCodePage(utf16, page, ours16);
            auto expected = fromUtf8.Convert(utf8);
            // Whatever iconv cannot write, both of our encoders must refuse as unmappable, and the
            // UTF-8 one must also name the character.
            if (!expected) {
                // The unary plus turns the char32_t into a plain integer, which the stream prints
                // as a hexadecimal number.
                ASSERT_EQ(error8.fault, TTextFault::Unmappable) << page << " U+" << std::hex << +c;
                ASSERT_EQ(error16.fault, TTextFault::Unmappable) << page;
                EXPECT_EQ(error8.character, c);
                continue;
            }
            ASSERT_FALSE(error8) << page << " U+" << std::hex << +c;
            ASSERT_FALSE(error16) << page;
            ASSERT_EQ(ours8, *expected) << page << " U+" << std::hex << +c;
            ASSERT_EQ(ours16, *expected) << page;
        }
    }
}

// Longer texts mixing letters and marks read and write as iconv does.
TEST(CodePageGolden, MixedTextsMatchIconv) {
    // The text ends with several mark bytes after a single letter, a run longer than the pairs
    // tested above.
    const std::string vietnamese = "Vi\xea\xf2t Nam: ti\xea\xecng Vi\xea\xf2t, a\xcc\xcc\xd2";
    const std::string hebrew = "\xf9\xcc\xd1\xec\xe5\xed \xf9\xd1\xcc";
    TIconv vn("UTF-8", "CP1258");
    TIconv he("UTF-8", "CP1255");
    TIconv vnUtf16("UTF-16LE", "CP1258");
    TIconv heUtf16("UTF-16LE", "CP1255");
    CheckRead(vn, vnUtf16, vietnamese, 1258);
    CheckRead(he, heUtf16, hebrew, 1255);
    TIconv back(Name(1258), "UTF-8");
    std::string utf8, bytes;
    ASSERT_FALSE(CodePageToUtf8(vietnamese, 1258, utf8));
    ASSERT_FALSE(Utf8ToCodePage(utf8, 1258, bytes));
    // Compared with iconv's own writing of the same UTF-8, not with the starting bytes, as reading
    // and writing back need not restore the same sequence of letters and marks. If iconv refuses
    // the text, value() throws and the test fails.
    EXPECT_EQ(bytes, back.Convert(utf8).value());
}

}  // namespace
