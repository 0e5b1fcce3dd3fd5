// Dates, times and timestamps as the engine stores them, and their text
// under a set of language settings. A date is a day number (1 January of
// year 1 is day 1), a time the milliseconds since midnight, a timestamp
// day number x 86,400,000 + milliseconds held in a double. The routines
// taking no settings use the settings in force and take the
// language-settings lock while they read them.
#pragma once

#include "engine/text/language_settings.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace veldor::engine {

constexpr std::int32_t kMillisecondsPerDay = 86'400'000;
// Day number of 31 December 9999, the last date.
constexpr std::int32_t kLastDayNumber = 3'652'059;
// Day number of 30 December 1899, the day a time alone is placed on.
constexpr std::int32_t kDateDelta = 693'594;

struct TDateParts {
    int year = 0;  // 1..9999
    int month = 0;
    int day = 0;
};
struct TTimeParts {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// false for a date outside 1 January 1 .. 31 December 9999.
bool EncodeDate(const TDateParts& parts, std::int32_t& dayNumber);
TDateParts DecodeDate(std::int32_t dayNumber);
bool EncodeTime(const TTimeParts& parts, std::int32_t& milliseconds);
TTimeParts DecodeTime(std::int32_t milliseconds);
int DayOfWeek(std::int32_t dayNumber);  // 1 Sunday .. 7 Saturday

// Today's date and the time of day from the local clock.
std::int32_t CurrentDate();
std::int32_t CurrentTime();

// Formats a date and time of day with a format text (tokens as in
// language_settings.h).
std::string FormatDateTimeText(std::string_view format, std::int32_t dayNumber,
                               std::int32_t milliseconds, const TLanguageSettings& settings);

// Short date format; long time format; short date, a blank and long time.
std::string DateToText(std::int32_t dayNumber, const TLanguageSettings& settings);
std::string TimeToText(std::int32_t milliseconds, const TLanguageSettings& settings);
// A timestamp outside 1 January 1 .. 31 December 9999 (or not a number)
// has no text: TimestampToText gives the empty text for it.
bool IsTextualTimestamp(double timestamp);
std::string TimestampToText(double timestamp, const TLanguageSettings& settings);
std::string DateToText(std::int32_t dayNumber);
std::string TimeToText(std::int32_t milliseconds);
std::string TimestampToText(double timestamp);

// A date is numbers in the order of the short date format separated by the
// date separator (a missing year means the current year; a two-digit year is
// taken in the window 50 years either side of the current year); a time is
// hours, minutes and optional seconds (with optional milliseconds after the
// decimal separator) separated by the time separator, followed by an
// optional AM or PM string; a timestamp is a date, a blank and a time, or a
// date alone. Surrounding blanks are ignored. false when the text does not
// read; the result is then 0.
bool TextToDate(std::string_view text, std::int32_t& dayNumber, const TLanguageSettings& settings);
bool TextToTime(std::string_view text, std::int32_t& milliseconds,
                const TLanguageSettings& settings);
bool TextToTimestamp(std::string_view text, double& timestamp, const TLanguageSettings& settings);
bool TextToDate(std::string_view text, std::int32_t& dayNumber);
// ISO text under every language: yyyy-mm-dd, optionally followed by blanks
// and hh:mm:ss with optional .fff (a four-digit year first is never a local
// short date). hasTime tells whether the time was there. false when the text
// is not of that form or names no real date or time.
bool IsoTextToDateTime(std::string_view text, std::int32_t& dayNumber,
                       std::int32_t& milliseconds, bool& hasTime);
bool TextToTime(std::string_view text, std::int32_t& milliseconds);
bool TextToTimestamp(std::string_view text, double& timestamp);

}  // namespace veldor::engine
