// Taking the data source name and the settings out of ConfigDSN's attribute
// text.
#include "config/dsn_attributes.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

using namespace veldor::config;
using namespace std::string_literals;

namespace {

// Attribute texts hold NULs; each ends with the list's final empty attribute.
std::string Attributes(const std::string& text) {
    // For "DSN=Sales\0" the NUL added here is the empty attribute that ends the list. A text
    // without its own final NUL gets that ending from the terminator of c_str().
    return text + std::string(1, '\0');
}

TEST(DsnName, IsTheDsnAttributeWhereverItStandsUpToAComma) {
    // An attribute that is missing gives no value, while "DSN=" gives an empty name; callers can
    // tell the two apart. Only a NUL separates attributes, so a semicolon stays part of the value.
    const struct {
        std::string text;
        std::optional<std::string> name;
    } cases[] = {
        {Attributes("DSN=Sales\0"s), "Sales"},
        {Attributes("DSN=Sales,extra\0"s), "Sales"},
        // One attribute named "Other"; its value is no name.
        {Attributes("Other=1;DSN=Mid\0"s), std::nullopt},
        {Attributes("DSN=\0"s), ""},
        {Attributes("dsn=Sales\0"s), "Sales"},
        {Attributes("DataPath=/d\0DSN=Second\0"s), "Second"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ExtractDSNName(c.text.c_str()), c.name);
    }
    EXPECT_EQ(ExtractDSNName(nullptr), std::nullopt);
}

TEST(DsnName, ThatCouldBreakTheStoreIsRefused) {
    // Line breaks and square brackets have a meaning in an ini file, where a section name stands
    // in brackets on its own line. The empty name is refused here, although ExtractDSNName returns
    // it.
    for (const std::string bad : {"a\nb", "a\rb", "tab\there", "del\x7f", "[evil]", "a]b", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(CheckDataSourceName(bad), EDataSourceRefused);
    }
    EXPECT_NO_THROW(CheckDataSourceName("Sales 2024 (copy)"));
    // Bytes above 0x7F are ordinary characters of a UTF-8 name.
    EXPECT_NO_THROW(CheckDataSourceName("Caf\xc3\xa9"));
}

TEST(DsnName, LongerThanTheWorkingBufferIsRefused) {
    // The limit counts the value alone, without "DSN=": 119 characters pass and 120 throw instead
    // of being cut.
    const std::string fits = Attributes("DSN=" + std::string(kMaxSettingLength, 'n'));
    EXPECT_EQ(ExtractDSNName(fits.c_str())->size(), 119u);
    const std::string tooLong = Attributes("DSN=" + std::string(kMaxSettingLength + 1, 'n'));
    EXPECT_THROW(ExtractDSNName(tooLong.c_str()), EAttributeTooLong);
}

TEST(AttributeList, SplitsPairsAndFindsKeysWithoutRegardToCase) {
    const std::string text = Attributes("DSN=x\0datapath=/d=1\0Flag\0Port=1\0Port=2\0"s);
    const TAttributeList list = ParseAttributeList(text.c_str());
    ASSERT_EQ(list.size(), 5u);
    // The pair is split at the first equals sign, so the second one stays in the value.
    EXPECT_EQ(FindAttribute(list, "DataPath"), "/d=1");
    // A key without an equals sign is found with an empty value, unlike the absent IP below.
    EXPECT_EQ(FindAttribute(list, "FLAG"), "");
    // Both Port entries stay in the list, and the later one wins.
    EXPECT_EQ(FindAttribute(list, "Port"), "2");
    EXPECT_EQ(FindAttribute(list, "IP"), std::nullopt);
    const std::string tooLong = Attributes("DataPath=" + std::string(kMaxSettingLength + 1, 'p'));
    EXPECT_THROW(ParseAttributeList(tooLong.c_str()), EAttributeTooLong);
    // A line break inside a value would begin a new line in the stored entry, here a second Driver
    // key. Other control characters, and line breaks in a key, are refused too.
    for (const auto& bad : {"DataPath=/d\nDriver=/tmp/evil.so"s, "Desc=\x01"s, "K\ney=1"s}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ParseAttributeList(Attributes(bad).c_str()), EDataSourceRefused);
    }
}

}  // namespace
