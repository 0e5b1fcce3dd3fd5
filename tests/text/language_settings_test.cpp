// The process-wide language settings, their defaults per language and the
// switch that restores them.
#include "engine/text/language_settings.h"

#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

using namespace veldor::engine;

namespace {

// Checks the default settings of single languages and the process-wide set that the text routines
// read. GetDefaultLanguageSettings fills a caller's object, while SetLanguageSettings and
// TLanguageSettingsSwitch change the shared set. The switch installs a language's defaults when
// built and puts the previous set back when destroyed, holding a recursive lock meanwhile. Since
// the set outlives a test, each test that changes it must restore what it found.
TEST(LanguageSettings, LanguageZeroIsTheEnginesFixedSet) {
    TLanguageSettings s;
    GetDefaultLanguageSettings(0, 0, s);
    EXPECT_EQ(s.CurrencyString, "");
    EXPECT_EQ(s.CurrencyFormat, 0);
    EXPECT_EQ(s.NegCurrFormat, 0);
    EXPECT_EQ(s.ThousandSeparator, ',');
    EXPECT_EQ(s.DecimalSeparator, '.');
    EXPECT_EQ(s.CurrencyDecimals, 2);
    EXPECT_EQ(s.DateSeparator, '-');
    EXPECT_EQ(s.ShortDateFormat, "yyyy-mm-dd");
    EXPECT_EQ(s.LongDateFormat, "dddd, mmmm dd, yyyy");
    EXPECT_EQ(s.TimeSeparator, ':');
    EXPECT_EQ(s.TimeAMString, "AM");
    EXPECT_EQ(s.TimePMString, "PM");
    EXPECT_EQ(s.ShortTimeFormat, "hh:mm");
    EXPECT_EQ(s.LongTimeFormat, "hh:mm:ss");
    EXPECT_EQ(s.ShortMonthNames[0], "Jan");
    EXPECT_EQ(s.LongMonthNames[11], "December");
    EXPECT_EQ(s.ShortDayNames[0], "Sun");
    EXPECT_EQ(s.LongDayNames[6], "Saturday");
}

// The expected formats of one language; the month name is in the bytes of that language's own code
// page, not in UTF-8.
struct LanguageFormats {
    TLanguageID language;
    char dateSeparator;
    const char* shortDate;
    char decimalSeparator;
    const char* longTime;
    const char* january;
};

// Four languages that differ in separators, field order, clock and code page, then the two special
// cases of a second sort and an unknown identifier.
TEST(LanguageSettings, OtherLanguagesComeFromTheLocaleTable) {
    const LanguageFormats kCases[] = {
        {0x0409, '/', "M/d/yyyy", '.', "h:mm:ss AMPM", "January"},
        {0x0407, '.', "dd/MM/yyyy", ',', "hh:mm:ss", "Januar"},
        {0x040c, '/', "dd/MM/yyyy", ',', "hh:mm:ss", "janvier"},
        {0x0419, '.', "dd/MM/yyyy", ',', "hh:mm:ss", "\xff\xed\xe2\xe0\xf0\xff"},  // cp1251
    };
    for (const LanguageFormats& c : kCases) {
        TLanguageSettings s;
        GetDefaultLanguageSettings(c.language, 0, s);
        // Failure messages show the identifier in decimal, so 0x0407 appears as 1031.
        EXPECT_EQ(s.DateSeparator, c.dateSeparator) << c.language;
        EXPECT_EQ(s.ShortDateFormat, c.shortDate) << c.language;
        EXPECT_EQ(s.DecimalSeparator, c.decimalSeparator) << c.language;
        EXPECT_EQ(s.LongTimeFormat, c.longTime) << c.language;
        EXPECT_EQ(s.LongMonthNames[0], c.january) << c.language;
    }
    // The sort does not change the formats; an unknown language gets the fallback.
    TLanguageSettings phoneBook, standard, unknown;
    GetDefaultLanguageSettings(0x0407, 1, phoneBook);
    GetDefaultLanguageSettings(0x0407, 0, standard);
    // Compares the whole set at once, so a field that varied with the sort would show here even if
    // no case above names it.
    EXPECT_EQ(phoneBook, standard);
    GetDefaultLanguageSettings(0x7777, 0, unknown);
    // The fallback differs from the set of language 0, which has an empty currency string,
    // "yyyy-mm-dd" and '-'.
    EXPECT_EQ(unknown.CurrencyString, "$");
    EXPECT_EQ(unknown.ShortDateFormat, "M/d/yyyy");
    EXPECT_EQ(unknown.LongDateFormat, "dddd, MMMM dd, yyyy");
    EXPECT_EQ(unknown.DateSeparator, '/');
}

// Covers the three ways out of a switch: a nested scope, the end of the outer scope and an
// exception.
TEST(LanguageSettingsSwitch, InstallsAndRestoresOnEveryPath) {
    TLanguageSettings before;
    GetLanguageSettings(before);
    {
        TLanguageSettingsSwitch german(0x0407, 0);
        EXPECT_EQ(CurrentLanguageSettings().DecimalSeparator, ',');
        {
            TLanguageSettingsSwitch nested(0x0409, 0);  // the lock is recursive
            EXPECT_EQ(CurrentLanguageSettings().DateSeparator, '/');
        }
        // The inner switch gives back the set it found, which is the German one, not the set from
        // before both switches.
        EXPECT_EQ(CurrentLanguageSettings().DateSeparator, '.');
    }
    TLanguageSettings after;
    GetLanguageSettings(after);
    EXPECT_EQ(after, before);

    // Unwinding destroys the French switch before the macro catches the exception, so the settings
    // can be compared straight afterwards.
    EXPECT_THROW(
        {
            TLanguageSettingsSwitch french(0x040c, 0);
            throw std::runtime_error("parse failed");
        },
        std::runtime_error);
    GetLanguageSettings(after);
    EXPECT_EQ(after, before);
    // The lock was released: another thread could take it now.
    std::thread other([] { TLanguageSettingsLock lock; });
    // The lock is recursive, so this thread could take it again even if a switch had kept it. Only
    // a second thread shows the release, and a lock still held would leave this join waiting.
    other.join();
}

TEST(LanguageSettings, SetAndGetCopyTheWholeSet) {
    TLanguageSettings saved;
    GetLanguageSettings(saved);
    // Starts from a full copy and changes one plain field and one array element, so the comparison
    // covers both kinds and the fields left alone.
    TLanguageSettings custom = saved;
    custom.DecimalSeparator = ';';
    custom.LongMonthNames[4] = "Maggio";
    SetLanguageSettings(custom);
    TLanguageSettings read;
    GetLanguageSettings(read);
    EXPECT_EQ(read, custom);
    // The set is shared by the process, so without this later tests would run with ';' as the
    // decimal separator. The check above does not stop the test on failure, so this line is still
    // reached.
    SetLanguageSettings(saved);
}

}  // namespace
