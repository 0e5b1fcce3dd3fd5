// String comparison, LIKE matching, case mapping and character maps under
// language 0 (bytes) and under languages with their collation tables.
#include "engine/text/char_maps.h"
#include "engine/text/collation.h"

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

using namespace veldor::engine;

namespace {

constexpr TLanguageID kGerman = 0x0407;
constexpr TLanguageID kFrench = 0x040c;
constexpr TLanguageID kDanish = 0x0406;
constexpr TLanguageID kSpanishTraditional = 0x040a;
constexpr TLanguageID kSpanishModern = 0x0c0a;
constexpr TLanguageID kTurkish = 0x041f;

struct CompareCase {
    TLanguageID language;
    TSortID sort;
    const char* a;
    const char* b;
    std::size_t length;
    bool noCase;
    int expected;
};

// Texts are Windows-1252 (the code page of every language used here).
const CompareCase kCompareCases[] = {
    // Language 0: bytes; lower-case letters are greater unless no case is set.
    {0, 0, "abc", "ABD", 0, false, 1},
    {0, 0, "abc", "ABD", 0, true, -1},
    {0, 0, "abc", "ABC", 0, true, 0},
    {0, 0, "ab", "abc", 0, false, -1},
    {0, 0, "", "", 0, false, 0},
    {0, 0, "\xe9", "e", 0, false, 1},     // no accent folding under language 0
    {0, 0, "\xe9", "\xc9", 0, true, 0},   // US-English upper case of e-acute
    {0, 0, "abcX", "abcY", 3, false, 0},  // only the first three characters
    {0, 0, "ab", "abc", 3, false, -1},    // the length stops at the zero
    // German default: accents do not count, case does (lower first).
    {kGerman, 0, "M\xfcller", "Muller", 0, false, 0},
    {kGerman, 0, "M\xfcller", "Mueller", 0, false, 1},
    {kGerman, 0, "m\xfcller", "M\xfcller", 0, false, -1},
    {kGerman, 0, "m\xfcller", "M\xfcller", 0, true, 0},
    {kGerman, 0,
     "Stra\xdf"
     "e",
     "Strasse", 0, false, 0},                         // sharp s expands to ss
    {kGerman, 0, "C\xe6sar", "Caesar", 0, false, 0},  // the ae ligature expands
    {kGerman, 0, "co-op", "coop", 0, false, -1},      // punctuation counts
    // German phone book: umlauts expand to the vowel and e.
    {kGerman, 1, "M\xfcller", "Mueller", 0, false, 0},
    {kGerman, 1, "M\xfcller", "Muller", 0, false, -1},  // "mue" before "mul"
    {kGerman, 1, "\xc4rger", "Aerger", 0, false, 0},
    // Danish: the ligature is a letter of its own after z.
    {kDanish, 0,
     "\xe6"
     "ble",
     "zebra", 0, false, 1},
    // Traditional Spanish: "ch" and "ll" are letters after c and l.
    {kSpanishTraditional, 0, "chico", "cuna", 0, false, 1},
    {kSpanishTraditional, 0, "llama", "luz", 0, false, 1},
    {kSpanishModern, 0, "chico", "cuna", 0, false, -1},
    {kSpanishModern, 0, "llama", "luz", 0, false, -1},
    // French: accents ignored, case counted.
    {kFrench, 0, "r\xe9sum\xe9", "resume", 0, false, 0},
    {kFrench, 0, "Resume", "resume", 0, false, 1},
    {kFrench, 0, "Resume", "resume", 0, true, 0},
    {kFrench, 0, "resumeA", "resumeB", 6, false, 0},
};

TEST(CompareStrings, FollowsTheLanguageAndTheFlags) {
    for (const CompareCase& c : kCompareCases) {
        EXPECT_EQ(CompareStrings(c.language, c.sort, c.a, c.b, c.length, c.noCase), c.expected)
            << "language " << c.language << " sort " << c.sort << ": '" << c.a << "' vs '" << c.b
            << "' length " << c.length << (c.noCase ? " no case" : "");
        EXPECT_EQ(CompareStrings(c.language, c.sort, c.b, c.a, c.length, c.noCase), -c.expected)
            << "reversed: '" << c.b << "' vs '" << c.a << "'";
    }
}

TEST(CompareStrings, ComparesStringsOfAnyLengthInFull) {
    // 300 equal characters and a difference after them: a length taken
    // modulo 256 would stop before it.
    std::string a(300, 'x');
    std::string b = a;
    a += 'a';
    b += 'b';
    for (TLanguageID language : {TLanguageID{0}, kGerman}) {
        EXPECT_EQ(CompareStrings(language, 0, a.c_str(), b.c_str(), 0, false), -1);
        EXPECT_EQ(CompareStrings(language, 0, a.c_str(), b.c_str(), 0, true), -1);
        EXPECT_EQ(CompareStrings(language, 0, a.c_str(), b.c_str(), 301, false), -1);
    }
}

TEST(CompareStrings, LeavesTheCallersBuffersUnchanged) {
    char a[] = "m\xfcller abc";
    char b[] = "MUELLER ABD";
    for (TLanguageID language : {TLanguageID{0}, kGerman}) {
        CompareStrings(language, 0, a, b, 0, true);
        EXPECT_STREQ(a, "m\xfcller abc");
        EXPECT_STREQ(b, "MUELLER ABD");
    }
}

TEST(CompareStrings, NeverReadsPastTheTerminatingZero) {
    // Exactly sized heap copies, so a read past the zero shows under the
    // address sanitizer; the bytes after the zero must not count either.
    auto copy = [](const char* text, std::size_t size) {
        auto buffer = std::make_unique<char[]>(size);
        std::memcpy(buffer.get(), text, size);
        return buffer;
    };
    auto a = copy("ab\0X", 4);
    auto b = copy("ab\0Y", 4);
    auto shortText = copy("ab", 3);
    for (TLanguageID language : {TLanguageID{0}, kGerman}) {
        for (bool noCase : {false, true}) {
            EXPECT_EQ(CompareStrings(language, 0, a.get(), b.get(), 4, noCase), 0);
            EXPECT_EQ(CompareStrings(language, 0, shortText.get(), a.get(), 200, noCase), 0);
        }
    }
}

// Hungarian doubles a digraph by doubling its first letter ("ssz" is "sz"
// twice, "ggy" "gy" twice, "tty" "ty" twice); the three-byte contractions
// give ICU's order (the golden test checks the same words against ICU).
TEST(CompareStrings, HungarianDoubledDigraphs) {
    constexpr TLanguageID kHungarian = 0x040e;
    struct Case {
        const char* less;
        const char* greater;
    };
    const Case cases[] = {
        {"aszpirin", "asszony"}, {"hatvan", "hattyu"}, {"megy", "meggy"},
        {"kelly", "kellyes"},    {"hosszu", "hoszt"},  {"ennyi", "enyv"},
        {"rizs", "rizzsel"},     {"locs", "loccsan"},  {"dz", "dzs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.less) + " < " + c.greater);
        EXPECT_EQ(CompareStrings(kHungarian, 0, c.less, c.greater, 0, false), -1);
        EXPECT_EQ(CompareStrings(kHungarian, 0, c.greater, c.less, 0, false), 1);
    }
    EXPECT_EQ(CompareStrings(kHungarian, 0, "meggy", "Meggy", 0, true), 0);
}

TEST(CompareBytes, UnsignedWithDescendingAndNullFirstArgument) {
    EXPECT_EQ(CompareBytes("\x80", "\x7f", 1, false), 1);
    EXPECT_EQ(CompareBytes("\x80", "\x7f", 1, true), -1);
    EXPECT_EQ(CompareBytes("abc", "abd", 2, false), 0);
    EXPECT_EQ(CompareBytes("abc", "abd", 3, false), -1);
    EXPECT_EQ(CompareBytes(nullptr, "a", 1, false), 1);
}

TEST(CompareChar, AccentsCountOnlyInTheFullComparison) {
    TLocaleID german = MakeLocaleID(kGerman, 0);
    EXPECT_EQ(CompareChar(german, '\xe9', 'e'), 1);
    EXPECT_EQ(CompareCharNoAccent(german, '\xe9', 'e'), 0);
    EXPECT_EQ(CompareCharNoAccent(german, 'E', 'e'), 1);
    EXPECT_EQ(CompareChar(german, 'b', 'A'), 1);
    EXPECT_EQ(LikeCompareChar(kGerman, 0, '\xe9', 'e'), 0);
    EXPECT_EQ(LikeCompareChar(0, 0, '\xe9', 'e'), 1);
}

struct LikeCase {
    TLanguageID language;
    const char* text;
    const char* pattern;
    bool matches;
};

const LikeCase kLikeCases[] = {
    {0, "abc", "a%c", true},
    {0, "ac", "a%c", true},
    {0, "ab", "a%c", false},
    {0, "abcbc", "a%c", true},
    {0, "abcd", "a%c", false},
    {0, "abc", "a_c", true},
    {0, "ac", "a_c", false},
    {0, "abbc", "a_c", false},
    {0, "", "%", true},
    {0, "", "", true},
    {0, "a", "", false},
    {0, "", "_", false},
    {0, "xyz", "%%", true},
    {0, "banana", "%an%na", true},
    {0, "banana", "b%n_", true},
    {0, "banana", "%x%", false},
    {0, "50%", "50\\%", false},  // no escape character
    {0, "abc", "ABC", false},
    {0, "caf\xe9", "cafe", false},
    // Under a language accents match their plain letters; case still counts.
    {kGerman, "caf\xe9", "cafe", true},
    {kGerman, "caf\xe9", "caf_", true},
    {kGerman, "caf\xe9", "CAFE", false},
    {kGerman, "Caf\xe9", "caf%", false},
    {kFrench, "\xc9t\xe9", "Ete", true},
};

TEST(LikeString, MatchesPatterns) {
    for (const LikeCase& c : kLikeCases) {
        EXPECT_EQ(LikeString(c.language, 0, c.text, c.pattern), c.matches)
            << "language " << c.language << ": '" << c.text << "' LIKE '" << c.pattern << "'";
    }
}

TEST(CaseMapping, UsesTheLanguagesRules) {
    // Language 0 maps as US English, the letters of the code page included.
    EXPECT_EQ(UpperString(0, 0, std::string_view("abc \xe9\xff\xdf")), "ABC \xc9\x9f\xdf");
    EXPECT_EQ(LowerString(0, 0, std::string_view("ABC \xc9")), "abc \xe9");
    // Turkish has a dotted capital I (0xDD in its code page) and a dotless small i.
    EXPECT_EQ(UpperString(kTurkish, 0, std::string_view("i")), "\xdd");
    EXPECT_EQ(LowerString(kTurkish, 0, std::string_view("I")), "\xfd");
    char text[] =
        "Gr\xfc\xdf"
        "e";
    UpperString(kGerman, 0, text, text);  // in place
    EXPECT_STREQ(text,
                 "GR\xdc\xdf"
                 "E");
}

TEST(CharMaps, IdentityUnderLanguageZeroAndCachedPerLanguage) {
    TCharMap map;
    GetLanguageCharMap(0, 0, map);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(map[i], i);

    const TCharMap& german = LanguageCharMaps().GetCharMap(kGerman, 0);
    EXPECT_EQ(&german, &LanguageCharMaps().GetCharMap(kGerman, 0));
    EXPECT_NE(&german, &LanguageCharMaps().GetCharMap(kGerman, 1));
    // Letters in alphabetical order, the small letter first, accents after.
    auto position = [&](unsigned char c) {
        for (int i = 0; i < 256; ++i) {
            if (german[i] == c) return i;
        }
        return -1;
    };
    EXPECT_LT(position('a'), position('A'));
    EXPECT_LT(position('A'), position('\xe4'));
    EXPECT_LT(position('\xe4'), position('b'));
    EXPECT_LT(position('z'), position('\xfe'));
}

}  // namespace
