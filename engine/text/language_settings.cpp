// The process-wide language settings, their lock and the default settings of
// each language.
#include "engine/text/language_settings.h"

#include "engine/text/locale_formats.h"

#include <mutex>
#include <vector>

namespace veldor::engine {
namespace {

// Keeps one settings object for the process behind a recursive mutex and builds the default
// settings of a language from a fixed set, the locale table or a fallback. GetLanguageSettings and
// SetLanguageSettings lock for the length of their copy, while CurrentLanguageSettings hands out a
// reference and leaves locking to its caller. TLanguageSettingsSwitch replaces the object for its
// lifetime and puts the old value back. DefaultLanguageSettings stays apart from all this: it
// reads a constant table built on first use.
std::recursive_mutex& SettingsLock() {
    static std::recursive_mutex lock;
    return lock;
}

constexpr std::array<const char*, 12> kEnglishShortMonths = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 12> kEnglishLongMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<const char*, 7> kEnglishShortDays = {"Sun", "Mon", "Tue", "Wed",
                                                          "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 7> kEnglishLongDays = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Two overloads because the locale table holds plain arrays and the English names are std::array.
// N is deduced from both arguments, so lists of different length do not compile.
template <std::size_t N>
void CopyNames(std::array<std::string, N>& to, const char* const (&from)[N]) {
    for (std::size_t i = 0; i < N; ++i) to[i] = from[i];
}
template <std::size_t N>
void CopyNames(std::array<std::string, N>& to, const std::array<const char*, N>& from) {
    for (std::size_t i = 0; i < N; ++i) to[i] = from[i];
}

void SetEnglishNames(TLanguageSettings& s) {
    CopyNames(s.ShortMonthNames, kEnglishShortMonths);
    CopyNames(s.LongMonthNames, kEnglishLongMonths);
    CopyNames(s.ShortDayNames, kEnglishShortDays);
    CopyNames(s.LongDayNames, kEnglishLongDays);
}

// Language 0: the engine's own fixed set.
TLanguageSettings AnsiStandardSettings() {
    TLanguageSettings s;
    s.CurrencyString = "";
    s.CurrencyFormat = 0;
    s.NegCurrFormat = 0;
    s.ThousandSeparator = ',';
    s.DecimalSeparator = '.';
    s.CurrencyDecimals = 2;
    s.DateSeparator = '-';
    s.ShortDateFormat = "yyyy-mm-dd";
    s.LongDateFormat = "dddd, mmmm dd, yyyy";
    s.TimeSeparator = ':';
    s.TimeAMString = "AM";
    s.TimePMString = "PM";
    s.ShortTimeFormat = "hh:mm";
    s.LongTimeFormat = "hh:mm:ss";
    SetEnglishNames(s);
    return s;
}

// The values used where a language has no entry of its own.
TLanguageSettings FallbackSettings() {
    // Starts from the fixed set, so what is not overwritten below carries over: the number
    // separators, two currency decimals, the AM and PM strings and the English names.
    TLanguageSettings s = AnsiStandardSettings();
    s.CurrencyString = "$";
    s.DateSeparator = '/';
    s.ShortDateFormat = "M/d/yyyy";
    s.LongDateFormat = "dddd, MMMM dd, yyyy";
    s.ShortTimeFormat = "h:mm AMPM";
    s.LongTimeFormat = "h:mm:ss AMPM";
    return s;
}

// Copies the texts into strings the settings own. Each text pointer of the entry must be non-null,
// since assigning it to a std::string reads up to the terminating zero.
TLanguageSettings FromLocaleFormats(const TLocaleFormats& f) {
    TLanguageSettings s;
    s.CurrencyString = f.currencyString;
    s.CurrencyFormat = f.currencyFormat;
    s.NegCurrFormat = f.negCurrFormat;
    s.ThousandSeparator = f.thousandSeparator;
    s.DecimalSeparator = f.decimalSeparator;
    s.CurrencyDecimals = f.currencyDecimals;
    s.DateSeparator = f.dateSeparator;
    s.ShortDateFormat = f.shortDateFormat;
    s.LongDateFormat = f.longDateFormat;
    s.TimeSeparator = f.timeSeparator;
    s.TimeAMString = f.amString;
    s.TimePMString = f.pmString;
    s.ShortTimeFormat = f.shortTimeFormat;
    s.LongTimeFormat = f.longTimeFormat;
    CopyNames(s.ShortMonthNames, f.shortMonthNames);
    CopyNames(s.LongMonthNames, f.longMonthNames);
    CopyNames(s.ShortDayNames, f.shortDayNames);
    CopyNames(s.LongDayNames, f.longDayNames);
    return s;
}

// Starts out as the ANSI Standard set. It takes no lock itself, so whoever reads or writes through
// the reference must hold it.
TLanguageSettings& SettingsInForce() {
    static TLanguageSettings settings = AnsiStandardSettings();
    return settings;
}

}  // namespace

void LockLanguageSettings() {
    // The mutex is recursive, so each lock needs its own unlock on the same thread.
    SettingsLock().lock();
}
void UnlockLanguageSettings() {
    SettingsLock().unlock();
}

void GetLanguageSettings(TLanguageSettings& settings) {
    // Held during the copy, because another thread could otherwise replace the strings while they
    // are being read.
    TLanguageSettingsLock lock;
    settings = SettingsInForce();
}

void SetLanguageSettings(const TLanguageSettings& settings) {
    TLanguageSettingsLock lock;
    SettingsInForce() = settings;
}

const TLanguageSettings& CurrentLanguageSettings() {
    return SettingsInForce();
}

void GetDefaultLanguageSettings(TLanguageID language, TSortID /*sort*/,
                                TLanguageSettings& settings) {
    // The formats depend on the language alone; the sort changes collation only.
    if (language == kLanguageAnsiStandard) {
        settings = AnsiStandardSettings();
    } else if (const TLocaleFormats* formats = FindLocaleFormats(language)) {
        settings = FromLocaleFormats(*formats);
    } else {
        settings = FallbackSettings();
    }
}

namespace {

// One entry per listed language, then the fallback for any other ID.
struct TDefaultSettingsTable {
    // Same order as GetLanguageConstants, so the result of GetIndexFromLanguageID is the
    // subscript: 0x0407 is served from byIndex[48].
    std::vector<TLanguageSettings> byIndex;
    TLanguageSettings fallback;

    TDefaultSettingsTable() {
        const auto languages = GetLanguageConstants();
        byIndex.resize(languages.size());
        for (std::size_t i = 0; i < languages.size(); ++i)
            GetDefaultLanguageSettings(languages[i].id, kSortDefault, byIndex[i]);
        fallback = FallbackSettings();
    }
};

}  // namespace

const TLanguageSettings& DefaultLanguageSettings(TLanguageID language, TSortID /*sort*/) {
    // The first call builds the table and concurrent callers wait for it. It is const from then
    // on, so returned references keep their contents without a lock.
    static const TDefaultSettingsTable table;
    const int index = GetIndexFromLanguageID(language);
    return index < 0 ? table.fallback : table.byIndex[static_cast<std::size_t>(index)];
}

// lock_ is declared before saved_, so the lock is already held when this body runs. A nested
// switch saves the settings of the outer one and restores them when it ends.
TLanguageSettingsSwitch::TLanguageSettingsSwitch(TLanguageID language, TSortID sort) {
    saved_ = SettingsInForce();
    TLanguageSettings settings;
    GetDefaultLanguageSettings(language, sort, settings);
    // Installed only once fully built: if building the defaults throws, the settings in force are
    // untouched and lock_ still unlocks.
    SettingsInForce() = std::move(settings);
}

TLanguageSettingsSwitch::~TLanguageSettingsSwitch() {
    // Runs before the members are destroyed, so the restore still happens under lock_.
    SettingsInForce() = std::move(saved_);
}

}  // namespace veldor::engine
