// The language list, the sort orders and the identifiers built from them.
#include "engine/text/language_list.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace veldor::engine;

namespace {

// Checks the language table through its lookups: position to identifier and back, name to
// identifier, identifier to code page, and position to the sort orders a language offers. Most
// lookups take either a table index or a language identifier, so the tests convert between the two
// before comparing the answers. The last test checks the bit layout on which the others rest: a
// language identifier packs a primary language and a sublanguage, and a locale identifier adds the
// sort above them.
TEST(LanguageList, HoldsTheLanguagesInOrder) {
    auto list = GetLanguageConstants();
    ASSERT_EQ(list.size(), 99u);
    EXPECT_STREQ(list[0].name, "ANSI Standard");
    EXPECT_EQ(list[0].id, 0);
    EXPECT_STREQ(list[28].name, "English (USA)");
    EXPECT_STREQ(list[48].name, "German (Standard)");
    EXPECT_STREQ(list[52].name, "German (Liechtenstein)");
    EXPECT_STREQ(list[98].name, "Vietnamese");
    EXPECT_EQ(list[98].id, 0x042a);
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The round trip also proves the identifiers unique: if two entries shared one, the lookup
        // could give back only one index and the other entry would fail.
        EXPECT_EQ(GetIndexFromLanguageID(list[i].id), static_cast<int>(i)) << list[i].name;
        EXPECT_EQ(GetLanguageIDFromIndex(static_cast<int>(i)), list[i].id);
    }
    // Failure is -1 and not 0, because 0 is the identifier of the first entry.
    EXPECT_EQ(GetLanguageIDFromIndex(-1), -1);
    EXPECT_EQ(GetLanguageIDFromIndex(99), -1);
    EXPECT_EQ(GetIndexFromLanguageID(0x0999), -1);
}

TEST(LanguageList, NamesCompareWithoutCase) {
    EXPECT_TRUE(IsValidLanguageConstant("english (usa)"));
    EXPECT_EQ(ConvertLanguageConstantToID("english (usa)"), 0x0409);
    EXPECT_EQ(ConvertLanguageConstantToID("GERMAN (SWISS)"), 0x0807);
    EXPECT_FALSE(IsValidLanguageConstant("English"));
    // An unknown name gives 0, the same value as "ANSI Standard", so only IsValidLanguageConstant
    // tells the two apart.
    EXPECT_EQ(ConvertLanguageConstantToID("Klingon"), 0);
}

// One language for each code page in the table, with 1252 checked for both language 0 and German.
TEST(LanguageList, CodePagesFollowTheScript) {
    EXPECT_EQ(GetLanguageCodePage(0), 1252);
    EXPECT_EQ(GetLanguageCodePage(0x0407), 1252);
    EXPECT_EQ(GetLanguageCodePage(0x0405), 1250);  // Czech
    EXPECT_EQ(GetLanguageCodePage(0x0419), 1251);  // Russian
    EXPECT_EQ(GetLanguageCodePage(0x0408), 1253);  // Greek
    EXPECT_EQ(GetLanguageCodePage(0x041f), 1254);  // Turkish
    EXPECT_EQ(GetLanguageCodePage(0x040d), 1255);  // Hebrew
    EXPECT_EQ(GetLanguageCodePage(0x0429), 1256);  // Farsi
    EXPECT_EQ(GetLanguageCodePage(0x0426), 1257);  // Latvian
    EXPECT_EQ(GetLanguageCodePage(0x041e), 874);   // Thai
    EXPECT_EQ(GetLanguageCodePage(0x042a), 1258);  // Vietnamese
}

TEST(SortOrders, PhoneBookOnlyForTheGermanLanguages) {
    for (int index = 0; index < 99; ++index) {
        // The German variants sit together at indexes 48 to 52, so inserting a language before
        // them moves this range and the fixed positions in the first test.
        bool german = index >= 48 && index <= 52;
        auto id = static_cast<TLanguageID>(GetLanguageIDFromIndex(index));
        std::vector<std::string> names;
        GetSortIDs(index, names);
        // An assertion that stops the test, because names[0] is read next and must exist.
        ASSERT_EQ(names.size(), german ? 2u : 1u) << index;
        EXPECT_EQ(names[0], "Default Order");
        EXPECT_TRUE(IsValidSortConstant(id, "default order"));
        EXPECT_EQ(IsValidSortConstant(id, "German Phone Book Order"), german) << index;
        EXPECT_EQ(IsLanguageAvailable(id, kSortGermanPhoneBook), german);
    }
    // The sort lookups below take the language's index, while ConvertSortConstantToID takes its
    // identifier.
    int german = GetIndexFromLanguageID(0x0c07);
    EXPECT_EQ(ConvertSortConstantToID(0x0c07, "german phone book order"), 1);
    EXPECT_EQ(GetSortIDFromIndex(german, 1), 1);
    EXPECT_EQ(GetIndexFromSortID(german, 1), 1);
    EXPECT_EQ(GetSortIDStringFromIndex(german, 0), "SRT_DEFAULT");
    EXPECT_EQ(GetSortIDStringFromIndex(german, 1), "SRT_GERMAN_PHONE_BOOK");
    // Language 0 has one sort, so index 1 and sort 1 are both out of range for it: -1 from the
    // numeric lookups, an empty string from the name lookup.
    EXPECT_EQ(GetSortIDFromIndex(0, 1), -1);
    EXPECT_EQ(GetIndexFromSortID(0, 1), -1);
    EXPECT_EQ(GetSortIDStringFromIndex(0, 1), "");
}

TEST(Identifiers, LanguageAndLocaleIDs) {
    EXPECT_EQ(MakeLanguageID(0x07, 1), 0x0407);
    // The sublanguage starts at bit 10: 3 shifted left by 10 is 0x0c00, and with 0x0a that makes
    // 0x0c0a.
    EXPECT_EQ(MakeLanguageID(0x0a, 3), 0x0c0a);
    EXPECT_EQ(MakeLanguageID(0x107, 1), 0x0407);  // the primary language's low 8 bits
    // The sort starts at bit 16, so sort 1 adds 0x10000 to the language's 0x0407.
    EXPECT_EQ(MakeLocaleID(0x0407, 1), 0x10407u);
    EXPECT_EQ(LanguageOfLocale(0x10407), 0x0407);
    EXPECT_EQ(SortOfLocale(0x10407), 1);
}

}  // namespace
