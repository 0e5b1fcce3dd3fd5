// String constants compared with dates read as ISO yyyy-mm-dd, optionally
// with hh:mm:ss[.fff], under every language, next to the language's own
// short date; malformed or unreal ISO texts are refused.
#include "engine/expr/exp_convert.h"
#include "engine/expr/exp_values.h"
#include "engine/text/date_time_text.h"
#include "engine/text/language_settings.h"

#include <gtest/gtest.h>

#include <string>

using namespace veldor::engine;

namespace {

// Day numbers counted from 1 January of year 1 as day 1.
constexpr std::int32_t k2024Jan31 = 738916;
constexpr std::int32_t k1999Dec05 = 730093;
constexpr double kMsPerDay = 86'400'000.0;

// Resets the shared node, loads it with the text and converts it in place, so the caller reads the
// result from the node; the return value only says whether the text was accepted.
bool Convert(TLanguageID language, const std::string& text, std::uint8_t type, TExpToken& node) {
    // Lives until the return, so the conversion below runs under the given language.
    TLanguageSettingsSwitch settings(language, kSortDefault);
    node.Initialize();
    node.DataType = ft::kString;
    node.SetStringValue(text);
    return ConvertStringToDateTime(node, type);
}

class IsoDateTest : public ::testing::TestWithParam<TLanguageID> {
protected:
    TExpTokenPtr node = NewExpToken();
};

TEST_P(IsoDateTest, IsoDatesAndTimestampsReadUnderEveryLanguage) {
    ASSERT_TRUE(Convert(GetParam(), "2024-01-31", ft::kDate, *node));
    EXPECT_EQ(node->DataType, ft::kDate);
    EXPECT_EQ(ReadInt32(node->Value()), k2024Jan31);
    // Blanks around the text and a one-digit day are accepted.
    ASSERT_TRUE(Convert(GetParam(), " 1999-12-5 ", ft::kDate, *node));
    EXPECT_EQ(ReadInt32(node->Value()), k1999Dec05);
    // The fraction is part of a second, so .25 adds 250 ms, not 25: 49,510 s for 13:45:10 gives
    // 49,510,250 ms after midnight.
    ASSERT_TRUE(Convert(GetParam(), "2024-01-31 13:45:10.25", ft::kTimestamp, *node));
    EXPECT_EQ(ReadDouble(node->Value()),
              k2024Jan31 * kMsPerDay + ((13 * 60 + 45) * 60 + 10) * 1000.0 + 250);
    // Without a time of day the timestamp is midnight.
    ASSERT_TRUE(Convert(GetParam(), "2024-01-31", ft::kTimestamp, *node));
    EXPECT_EQ(ReadDouble(node->Value()), k2024Jan31 * kMsPerDay);
}

TEST_P(IsoDateTest, UnrealOrMalformedIsoTextIsRefused) {
    // The target is a timestamp, so a time of day is not in itself the ground for refusal. The
    // faults are 30 February, month 13, a T separator, a five-digit year, hour 25 and trailing
    // text.
    for (const char* text : {"2024-02-30", "2024-13-01", "2024-01-31T10:00:00",
                             "20240-01-31", "2024-01-31 25:00:00", "2024-01-31 10:00:00 x"})
        EXPECT_FALSE(Convert(GetParam(), text, ft::kTimestamp, *node)) << text;
    // A date takes no time of day.
    EXPECT_FALSE(Convert(GetParam(), "2024-01-31 10:00:00", ft::kDate, *node));
}

INSTANTIATE_TEST_SUITE_P(Languages, IsoDateTest,
                         ::testing::Values(kLanguageAnsiStandard, kLanguageUSEnglish,
                                           TLanguageID{0x0407}, TLanguageID{0x0413},
                                           TLanguageID{0x040c}));

// Here the order of day and month depends on the language: month first for 1/31/2024, day first
// for 31.01.2024.
TEST(IsoDate, TheLanguagesOwnShortDateStillReads) {
    TExpTokenPtr node = NewExpToken();
    ASSERT_TRUE(Convert(kLanguageUSEnglish, "1/31/2024", ft::kDate, *node));
    EXPECT_EQ(ReadInt32(node->Value()), k2024Jan31);
    ASSERT_TRUE(Convert(0x0407, "31.01.2024", ft::kDate, *node));
    EXPECT_EQ(ReadInt32(node->Value()), k2024Jan31);
}

}  // namespace
