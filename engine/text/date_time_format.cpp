// Writing dates and times with a format text.
#include "engine/text/date_time_text.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace veldor::engine {
namespace {

// Formats named inside formats ("ddddd", "t", "c") expand at most this deep.
constexpr int kMaxFormatDepth = 3;

char Lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Only text is lowered, so prefix has to be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (Lower(text[i]) != prefix[i]) return false;
    }
    return true;
}

// Pads with zeros up to width but never cuts: 7 at width 2 gives "07", 123 at width 2 stays "123".
void AppendNumber(std::string& out, int value, int width) {
    char digits[16];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    for (int n = static_cast<int>(end - digits); n < width; ++n) out += '0';
    out.append(digits, end);
}

// Writes one date and time through a format, token by token. Write loops over WriteToken, which
// returns the index after the token and calls Write again for formats named inside formats. Keeps
// a reference to the settings, which must outlive the writer.
class TDateTimeWriter {
public:
    TDateTimeWriter(std::int32_t day, std::int32_t ms, const TLanguageSettings& settings)
        : date_(DecodeDate(day)), time_(DecodeTime(ms)), day_(day), ms_(ms), s_(settings) {}

    void Write(std::string_view format, int depth);
    std::string Take() { return std::move(out_); }

private:
    std::size_t WriteToken(std::string_view format, std::size_t i, int depth);
    std::size_t WriteAmPm(std::string_view rest);
    static bool UsesAmPm(std::string_view format);
    static std::size_t Run(std::string_view format, std::size_t i);

    TDateParts date_;
    TTimeParts time_;
    std::int32_t day_;
    std::int32_t ms_;
    const TLanguageSettings& s_;
    std::string out_;
    // Set while the last token was an hour, which makes a following "m" or "mm" mean minutes
    // instead of the month.
    bool afterHour_ = false;
    // Belongs to the format text being written at the moment; Write sets and restores it.
    bool twelveHour_ = false;
};

std::size_t TDateTimeWriter::Run(std::string_view format, std::size_t i) {
    std::size_t n = 1;
    while (i + n < format.size() && Lower(format[i + n]) == Lower(format[i])) ++n;
    return n;
}

// Looks through the whole format before anything is written, because the marker usually stands
// after the hour it affects.
bool TDateTimeWriter::UsesAmPm(std::string_view format) {
    for (std::size_t i = 0; i < format.size(); ++i) {
        std::string_view rest = format.substr(i);
        if (StartsWithNoCase(rest, "am/pm") || StartsWithNoCase(rest, "a/p") ||
            StartsWithNoCase(rest, "ampm")) {
            return true;
        }
    }
    return false;
}

void TDateTimeWriter::Write(std::string_view format, int depth) {
    // Stops a format that names itself, such as a short date format containing "ddddd", from
    // recursing without end.
    if (depth > kMaxFormatDepth) return;
    // A nested format chooses its own clock. In "t h" with a short time format of "h:mm ampm", the
    // time inside uses twelve hours while the outer "h" still writes 0 to 23.
    bool saved = twelveHour_;
    twelveHour_ = UsesAmPm(format);
    for (std::size_t i = 0; i < format.size();) i = WriteToken(format, i, depth);
    twelveHour_ = saved;
}

std::size_t TDateTimeWriter::WriteAmPm(std::string_view rest) {
    bool pm = time_.hour >= 12;
    if (StartsWithNoCase(rest, "am/pm")) {
        // Copies the half from the format itself, so its letter case is kept: "AM/PM" gives "PM",
        // "am/pm" gives "pm". Only "ampm" uses the language's strings.
        std::string_view word = pm ? rest.substr(3, 2) : rest.substr(0, 2);
        out_.append(word);
        return 5;
    }
    if (StartsWithNoCase(rest, "a/p")) {
        out_ += pm ? rest[2] : rest[0];
        return 3;
    }
    if (StartsWithNoCase(rest, "ampm")) {
        out_ += pm ? s_.TimePMString : s_.TimeAMString;
        return 4;
    }
    // An "a" that starts no marker is ordinary text; returning 1 moves on by that letter alone.
    out_ += rest[0];
    return 1;
}

std::size_t TDateTimeWriter::WriteToken(std::string_view format, std::size_t i, int depth) {
    char c = Lower(format[i]);
    std::size_t n = Run(format, i);
    bool hourToken = false;
    switch (c) {
    case '"':
    case '\'': {
        std::size_t close = format.find(format[i], i + 1);
        // An unclosed quote runs to the end of the format. The index returned is then one past the
        // size, which ends the loop in Write.
        if (close == std::string_view::npos) close = format.size();
        out_.append(format.substr(i + 1, close - i - 1));
        return close + 1;
    }
    case 'd':
        if (n == 1 || n == 2) AppendNumber(out_, date_.day, static_cast<int>(n));
        // DayOfWeek counts from 1 for Sunday, so the name lists have to start with Sunday.
        if (n == 3) out_ += s_.ShortDayNames[DayOfWeek(day_) - 1];
        if (n == 4) out_ += s_.LongDayNames[DayOfWeek(day_) - 1];
        if (n == 5) Write(s_.ShortDateFormat, depth + 1);
        if (n >= 6) Write(s_.LongDateFormat, depth + 1);
        break;
    case 'm':
        // "h:mm" writes minutes and "mm/dd" the month. Three or more letters mean a month name
        // even right after an hour.
        if (afterHour_ && n <= 2) {
            AppendNumber(out_, time_.minute, static_cast<int>(n));
        } else if (n <= 2) {
            AppendNumber(out_, date_.month, static_cast<int>(n));
        } else {
            out_ +=
                n == 3 ? s_.ShortMonthNames[date_.month - 1] : s_.LongMonthNames[date_.month - 1];
        }
        break;
    case 'y':
        if (n <= 2)
            AppendNumber(out_, date_.year % 100, 2);
        else
            AppendNumber(out_, date_.year, 4);
        break;
    case 'h': {
        int hour = time_.hour;
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        if (twelveHour_) hour = hour % 12 == 0 ? 12 : hour % 12;
        AppendNumber(out_, hour, n >= 2 ? 2 : 1);
        hourToken = true;
        break;
    }
    case 'n':
        AppendNumber(out_, time_.minute, n >= 2 ? 2 : 1);
        break;
    case 's':
        AppendNumber(out_, time_.second, n >= 2 ? 2 : 1);
        break;
    case 'z':
        AppendNumber(out_, time_.millisecond, n >= 3 ? 3 : 1);
        break;
    case 't':
        Write(n == 1 ? s_.ShortTimeFormat : s_.LongTimeFormat, depth + 1);
        break;
    case 'c':
        Write(s_.ShortDateFormat, depth + 1);
        // At exactly midnight the time is left out and the date stands alone.
        if (ms_ != 0) {
            out_ += ' ';
            Write(s_.LongTimeFormat, depth + 1);
        }
        // Each "c" is a token of its own, whatever the length of the run; the same goes for "/"
        // below.
        n = 1;
        break;
    case 'a':
        afterHour_ = false;
        return i + WriteAmPm(format.substr(i));
    case '/':
        out_ += s_.DateSeparator;
        n = 1;
        break;
    case ':':
        out_ += s_.TimeSeparator;
        return i + 1;  // keeps "h:m" reading as hours and minutes
    default:
        out_ += format[i];
        // Blanks keep the hour in mind, so "h m" still writes minutes, while other plain
        // characters end it: in "h-m" the "m" is the month.
        if (format[i] != ' ') afterHour_ = false;
        return i + 1;
    }
    // Replaces whatever a nested format left in the flag, so an hour written inside "t" does not
    // affect an "m" after it.
    afterHour_ = hourToken;
    return i + n;
}

}  // namespace

std::string FormatDateTimeText(std::string_view format, std::int32_t dayNumber,
                               std::int32_t milliseconds, const TLanguageSettings& settings) {
    TDateTimeWriter writer(dayNumber, milliseconds, settings);
    writer.Write(format, 0);
    return writer.Take();
}

bool IsTextualTimestamp(double timestamp) {
    // Infinity and NaN have no day and are turned away before the division.
    if (!std::isfinite(timestamp)) return false;
    const double day = std::floor(timestamp / kMillisecondsPerDay);
    return day >= 1 && day <= kLastDayNumber;
}

std::string DateToText(std::int32_t dayNumber, const TLanguageSettings& settings) {
    return FormatDateTimeText(settings.ShortDateFormat, dayNumber, 0, settings);
}

std::string TimeToText(std::int32_t milliseconds, const TLanguageSettings& settings) {
    // The writer needs a day even for a time alone; the base day serves, and shows only if the
    // time format contains date letters.
    return FormatDateTimeText(settings.LongTimeFormat, kDateDelta, milliseconds, settings);
}

std::string TimestampToText(double timestamp, const TLanguageSettings& settings) {
    // A damaged value has no text (its day would not even fit a day number).
    if (!IsTextualTimestamp(timestamp)) return {};
    double day = std::floor(timestamp / kMillisecondsPerDay);
    // Rounding can reach a full day: 86,399,999.7 ms becomes 86,400,000. The block below turns
    // that into 0 ms of the next day, since DecodeTime would give hour 24.
    auto ms = static_cast<std::int32_t>(std::llround(timestamp - day * kMillisecondsPerDay));
    if (ms >= kMillisecondsPerDay) {
        day += 1;
        ms -= kMillisecondsPerDay;
    }
    auto dayNumber = static_cast<std::int32_t>(day);
    return DateToText(dayNumber, settings) + ' ' + TimeToText(ms, settings);
}

std::string DateToText(std::int32_t dayNumber) {
    TLanguageSettingsLock lock;
    // The lock is held until the text is complete, because the writer reads the settings by
    // reference throughout. The two overloads below do the same.
    return DateToText(dayNumber, CurrentLanguageSettings());
}

std::string TimeToText(std::int32_t milliseconds) {
    TLanguageSettingsLock lock;
    return TimeToText(milliseconds, CurrentLanguageSettings());
}

std::string TimestampToText(double timestamp) {
    TLanguageSettingsLock lock;
    return TimestampToText(timestamp, CurrentLanguageSettings());
}

}  // namespace veldor::engine
