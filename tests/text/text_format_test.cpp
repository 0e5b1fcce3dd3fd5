// Date, time, timestamp, number and currency text under the settings of
// language 0, US English, German and French, and round trips under every
// language.
#include "engine/text/date_time_text.h"
#include "engine/text/number_text.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace veldor::engine;

namespace {

// Checks that dates, times, timestamps, numbers and amounts become the expected text and are read
// back to the same value. Dates are day numbers, times are milliseconds of the day, a timestamp
// combines both in a double, and amounts are integers scaled by 10,000. Most tests pass a settings
// object from SettingsOf, which leaves the shared settings alone. The last test instead installs
// each language in turn and calls the overloads that take no settings.
constexpr TLanguageID kUSEnglish = 0x0409;
constexpr TLanguageID kGerman = 0x0407;
constexpr TLanguageID kFrench = 0x040c;

// Returns a separate copy of the language's defaults under sort 0, so a test can hold several
// languages at once.
TLanguageSettings SettingsOf(TLanguageID language) {
    TLanguageSettings s;
    GetDefaultLanguageSettings(language, 0, s);
    return s;
}

// Encodes a date the test expects to be valid. A failure is recorded here but does not stop the
// caller, which goes on with whatever number it gets.
std::int32_t Day(int year, int month, int day) {
    std::int32_t number = 0;
    EXPECT_TRUE(EncodeDate({year, month, day}, number));
    return number;
}

// Milliseconds since midnight, so Time(1, 2, 0) is 3,720,000; like Day, it records a failure and
// carries on.
std::int32_t Time(int hour, int minute, int second, int ms = 0) {
    std::int32_t number = 0;
    EXPECT_TRUE(EncodeTime({hour, minute, second, ms}, number));
    return number;
}

// Fixes the numbering the other tests build on: known days, leap years, weekdays, the last valid
// date and the values that must be refused.
TEST(Calendar, DayNumbersCountFromTheFirstOfJanuaryOfYearOne) {
    EXPECT_EQ(Day(1, 1, 1), 1);
    EXPECT_EQ(Day(1899, 12, 30), kDateDelta);
    EXPECT_EQ(Day(1970, 1, 1), 719163);
    // The difference counts 29 February when the year has one: two days in 2000, one in 1900,
    // since a century year is a leap year only when divisible by 400.
    EXPECT_EQ(Day(2000, 3, 1) - Day(2000, 2, 28), 2);  // 2000 is a leap year
    EXPECT_EQ(Day(1900, 3, 1) - Day(1900, 2, 28), 1);  // 1900 is not
    // Weekdays run from 1 for Sunday. Day 1 is a Monday and gives 2, so the weekday is not simply
    // the day number modulo 7.
    EXPECT_EQ(DayOfWeek(Day(2024, 3, 5)), 3);          // a Tuesday
    EXPECT_EQ(DayOfWeek(1), 2);                        // a Monday
    TDateParts parts = DecodeDate(Day(9999, 12, 31));
    EXPECT_EQ(parts.year, 9999);
    EXPECT_EQ(parts.month, 12);
    EXPECT_EQ(parts.day, 31);
    std::int32_t unused = 0;
    // Refused in turn: a day the month lacks, a year below 1, a year above 9999 and, for times,
    // hour 24.
    EXPECT_FALSE(EncodeDate({2023, 2, 29}, unused));
    EXPECT_FALSE(EncodeDate({0, 1, 1}, unused));
    EXPECT_FALSE(EncodeDate({10000, 1, 1}, unused));
    EXPECT_FALSE(EncodeTime({24, 0, 0, 0}, unused));
}

// One moment with its expected date and time text; the timestamp text is not listed because the
// test joins the two.
struct DateTimeText {
    TLanguageID language;
    int year, month, day, hour, minute, second;
    const char* date;
    const char* time;
};

// Each value written and read back under its language.
const DateTimeText kDateTimeTexts[] = {
    {0, 2024, 3, 5, 13, 45, 30, "2024-03-05", "13:45:30"},
    {0, 1, 1, 1, 0, 0, 0, "0001-01-01", "00:00:00"},
    {0, 9999, 12, 31, 23, 59, 59, "9999-12-31", "23:59:59"},
    {kUSEnglish, 2024, 3, 5, 13, 45, 30, "3/5/2024", "1:45:30 PM"},
    {kUSEnglish, 2024, 12, 25, 0, 30, 0, "12/25/2024", "12:30:00 AM"},
    {kUSEnglish, 2024, 2, 29, 12, 0, 0, "2/29/2024", "12:00:00 PM"},
    {kGerman, 2024, 3, 5, 13, 45, 30, "05.03.2024", "13:45:30"},
    {kGerman, 1899, 12, 30, 7, 5, 9, "30.12.1899", "07:05:09"},
    {kFrench, 2024, 3, 5, 13, 45, 30, "05/03/2024", "13:45:30"},
    {kFrench, 2000, 10, 1, 9, 0, 0, "01/10/2000", "09:00:00"},
};

// For each row, writes the three kinds of text first and then parses the expected text, so an
// error in writing cannot hide one in reading.
TEST(DateTimeText, WritesAndReadsDatesTimesAndTimestamps) {
    for (const DateTimeText& c : kDateTimeTexts) {
        SCOPED_TRACE(std::string("language ") + std::to_string(c.language) + " " + c.date);
        TLanguageSettings s = SettingsOf(c.language);
        std::int32_t day = Day(c.year, c.month, c.day);
        std::int32_t ms = Time(c.hour, c.minute, c.second);
        EXPECT_EQ(DateToText(day, s), c.date);
        EXPECT_EQ(TimeToText(ms, s), c.time);
        // The day must become a double before the multiplication, as the product exceeds 32 bits.
        // Even the last day of 9999 gives about 3.2e14, well below 2^53, so whole milliseconds are
        // exact and can be compared with ==.
        double timestamp = static_cast<double>(day) * kMillisecondsPerDay + ms;
        std::string both = std::string(c.date) + " " + c.time;
        EXPECT_EQ(TimestampToText(timestamp, s), both);

        std::int32_t readDay = 0, readTime = 0;
        double readTimestamp = 0;
        EXPECT_TRUE(TextToDate(c.date, readDay, s));
        EXPECT_EQ(readDay, day);
        EXPECT_TRUE(TextToTime(c.time, readTime, s));
        EXPECT_EQ(readTime, ms);
        EXPECT_TRUE(TextToTimestamp(both, readTimestamp, s));
        EXPECT_EQ(readTimestamp, timestamp);
    }
}

// Each case isolates a rule of the format language: token lengths, separators, "mm" as month or
// minute, the 12-hour markers, quoted text and the short forms "ddddd", "t" and "c".
TEST(DateTimeText, FormatTokens) {
    TLanguageSettings s = SettingsOf(0);
    std::int32_t day = Day(2024, 3, 5);
    // The values have one digit where possible, so "h:n:s" and "hh:mm" differ visibly, and 45
    // milliseconds show that "zzz" pads to three digits.
    std::int32_t ms = Time(14, 7, 9, 45);
    struct {
        const char* format;
        const char* text;
    } cases[] = {
        {"dddd, mmmm d, yyyy", "Tuesday, March 5, 2024"},
        {"ddd mmm yy", "Tue Mar 24"},
        {"d/m/yy", "5-3-24"},  // "/" is the date separator
        {"h:n:s.zzz", "14:7:9.045"},
        {"hh:mm", "14:07"},  // minutes right after the hour
        {"h:mm am/pm", "2:07 pm"},
        {"h:mm A/P", "2:07 P"},
        {"hh 'o''clock' \"mm\"", "14 oclock mm"},
        {"ddddd t", "2024-03-05 14:07"},
        {"c", "2024-03-05 14:07:09"},
    };
    for (const auto& c : cases) {
        // The settings supply the separators and names: "d/m/yy" gives "5-3-24" because language 0
        // separates dates with '-'.
        EXPECT_EQ(FormatDateTimeText(c.format, day, ms, s), c.text) << c.format;
    }
    TLanguageSettings german = SettingsOf(kGerman);
    // The month name comes back in code page 1252, where \xe4 is the a-umlaut.
    EXPECT_EQ(FormatDateTimeText(german.LongDateFormat, day, 0, german),
              "Dienstag, 5. M\xe4rz 2024");
}

// Covers input that the writing routines do not produce: missing parts, two-digit years,
// surrounding spaces, and text that must be refused.
TEST(DateTimeText, ReadsShortFormsAndRejectsBadText) {
    TLanguageSettings s = SettingsOf(0);
    // The year filled in depends on the clock, so the expected values are worked out from today
    // and not written as constants.
    std::int32_t today = CurrentDate();
    int year = DecodeDate(today).year;
    std::int32_t day = 0;
    // A missing year is this year; two digits fall within 50 years of it.
    EXPECT_TRUE(TextToDate("3-5", day, s));
    EXPECT_EQ(day, Day(year, 3, 5));
    EXPECT_TRUE(TextToDate(" 24-3-5 ", day, s));
    int expanded = DecodeDate(day).year;
    EXPECT_EQ(expanded % 100, 24);
    // Only the last two digits and the distance are checked, as the century moves with the clock:
    // in 2024 the text 24 means 2024, while in 2080 it would mean 2124, 44 years away, and not
    // 2024, 56 years away.
    EXPECT_LE(std::abs(expanded - year), 50);

    std::int32_t ms = 0;
    EXPECT_TRUE(TextToTime("1:02", ms, s));
    EXPECT_EQ(ms, Time(1, 2, 0));
    EXPECT_TRUE(TextToTime("1:02:03.5", ms, s));
    // The digits after the point are a fraction of a second, so ".5" is 500 milliseconds and not
    // 5.
    EXPECT_EQ(ms, Time(1, 2, 3, 500));
    EXPECT_TRUE(TextToTime("12:15 am", ms, s));
    // With a marker, hour 12 in the morning is hour 0.
    EXPECT_EQ(ms, Time(0, 15, 0));
    double timestamp = 0;
    EXPECT_TRUE(TextToTimestamp("10:30", timestamp, s));  // a time alone
    // A time without a date is placed on day kDateDelta, 30 December 1899, not on today or day 0.
    EXPECT_EQ(timestamp, static_cast<double>(kDateDelta) * kMillisecondsPerDay + Time(10, 30, 0));
    EXPECT_TRUE(TextToTimestamp("2024-03-05", timestamp, s));  // a date alone
    // A date without a time means midnight, so nothing is added to the day's milliseconds.
    EXPECT_EQ(timestamp, static_cast<double>(Day(2024, 3, 5)) * kMillisecondsPerDay);

    for (const char* bad : {"", "2024", "2024-13-01", "2023-02-29", "2024/03/05", "abc",
                            "2024-03-05 x", "10000-01-01"}) {
        EXPECT_FALSE(TextToDate(bad, day, s)) << bad;
        // Failure also clears the result. The first bad text proves it, because day still holds
        // the date read above.
        EXPECT_EQ(day, 0);
    }
    // With a marker the hour must lie between 1 and 12, which rules out "13:00 PM" and "0:10 AM";
    // a lone hour and a fourth part are refused too.
    for (const char* bad : {"", "12", "12:60", "24:00", "13:00 PM", "0:10 AM", "1:2:3:4", "1-2"}) {
        EXPECT_FALSE(TextToTime(bad, ms, s)) << bad;
    }
    // The date is valid by itself, but a bad time makes the whole timestamp fail.
    EXPECT_FALSE(TextToTimestamp("2024-03-05 25:00", timestamp, s));
}

// A value and its one expected text, used in both directions.
struct NumberText {
    TLanguageID language;
    double value;
    const char* text;
};

// Exponents are written with a capital E, without a plus sign or leading zeros. The decimal
// separator follows the language, and no thousands separator is written.
const NumberText kFloatTexts[] = {
    {0, 1234.5, "1234.5"},
    {0, -0.25, "-0.25"},
    {0, 1e20, "1E20"},
    {0, 2.5e-7, "2.5E-7"},
    {0, 0.1, "0.1"},
    {kUSEnglish, 1234.5, "1234.5"},
    {kGerman, 1234.5, "1234,5"},
    {kGerman, -1e-10, "-1E-10"},
    {kFrench, 3.125, "3,125"},
};

// Compares doubles exactly, since the shortest text must still identify the same value.
TEST(NumberText, FloatsWrittenShortestAndReadBack) {
    for (const NumberText& c : kFloatTexts) {
        TLanguageSettings s = SettingsOf(c.language);
        EXPECT_EQ(FloatToText(c.value, s), c.text) << c.language;
        double read = 0;
        EXPECT_TRUE(TextToFloat(c.text, read, s)) << c.text;
        EXPECT_EQ(read, c.value) << c.text;
    }
    TLanguageSettings s = SettingsOf(kGerman);
    // The limits of the type, including the smallest denormal, and 1/3, which has no finite binary
    // form; dropping one needed digit would read back as a neighbouring value.
    for (double value : {std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                         std::numeric_limits<double>::denorm_min(), 1.0 / 3, -123456789.125}) {
        double read = 0;
        EXPECT_TRUE(TextToFloat(FloatToText(value, s), read, s));
        EXPECT_EQ(read, value);
    }
    // Starts at a value other than the expected 150, so a parser that reported success without
    // storing anything would fail.
    double read = 7;
    EXPECT_TRUE(TextToFloat(" +1,5e+2 ", read, s));
    EXPECT_EQ(read, 150);
    // Under German settings "1.5" fails because '.' is not the decimal separator. The others lack
    // digits, repeat the separator, leave text over or, with "1e999", exceed the range of a
    // double.
    for (const char* bad : {"", "1.5", "1,5,0", "e5", "1e", "1,5x", "1e999", ","}) {
        EXPECT_FALSE(TextToFloat(bad, read, s)) << bad;
    }
}

TEST(NumberText, Integers) {
    std::int64_t value = 0;
    EXPECT_EQ(IntegerToText(-42), "-42");
    EXPECT_TRUE(TextToInteger(" +42 ", value));
    EXPECT_EQ(value, 42);
    // The lowest value has no positive counterpart in 64 bits, so a parser that reads the digits
    // as a signed number and negates afterwards would overflow here.
    EXPECT_TRUE(TextToInteger("-9223372036854775808", value));
    EXPECT_EQ(value, std::numeric_limits<std::int64_t>::min());
    // "9223372036854775808" is one above the maximum: the digits accepted with a minus sign just
    // before must fail without it.
    for (const char* bad : {"", "-", "4 2", "9223372036854775808", "1.0", "0x10"}) {
        EXPECT_FALSE(TextToInteger(bad, value)) << bad;
    }
}

// An amount with two texts: the plain one keeps up to four decimals and can be read back exactly,
// the money one has grouping, symbol and the language's number of decimals.
struct CurrencyText {
    TLanguageID language;
    std::int64_t currency;  // x 10,000
    const char* plain;
    const char* money;
};

// Money text rounds: 12345678 is 1234.5678 and becomes 1.234,57 in German. An amount of -1 is
// -0.0001, which rounds to zero and loses its sign. In code page 1252, \x80 is the euro sign and
// \xa0 the no-break space that groups French thousands.
const CurrencyText kCurrencyTexts[] = {
    {0, 12345000, "1234.5", "1,234.50"},
    {0, -1, "-0.0001", "0.00"},
    {kUSEnglish, 12345000, "1234.5", "$1,234.50"},
    {kUSEnglish, -12345000, "-1234.5", "-$1,234.50"},
    {kUSEnglish, 10000000000, "1000000", "$1,000,000.00"},
    {kGerman, 12345678, "1234,5678", "1.234,57 \x80"},
    {kGerman, -50000, "-5", "-5,00 \x80"},
    {kFrench, 12345000, "1234,5",
     "1\xa0"
     "234,50 \x80"},
};

TEST(CurrencyText, PlainAndMoneyText) {
    for (const CurrencyText& c : kCurrencyTexts) {
        SCOPED_TRACE(c.plain);
        TLanguageSettings s = SettingsOf(c.language);
        EXPECT_EQ(CurrencyToText(c.currency, s), c.plain);
        EXPECT_EQ(FormatCurrencyText(c.currency, s), c.money);
        std::int64_t read = 0;
        // Only the plain text is read back here, because money text has lost digits: 1.234,57
        // would return 12345700 and not 12345678.
        EXPECT_TRUE(TextToCurrency(c.plain, read, s));
        EXPECT_EQ(read, c.currency);
    }
    TLanguageSettings s = SettingsOf(0);
    std::int64_t read = 0;
    EXPECT_TRUE(TextToCurrency("1.00005", read, s));  // rounded half away from zero
    // 1.00005 scaled by 10,000 is 10000.5, which goes up to 10001; the negative amount goes to
    // -10001, so the sign does not change the size.
    EXPECT_EQ(read, 10001);
    EXPECT_TRUE(TextToCurrency("-1.00005", read, s));
    EXPECT_EQ(read, -10001);
    EXPECT_TRUE(TextToCurrency("1,234.5", read, s));
    EXPECT_EQ(read, 12345000);
    EXPECT_TRUE(TextToCurrency("2.5E3", read, s));
    EXPECT_EQ(read, 25000000);
    auto min = std::numeric_limits<std::int64_t>::min();
    // The lowest amount must survive both directions, though its magnitude does not fit a signed
    // 64-bit integer.
    EXPECT_TRUE(TextToCurrency(CurrencyToText(min, s), read, s));
    EXPECT_EQ(read, min);
    // 922337203685478 fits as an integer but not once multiplied by 10,000. "1,23.5" and "12,34"
    // fail because a group after a thousands separator must have three digits.
    for (const char* bad :
         {"", "-", "1.2.3", "abc", "922337203685478", "1e30", "1,23.5", "12,34"}) {
        EXPECT_FALSE(TextToCurrency(bad, read, s)) << bad;
        // A failed read clears the result; for the first text it still held the lowest amount from
        // the check above.
        EXPECT_EQ(read, 0);
    }
    // Where "." groups thousands, "1.5" is no amount; "1.500" is 1500.
    TLanguageSettings german = SettingsOf(kGerman);
    EXPECT_FALSE(TextToCurrency("1.5", read, german));
    EXPECT_TRUE(TextToCurrency("1.500", read, german));
    EXPECT_EQ(read, 15000000);
    // Sign, two groups, a decimal part and the currency symbol together: -1234567.5 scaled by
    // 10,000 is -12345675000.
    EXPECT_TRUE(TextToCurrency("-1.234.567,5 \x80", read, german));
    EXPECT_EQ(read, -12345675000);
}

// Runs the whole language list, so a language whose own formats cannot be read back is caught even
// if no table above includes it.
TEST(TextRoundTrips, EveryLanguagesDefaultSettings) {
    // Both ends of the date range, the last day of a century year's predecessor and a leap day.
    const std::int32_t days[] = {Day(1, 1, 1), Day(1999, 12, 31), Day(2024, 2, 29),
                                 Day(9999, 12, 31)};
    // Midnight, half past midnight and noon are where a 12-hour clock is easily misread. All are
    // whole seconds, so no milliseconds can be lost in the text.
    const std::int32_t times[] = {0, Time(0, 30, 0), Time(12, 0, 0), Time(23, 59, 59)};
    for (const TLanguageConstant& language : GetLanguageConstants()) {
        SCOPED_TRACE(language.name);
        // Declared inside the loop, so each language is removed before the next is installed and
        // the original settings are back at the end.
        TLanguageSettingsSwitch scope(language.id, 0);  // the no-settings routines read these
        for (std::int32_t day : days) {
            std::int32_t read = 0;
            EXPECT_TRUE(TextToDate(DateToText(day), read)) << DateToText(day);
            EXPECT_EQ(read, day);
        }
        for (std::int32_t ms : times) {
            std::int32_t read = 0;
            EXPECT_TRUE(TextToTime(TimeToText(ms), read)) << TimeToText(ms);
            EXPECT_EQ(read, ms);
            double timestamp = static_cast<double>(days[1]) * kMillisecondsPerDay + ms;
            double readTimestamp = 0;
            EXPECT_TRUE(TextToTimestamp(TimestampToText(timestamp), readTimestamp));
            EXPECT_EQ(readTimestamp, timestamp);
        }
        double value = 0;
        EXPECT_TRUE(TextToFloat(FloatToText(-1234.5), value));
        EXPECT_EQ(value, -1234.5);
        std::int64_t currency = 0;
        EXPECT_TRUE(TextToCurrency(CurrencyToText(-12345678), currency));
        EXPECT_EQ(currency, -12345678);
        // Refers to the shared settings, which hold this language's values only while scope is
        // alive.
        const TLanguageSettings& s = CurrentLanguageSettings();
        EXPECT_TRUE(TextToCurrency(FormatCurrencyText(12345678900, s), currency))
            << FormatCurrencyText(12345678900, s);
        // The amount is 1234567.89. With two or more decimals it returns unchanged; without
        // decimals it is written as 1234568 and returns as 12345680000. A language with exactly
        // one decimal would need a third expected value.
        std::int64_t rounded = s.CurrencyDecimals >= 2 ? 12345678900 : 12345680000;
        EXPECT_EQ(currency, rounded);
    }
}

}  // namespace
