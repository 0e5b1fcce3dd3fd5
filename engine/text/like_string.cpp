// LIKE matching: "%" absorbs any run of characters, "_" exactly one, and
// every other pattern character matches a text character that compares
// equal to it (accents ignored under a language, exact under language 0).
#include "engine/text/collation.h"

#include "engine/text/collation_elements.h"
#include "engine/text/collation_table.h"

#include <algorithm>
#include <string_view>

namespace veldor::engine {
namespace {

// LikeCompareChar (c1, c2) == 0 with the table looked up once per match.
class TLikeCharMatcher {
public:
    TLikeCharMatcher(TLanguageID language, TSortID sort)
        : table_(language == kLanguageAnsiStandard ? nullptr : FindCollationTable(language, sort)) {
    }

    bool Matches(char c1, char c2) const {
        auto a = static_cast<unsigned char>(c1);
        auto b = static_cast<unsigned char>(c2);
        if (a == b || table_ == nullptr) return a == b;
        return CompareCollated(*table_, &a, 1, &b, 1, TCollationLevels{false, true, false}) == 0;
    }

private:
    const TCollationTable* table_;
};

}  // namespace

bool LikeString(TLanguageID language, TSortID sort, const char* text, const char* pattern) {
    return LikeString(language, sort, std::string_view(text == nullptr ? "" : text),
                      std::string_view(pattern == nullptr ? "" : pattern));
}

// Positions past the end of a string (or at a zero inside it) read as 0.
bool LikeString(TLanguageID language, TSortID sort, std::string_view text,
                std::string_view pattern) {
    text = text.substr(0, std::min(text.size(), text.find('\0')));
    pattern = pattern.substr(0, std::min(pattern.size(), pattern.find('\0')));
    auto at = [](std::string_view s, std::size_t i) { return i < s.size() ? s[i] : '\0'; };
    TLikeCharMatcher matcher(language, sort);
    std::size_t t = 0;
    std::size_t p = 0;
    std::size_t starText = 0;            // text position the last "%" absorbs up to
    std::size_t starPattern = 0;         // pattern position after the last "%"
    bool hasStar = false;
    for (;;) {
        if (at(pattern, p) == '%') {
            while (at(pattern, p) == '%') ++p;
            if (p >= pattern.size()) return true;  // a trailing "%" takes the rest
            starPattern = p;
            starText = t;
            hasStar = true;
            continue;
        }
        const bool textEnds = t >= text.size();
        const bool patternEnds = p >= pattern.size();
        if (textEnds && patternEnds) return true;
        const bool matches = !textEnds && !patternEnds &&
                             (pattern[p] == '_' || matcher.Matches(text[t], pattern[p]));
        if (matches) {
            ++t;
            ++p;
            continue;
        }
        // Back to the last "%", which absorbs one more text character.
        if (!hasStar || starText >= text.size()) return false;
        t = ++starText;
        p = starPattern;
    }
}

}  // namespace veldor::engine
