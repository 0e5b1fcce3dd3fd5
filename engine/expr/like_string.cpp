// LIKE matching: "%" absorbs any run of characters, "_" exactly one, and
// every other pattern character matches a text character that compares
// equal to it (accents ignored under a language, exact under language 0).
#include "engine/expr/collation.h"

namespace veldor::engine {

bool LikeString(TLanguageID language, TSortID sort, const char* text, const char* pattern) {
    if (text == nullptr) text = "";
    if (pattern == nullptr) pattern = "";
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
        bool matches =
            *t != '\0' && *p != '\0' && (*p == '_' || LikeCompareChar(language, sort, *t, *p) == 0);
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
