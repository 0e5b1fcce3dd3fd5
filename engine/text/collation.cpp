// String and character comparison and case mapping under a language.
#include "engine/text/collation.h"

#include "engine/text/collation_elements.h"
#include "engine/text/collation_table.h"

#include <algorithm>
#include <cstring>

namespace veldor::engine {
namespace {

// Characters of s to compare: up to its end or first zero, and at most
// length when length is not 0.
std::string_view Compared(std::string_view s, std::size_t length) {
    // find gives npos when there is no zero, and min then keeps the whole string.
    s = s.substr(0, std::min(s.size(), s.find('\0')));
    return length == 0 ? s : s.substr(0, std::min(s.size(), length));
}

std::string_view ViewOf(const char* s) {
    return s == nullptr ? std::string_view() : std::string_view(s);
}

const unsigned char* Bytes(const char* s) {
    // An empty view may have a null data pointer. This gives the comparison a real address to go
    // with the length 0.
    static const unsigned char kEmpty = 0;
    return s == nullptr ? &kEmpty : reinterpret_cast<const unsigned char*>(s);
}

int Sign(int value) {
    return (value > 0) - (value < 0);
}

const std::uint8_t* UsEnglishUpper() {
    // Looked up once, on first use; later calls reuse the pointer.
    static const std::uint8_t* upper = FindCollationTable(kLanguageUSEnglish, kSortDefault)->upper;
    return upper;
}

// Language 0: unsigned bytes, optionally through the US-English upper-case
// map, walked up to the first difference, the end of both strings or the
// length; a string that is a prefix of the other is less.
int CompareAnsiStandard(std::string_view a, std::string_view b, std::size_t length, bool noCase) {
    const std::uint8_t* upper = UsEnglishUpper();
    for (std::size_t i = 0; length == 0 || i < length; ++i) {
        // Past its end a string reads as 0, the lowest byte value. That is what puts a prefix
        // first: "ab" against "abc" compares 0 with 'c' at index 2 and gives -1.
        const unsigned ba = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned bb = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        const unsigned ca = noCase ? upper[ba] : ba;
        const unsigned cb = noCase ? upper[bb] : bb;
        // The sign comes from the mapped bytes, so without case the order is that of the
        // upper-case letters.
        if (ca != cb) return ca < cb ? -1 : 1;
        // Both views were cut at their first zero, so a 0 here is the end and not data. With
        // length 0 this is what ends the loop.
        if (ba == 0) break;  // both end here
    }
    return 0;
}

int CompareOneChar(TLocaleID locale, char c1, char c2, bool accent) {
    const TCollationTable* table =
        FindCollationTable(LanguageOfLocale(locale), SortOfLocale(locale));
    auto b1 = static_cast<unsigned char>(c1);
    auto b2 = static_cast<unsigned char>(c2);
    // A locale without a table falls back to unsigned byte order.
    if (table == nullptr) return b1 == b2 ? 0 : (b1 < b2 ? -1 : 1);
    // Counting accents means the full comparison: the tertiary weight carries the case.
    return CompareCollated(*table, &b1, 1, &b2, 1, TCollationLevels{accent, !accent, accent});
}

const std::uint8_t* CaseMap(TLanguageID language, TSortID sort, bool upper) {
    // Language 0 has no case map of its own and borrows the US-English one.
    const TCollationTable* table =
        FindCollationTable(language == kLanguageAnsiStandard ? kLanguageUSEnglish : language, sort);
    return upper ? table->upper : table->lower;
}

void MapString(const std::uint8_t* map, const char* source, char* dest) {
    // The length is taken before the first write, which lets dest be the source itself.
    std::size_t length = std::strlen(source);
    for (std::size_t i = 0; i < length; ++i) {
        dest[i] = static_cast<char>(map[static_cast<unsigned char>(source[i])]);
    }
    dest[length] = '\0';
}

std::string MapString(const std::uint8_t* map, std::string_view source) {
    std::string result(source);
    for (char& c : result) c = static_cast<char>(map[static_cast<unsigned char>(c)]);
    return result;
}

}  // namespace

int CompareStrings(TLanguageID language, TSortID sort, const char* a, const char* b,
                   std::size_t length, bool noCase) {
    return CompareStrings(language, sort, ViewOf(a), ViewOf(b), length, noCase);
}

int CompareStrings(TLanguageID language, TSortID sort, std::string_view a, std::string_view b,
                   std::size_t length, bool noCase) {
    // Both strings are cut to the compared part first, so the code below handles neither a zero
    // inside the text nor a longer tail.
    a = Compared(a, length);
    b = Compared(b, length);
    if (language == kLanguageAnsiStandard) return CompareAnsiStandard(a, b, length, noCase);
    const TCollationTable* table = FindCollationTable(language, sort);
    return CompareCollated(*table, Bytes(a.data()), a.size(), Bytes(b.data()), b.size(),
                           TCollationLevels{false, !noCase, false});
}

int CompareBytes(const void* a, const void* b, std::size_t count, bool descending) {
    // Tested before the direction is applied, so a null first argument gives 1 for descending
    // order too.
    if (a == nullptr) return 1;
    // memcmp promises only a sign. Sign narrows it to -1, 0 or 1, which the negation below
    // preserves.
    int result = count == 0 ? 0 : Sign(std::memcmp(a, b, count));
    return descending ? -result : result;
}

int CompareChar(TLocaleID locale, char c1, char c2) {
    return CompareOneChar(locale, c1, c2, true);
}

int CompareCharNoAccent(TLocaleID locale, char c1, char c2) {
    return CompareOneChar(locale, c1, c2, false);
}

int LikeCompareChar(TLanguageID language, TSortID sort, char c1, char c2) {
    // Goes by the byte values, so under language 0 case and accents both count.
    if (language == kLanguageAnsiStandard) return CompareBytes(&c1, &c2, 1, false);
    return CompareCharNoAccent(MakeLocaleID(language, sort), c1, c2);
}

void UpperString(TLanguageID language, TSortID sort, const char* source, char* dest) {
    MapString(CaseMap(language, sort, true), source, dest);
}

void LowerString(TLanguageID language, TSortID sort, const char* source, char* dest) {
    MapString(CaseMap(language, sort, false), source, dest);
}

std::string UpperString(TLanguageID language, TSortID sort, std::string_view source) {
    return MapString(CaseMap(language, sort, true), source);
}

std::string LowerString(TLanguageID language, TSortID sort, std::string_view source) {
    return MapString(CaseMap(language, sort, false), source);
}

}  // namespace veldor::engine
