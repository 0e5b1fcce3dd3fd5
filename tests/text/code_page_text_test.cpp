// The text boundary's own rules: what counts as invalid client text, what
// cannot be written, and how undefined and composed table bytes read.
#include "engine/text/code_page_text.h"

#include <string>

#include <gtest/gtest.h>

using namespace veldor::engine;

namespace {

TEST(CodePageText, WritesClientTextInTheTableCodePage) {
    std::string bytes;
    ASSERT_FALSE(Utf8ToCodePage("Caf\xC3\xA9 \xE2\x82\xAC", 1252, bytes));
    EXPECT_EQ(bytes, "Caf\xE9 \x80");
    ASSERT_FALSE(Utf8ToCodePage("\xD0\x96\xD0\xB8", 1251, bytes));  // "Жи"
    EXPECT_EQ(bytes, "\xC6\xE8");
    ASSERT_FALSE(Utf16ToCodePage(u"\u0416\u0438", 1251, bytes));
    EXPECT_EQ(bytes, "\xC6\xE8");
    // A precomposed Vietnamese letter is written as its base and mark.
    ASSERT_FALSE(Utf8ToCodePage("\xE1\xBA\xA1", 1258, bytes));  // U+1EA1
    EXPECT_EQ(bytes, "a\xF2");
}

TEST(CodePageText, RefusesInvalidUtf8WhereItStarts) {
    struct Case {
        const char* text;
        std::size_t offset;
    } cases[] = {
        {"ab\x80", 2},         // a lone continuation byte
        {"a\xC0\x80", 1},      // overlong NUL
        {"a\xE0\x80\xAF", 1},  // overlong "/"
        {"\xED\xA0\x80", 0},   // a surrogate
        {"x\xE2\x82", 1},      // cut short at the end
        {"x\xE2"
         "A"
         "\xAC",
         1},                      // cut short by an ASCII byte
        {"\xF4\x90\x80\x80", 0},  // beyond U+10FFFF
        {"\xF5\x80\x80\x80", 0},
        {"\xFF", 0},
    };
    for (const auto& c : cases) {
        std::string bytes;
        const TTextError error = Utf8ToCodePage(c.text, 1252, bytes);
        EXPECT_EQ(error.fault, TTextFault::InvalidUtf8) << c.text;
        EXPECT_EQ(error.offset, c.offset) << c.text;
    }
}

TEST(CodePageText, RefusesCharactersTheCodePageCannotWrite) {
    std::string bytes;
    TTextError error = Utf8ToCodePage("ab\xD0\x96", 1252, bytes);  // "Ж"
    EXPECT_EQ(error.fault, TTextFault::Unmappable);
    EXPECT_EQ(error.offset, 2u);
    EXPECT_EQ(error.character, U'\u0416');
    EXPECT_EQ(bytes, "ab");
    EXPECT_EQ(DescribeTextError(error, 1252),
              "The character U+0416 at position 2 has no equivalent in code page 1252");
    // Nothing outside the Basic Multilingual Plane has a byte.
    error = Utf8ToCodePage("\xF0\x9F\x98\x80", 1252, bytes);
    EXPECT_EQ(error.fault, TTextFault::Unmappable);
    EXPECT_EQ(error.character, U'\U0001F600');
    error = Utf16ToCodePage(u"a\U0001F600", 1252, bytes);
    EXPECT_EQ(error.fault, TTextFault::Unmappable);
    EXPECT_EQ(error.offset, 1u);
}

TEST(CodePageText, RefusesUnpairedSurrogates) {
    const std::u16string lone[] = {std::u16string(1, char16_t{0xD800}),
                                   std::u16string{u'a', char16_t{0xDC00}},
                                   std::u16string{char16_t{0xD800}, u'a'}};
    for (const auto& text : lone) {
        std::string bytes;
        EXPECT_EQ(Utf16ToCodePage(text, 1252, bytes).fault, TTextFault::InvalidUtf16);
    }
}

TEST(CodePageText, ReadsTableTextWithLengthsInOutputBytes) {
    std::string utf8;
    std::u16string utf16;
    ASSERT_FALSE(CodePageToUtf8("Caf\xE9 \x80", 1252, utf8));
    EXPECT_EQ(utf8, "Caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(CodePageUtf8Length("Caf\xE9 \x80", 1252), 9u);
    EXPECT_EQ(CodePageUtf16Length("Caf\xE9 \x80", 1252), 12u);
    // An undefined byte reads as U+FFFD; it is never dropped.
    ASSERT_FALSE(
        CodePageToUtf8("a\x81"
                       "b",
                       1252, utf8));
    EXPECT_EQ(utf8,
              "a\xEF\xBF\xBD"
              "b");
    // A base and a mark read as one precomposed letter, as iconv reads them.
    ASSERT_FALSE(CodePageToUtf16("a\xF2", 1258, utf16));
    EXPECT_EQ(utf16, u"\u1EA1");
    EXPECT_EQ(CodePageUtf8Length("a\xF2", 1258), 3u);
}

TEST(CodePageText, UnknownCodePagesAreAnError) {
    std::string bytes;
    EXPECT_FALSE(IsKnownCodePage(437));
    EXPECT_EQ(Utf8ToCodePage("a", 437, bytes).fault, TTextFault::UnknownCodePage);
    EXPECT_EQ(CodePageToUtf8("a", 437, bytes).fault, TTextFault::UnknownCodePage);
    EXPECT_EQ(DescribeTextError({TTextFault::UnknownCodePage, 0, 0}, 437),
              "Code page 437 is not supported");
}

TEST(CodePageText, Utf8SequenceLengths) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x80";
    EXPECT_EQ(Utf8SequenceLength(text, 0), 1u);
    EXPECT_EQ(Utf8SequenceLength(text, 1), 2u);
    EXPECT_EQ(Utf8SequenceLength(text, 3), 3u);
    EXPECT_EQ(Utf8SequenceLength(text, 6), 4u);
    EXPECT_EQ(Utf8SequenceLength(text, 10), 0u);
    EXPECT_EQ(Utf8SequenceLength(text, 11), 0u);
}

}  // namespace
