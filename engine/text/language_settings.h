// The process-wide text formats: separators, date and time formats, month
// and day names and the currency layout that date, time and number text is
// read and written with. They are switched to a table's or session's
// language only while the language-settings lock is held; code that parses,
// verifies or converts text under a language uses TLanguageSettingsSwitch,
// which saves the settings in force, installs the language's defaults and
// restores and unlocks on every path, exceptions included.
//
// Format texts use these tokens (letters in any case): d dd ddd dddd (day,
// short and long day name), ddddd dddddd (short and long date format),
// m mm mmm mmmm (month, month names; minutes right after an hour), yy yyyy,
// h hh (hour), n nn (minutes), s ss, z zzz (milliseconds), t tt (short and
// long time format), c (short date and long time), ampm, am/pm, a/p. "/"
// and ":" stand for the date and time separators; text in quotes is copied.
#pragma once

#include "engine/text/language_list.h"

#include <array>
#include <cstdint>
#include <string>

namespace veldor::engine {

struct TLanguageSettings {
    std::string CurrencyString;
    std::uint8_t CurrencyFormat = 0;  // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
    std::uint8_t NegCurrFormat = 0;   // 0 "($1)" ... 15 "(1 $)"
    char ThousandSeparator = ',';
    char DecimalSeparator = '.';
    std::uint8_t CurrencyDecimals = 2;
    char DateSeparator = '-';
    std::string ShortDateFormat;
    std::string LongDateFormat;
    char TimeSeparator = ':';
    std::string TimeAMString;
    std::string TimePMString;
    std::string ShortTimeFormat;
    std::string LongTimeFormat;
    std::array<std::string, 12> ShortMonthNames;
    std::array<std::string, 12> LongMonthNames;
    std::array<std::string, 7> ShortDayNames;  // Sunday first
    std::array<std::string, 7> LongDayNames;

    bool operator==(const TLanguageSettings&) const = default;
};

// The process-wide lock around switching (recursive: a switch may nest).
void LockLanguageSettings();
void UnlockLanguageSettings();

void GetLanguageSettings(TLanguageSettings& settings);
void SetLanguageSettings(const TLanguageSettings& settings);

// The settings of a language and sort: language 0 has the engine's fixed
// set; the others come from the generated locale table. A language outside
// the list gets the engine's fallback values.
void GetDefaultLanguageSettings(TLanguageID language, TSortID sort, TLanguageSettings& settings);

// The same defaults, built once per process and never changed afterwards:
// evaluation under a session's language reads them without any lock.
const TLanguageSettings& DefaultLanguageSettings(TLanguageID language, TSortID sort);

// The settings in force. Only valid while the caller holds the lock.
const TLanguageSettings& CurrentLanguageSettings();

// Holds the language-settings lock for its lifetime.
class TLanguageSettingsLock {
public:
    TLanguageSettingsLock() { LockLanguageSettings(); }
    ~TLanguageSettingsLock() { UnlockLanguageSettings(); }
    TLanguageSettingsLock(const TLanguageSettingsLock&) = delete;
    TLanguageSettingsLock& operator=(const TLanguageSettingsLock&) = delete;
};

// Lock, save, install the defaults of (language, sort); the destructor
// restores the saved settings and unlocks.
class TLanguageSettingsSwitch {
public:
    TLanguageSettingsSwitch(TLanguageID language, TSortID sort);
    ~TLanguageSettingsSwitch();
    TLanguageSettingsSwitch(const TLanguageSettingsSwitch&) = delete;
    TLanguageSettingsSwitch& operator=(const TLanguageSettingsSwitch&) = delete;

private:
    TLanguageSettingsLock lock_;
    TLanguageSettings saved_;
};

}  // namespace veldor::engine
