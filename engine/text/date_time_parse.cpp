// Reading dates and times from text under a set of language settings.
#include "engine/text/date_time_text.h"

#include <cctype>
#include <cmath>
#include <cstdint>

namespace veldor::engine {
namespace {

// Two-digit years are placed within this many years of the current one.
constexpr int kTwoDigitYearWindow = 50;
// Bounds both the scanning loop and the arrays in ScanDate.
constexpr int kMaxDateNumbers = 3;
constexpr int kIsoYearDigits = 4;
constexpr int kIsoFractionDigits = 3;

enum class TDateOrder { MDY, DMY, YMD };

// The order of the first day, month or year letter in the short date format.
TDateOrder DateOrder(std::string_view format) {
    for (char c : format) {
        switch (std::tolower(static_cast<unsigned char>(c))) {
        case 'y':
            return TDateOrder::YMD;
        case 'm':
            return TDateOrder::MDY;
        case 'd':
            return TDateOrder::DMY;
        default:
            break;
        }
    }
    // A format without a day, month or year letter counts as month first.
    return TDateOrder::MDY;
}

// A cursor over text it does not own. Take and TakeWord move only on a match, and Number only over
// the digits it reads, so a caller can try alternatives in turn. After a longer failed attempt the
// caller has to put the position back with SetPosition.
class TTextScanner {
public:
    explicit TTextScanner(std::string_view text) : text_(text) {}

    void SkipBlanks() {
        while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    }
    bool AtEnd() const { return pos_ >= text_.size(); }
    bool Take(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // Up to maxDigits decimal digits; false when there is none.
    bool Number(int& value, int& digits, int maxDigits = 4) {
        value = 0;
        digits = 0;
        // The digit limit keeps the value from overflowing and leaves further digits in the text.
        // "12345" reads as 1234, and the remaining "5" makes the caller's next check fail.
        while (pos_ < text_.size() && digits < maxDigits &&
               std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
            value = value * 10 + (text_[pos_++] - '0');
            ++digits;
        }
        return digits > 0;
    }
    // Takes word when the text continues with it (letters in any case).
    bool TakeWord(std::string_view word) {
        // An empty word must not match; a language without an AM string would otherwise turn every
        // time into AM.
        if (word.empty() || text_.size() - pos_ < word.size()) return false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (std::toupper(static_cast<unsigned char>(text_[pos_ + i])) !=
                std::toupper(static_cast<unsigned char>(word[i]))) {
                return false;
            }
        }
        pos_ += word.size();
        return true;
    }
    std::size_t Position() const { return pos_; }
    void SetPosition(std::size_t pos) { pos_ = pos; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Goes by the digits written and not by the value, so "0030" stays year 30 while "30" is placed
// near the present. In 2025 the window starts at 1975: 80 becomes 1980, while 30 first becomes
// 1930, lies before the window and moves to 2030. The span is 1975 to 2074.
int ExpandYear(int year, int digits) {
    if (digits > 2) return year;
    int current = DecodeDate(CurrentDate()).year;
    int century = current - kTwoDigitYearWindow;
    year += century / 100 * 100;
    if (year < century) year += 100;
    return year;
}

// Reads two or three numbers and assigns them by the order of the short date format. On false the
// scanner may already have moved.
bool ScanDate(TTextScanner& scan, std::int32_t& day, const TLanguageSettings& s) {
    int values[kMaxDateNumbers] = {};
    int digits[kMaxDateNumbers] = {};
    int count = 0;
    scan.SkipBlanks();
    while (count < kMaxDateNumbers && scan.Number(values[count], digits[count])) {
        ++count;
        // Formats such as "yyyy. MM. dd." put blanks after the separators
        // and one after the last number.
        if (!scan.Take(s.DateSeparator)) break;
        if (count < kMaxDateNumbers) scan.SkipBlanks();
    }
    // A single number is no date. This is what lets "10:30" fail here, so that TextToTimestamp can
    // read it as a time.
    if (count < 2) return false;
    TDateParts parts;
    TDateOrder order = DateOrder(s.ShortDateFormat);
    // Without a year the current one is taken. Only the day-first order puts the day in front:
    // "3/4" is 3 April there and 4 March in the other two orders.
    if (count == 2) {
        parts.year = DecodeDate(CurrentDate()).year;
        bool dayFirst = order == TDateOrder::DMY;
        parts.day = dayFirst ? values[0] : values[1];
        parts.month = dayFirst ? values[1] : values[0];
    } else {
        // Positions of year, month and day among the numbers: 0, 1, 2 for YMD, 2, 0, 1 for MDY and
        // 2, 1, 0 for DMY.
        int y = order == TDateOrder::YMD ? 0 : 2;
        int m = order == TDateOrder::DMY ? 1 : (order == TDateOrder::MDY ? 0 : 1);
        int d = order == TDateOrder::DMY ? 0 : (order == TDateOrder::MDY ? 1 : 2);
        parts.year = ExpandYear(values[y], digits[y]);
        parts.month = values[m];
        parts.day = values[d];
    }
    return EncodeDate(parts, day);
}

// "AM"/"PM" and the language's strings; 0 none, 1 AM, 2 PM.
int ScanAmPm(TTextScanner& scan, const TLanguageSettings& s) {
    scan.SkipBlanks();
    if (scan.TakeWord(s.TimeAMString) || scan.TakeWord("AM")) return 1;
    if (scan.TakeWord(s.TimePMString) || scan.TakeWord("PM")) return 2;
    return 0;
}

// Needs hour and minute; seconds are optional, and a fraction is read only after seconds. The
// range of the fields is left to EncodeTime, which refuses 24:00 or a minute of 60.
bool ScanTime(TTextScanner& scan, std::int32_t& ms, const TLanguageSettings& s) {
    TTimeParts parts;
    int digits = 0;
    scan.SkipBlanks();
    if (!scan.Number(parts.hour, digits, 2) || !scan.Take(s.TimeSeparator) ||
        !scan.Number(parts.minute, digits, 2)) {
        return false;
    }
    if (scan.Take(s.TimeSeparator)) {
        if (!scan.Number(parts.second, digits, 2)) return false;
        if (scan.Take(s.DecimalSeparator)) {
            // The digits are a decimal fraction, so short ones are scaled up: ".5" reads as 5 and
            // is multiplied twice to 500 ms. A fourth digit stays in the text and fails the end
            // check.
            if (!scan.Number(parts.millisecond, digits, 3)) return false;
            while (digits++ < 3) parts.millisecond *= 10;
        }
    }
    int half = ScanAmPm(scan, s);
    if (half != 0) {
        // With a half-day mark, hours 0 and 13 are refused. The modulo turns 12 AM into 0 and 12
        // PM into 12, while 3 PM becomes 15.
        if (parts.hour < 1 || parts.hour > 12) return false;
        parts.hour = parts.hour % 12 + (half == 2 ? 12 : 0);
    }
    return EncodeTime(parts, ms);
}

bool Finished(TTextScanner& scan) {
    scan.SkipBlanks();
    return scan.AtEnd();
}

// Takes no settings: the separator is always "-" and the order is fixed. The year needs exactly
// four digits, while month and day may have one or two.
bool ScanIsoDate(TTextScanner& scan, std::int32_t& day) {
    TDateParts parts;
    int digits = 0;
    scan.SkipBlanks();
    if (!scan.Number(parts.year, digits, kIsoYearDigits) || digits != kIsoYearDigits ||
        !scan.Take('-') || !scan.Number(parts.month, digits, 2) || !scan.Take('-') ||
        !scan.Number(parts.day, digits, 2))
        return false;
    return EncodeDate(parts, day);
}

// Unlike ScanTime, this requires seconds and knows no AM or PM.
bool ScanIsoTime(TTextScanner& scan, std::int32_t& ms) {
    TTimeParts parts;
    int digits = 0;
    scan.SkipBlanks();
    if (!scan.Number(parts.hour, digits, 2) || !scan.Take(':') ||
        !scan.Number(parts.minute, digits, 2) || !scan.Take(':') ||
        !scan.Number(parts.second, digits, 2))
        return false;
    if (scan.Take('.')) {
        if (!scan.Number(parts.millisecond, digits, kIsoFractionDigits)) return false;
        while (digits++ < kIsoFractionDigits) parts.millisecond *= 10;
    }
    return EncodeTime(parts, ms);
}

}  // namespace

bool TextToDate(std::string_view text, std::int32_t& dayNumber, const TLanguageSettings& s) {
    TTextScanner scan(text);
    std::int32_t day = 0;
    // The whole text has to be used up; only trailing blanks are allowed. On failure the caller
    // gets 0.
    bool ok = ScanDate(scan, day, s) && Finished(scan);
    dayNumber = ok ? day : 0;
    return ok;
}

bool TextToTime(std::string_view text, std::int32_t& milliseconds, const TLanguageSettings& s) {
    TTextScanner scan(text);
    std::int32_t ms = 0;
    bool ok = ScanTime(scan, ms, s) && Finished(scan);
    milliseconds = ok ? ms : 0;
    return ok;
}

bool TextToTimestamp(std::string_view text, double& timestamp, const TLanguageSettings& s) {
    TTextScanner scan(text);
    std::int32_t day = 0;
    std::int32_t ms = 0;
    bool ok = false;
    if (ScanDate(scan, day, s)) {
        // Once a date has been read, the rest must be blank or a full time; the text is not tried
        // again as a time alone.
        ok = Finished(scan) || (ScanTime(scan, ms, s) && Finished(scan));
    } else {
        // A time alone lies on the engine's base day.
        scan.SetPosition(0);
        day = kDateDelta;
        ok = ScanTime(scan, ms, s) && Finished(scan);
    }
    // Converts the day before multiplying, because the product is far beyond the int32 range.
    timestamp = ok ? static_cast<double>(day) * kMillisecondsPerDay + ms : 0;
    return ok;
}

bool IsoTextToDateTime(std::string_view text, std::int32_t& dayNumber,
                       std::int32_t& milliseconds, bool& hasTime) {
    TTextScanner scan(text);
    // The outputs are cleared first and filled only once the reading they depend on has succeeded,
    // so a refused text leaves zeros and no time. hasTime separates a written midnight from a
    // missing time, both of which give 0 ms.
    dayNumber = milliseconds = 0;
    hasTime = false;
    std::int32_t day = 0;
    if (!ScanIsoDate(scan, day)) return false;
    const std::size_t afterDate = scan.Position();
    if (!Finished(scan)) {
        // The time must be set off from the date by a blank.
        scan.SetPosition(afterDate);
        if (!scan.Take(' ')) return false;
        std::int32_t ms = 0;
        if (!ScanIsoTime(scan, ms) || !Finished(scan)) return false;
        milliseconds = ms;
        hasTime = true;
    }
    dayNumber = day;
    return true;
}

bool TextToDate(std::string_view text, std::int32_t& dayNumber) {
    // Held for the whole scan, which reads separators and formats from the settings passed by
    // reference; the same holds for the two overloads below.
    TLanguageSettingsLock lock;
    return TextToDate(text, dayNumber, CurrentLanguageSettings());
}

bool TextToTime(std::string_view text, std::int32_t& milliseconds) {
    TLanguageSettingsLock lock;
    return TextToTime(text, milliseconds, CurrentLanguageSettings());
}

bool TextToTimestamp(std::string_view text, double& timestamp) {
    TLanguageSettingsLock lock;
    return TextToTimestamp(text, timestamp, CurrentLanguageSettings());
}

}  // namespace veldor::engine
