// LIKE matching: "%" absorbs any run of characters, "_" exactly one, and
// every other pattern character matches a text character that compares
// equal to it (accents ignored under a language, exact under language 0).
#include "engine/text/collation.h"

#include "engine/text/collation_elements.h"
#include "engine/text/collation_table.h"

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
    if (text == nullptr) text = "";
    if (pattern == nullptr) pattern = "";
    TLikeCharMatcher matcher(language, sort);
    const char* t = text;
    const char* p = pattern;
    const char* starText = nullptr;     // text position the last "%" absorbs up to
    const char* starPattern = nullptr;  // pattern position after the last "%"
    for (;;) {
        if (*p == '%') {
            while (*p == '%') ++p;
            if (*p == '\0') return true;  // a trailing "%" takes the rest
            starPattern = p;
            starText = t;
            continue;
        }
        if (*t == '\0' && *p == '\0') return true;
        bool matches = *t != '\0' && *p != '\0' && (*p == '_' || matcher.Matches(*t, *p));
        if (matches) {
            ++t;
            ++p;
            continue;
        }
        // Back to the last "%", which absorbs one more text character.
        if (starPattern == nullptr || *starText == '\0') return false;
        t = ++starText;
        p = starPattern;
    }
}

}  // namespace veldor::engine
