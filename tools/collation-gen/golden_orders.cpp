/*
 * Writes, for one collation table, the order ICU's own collators give to sample strings.
 * WriteGoldenOrders prints a header and two sorted sections: the single bytes at tertiary
 * strength, then words at primary strength with the case level on. Words mixes a fixed list with
 * strings made from the code page's letters and the table's contractions. Strings stay code-page
 * bytes throughout; Compare turns them into Unicode only for the ICU call, and WriteOrder prints
 * them as hex.
 */
#include "golden_orders.h"

#include <unicode/ucol.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <vector>

namespace collation_gen {
namespace {

// Order and repeats do not matter here, because Words puts the list into a set.
const char* const kBaseWords[] = {
    "",   "a",  "A",     "b",    "B",     "ab",  "Ab",   "AB",  "abc",    "abC",    "abd",
    "ac", "ae", "Ae",    "AE",   "af",    "az",  "ba",   "c",   "ch",     "Ch",     "CH",
    "ci", "cs", "cz",    "d",    "dz",    "dzs", "h",    "i",   "I",      "l",      "ll",
    "Ll", "LL", "lz",    "n",    "o",     "oe",  "Oe",   "ss",  "sz",     "st",     "u",
    "ue", "z",  "co-op", "coop", "co op", "cop", "it's", "its", "1",      "10",     "2",
    "-1", "a1", "A1",    "a-b",  "a b",   "ab.", "zz",   "Zz",  "resume", "Resume", "aa",
    "Aa", "AA", "aab",   "ny",   "ly",    "gy",  "sch",  "x",   "y",      "w",      "v",
    // Doubled Hungarian digraphs ("ssz" is "sz" twice) against their neighbours.
    "asszony", "aszpirin", "hattyu", "hatvan", "meggy", "megy", "Meggy", "kellyes", "kelly",
    "hosszu", "hoszt", "ennyi", "enyv", "loccsan", "locs", "rizzsel", "rizs", "dzsungel"};

std::u16string Unicode(const TCodePage& cp, const std::string& bytes) {
    std::u16string text;
    // The cast keeps bytes from 0x80 up from turning negative where char is signed.
    for (char c : bytes) text += cp.Character(static_cast<std::uint8_t>(c));
    return text;
}

// The caller owns the collator and must close it with ucol_close.
UCollator* OpenCollator(const std::string& locale, UColAttributeValue strength, bool caseLevel) {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* c = ucol_open(locale.c_str(), &status);
    ucol_setAttribute(c, UCOL_STRENGTH, strength, &status);
    // At primary strength the case level makes "a" and "A" differ while accents are still ignored.
    ucol_setAttribute(c, UCOL_CASE_LEVEL, caseLevel ? UCOL_ON : UCOL_OFF, &status);
    // Punctuation and blanks count like other characters, so "co-op" and "coop" differ even at
    // primary strength.
    ucol_setAttribute(c, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    ucol_setAttribute(c, UCOL_NORMALIZATION_MODE, UCOL_OFF, &status);
    ucol_setAttribute(c, UCOL_FRENCH_COLLATION, UCOL_OFF, &status);
    if (U_FAILURE(status)) throw std::runtime_error("cannot open collator " + locale);
    return c;
}

// The lengths are passed explicitly, so a NUL character would not end the text early.
int Compare(UCollator* c, const TCodePage& cp, const std::string& a, const std::string& b) {
    std::u16string ua = Unicode(cp, a);
    std::u16string ub = Unicode(cp, b);
    return ucol_strcoll(c, reinterpret_cast<const UChar*>(ua.data()),
                        static_cast<int32_t>(ua.size()), reinterpret_cast<const UChar*>(ub.data()),
                        static_cast<int32_t>(ub.size()));
}

// Each byte gets a leading blank, so "ab" gives " 61 62" and the empty string gives nothing after
// its sign. The buffer just holds the blank, two digits and the terminator.
std::string Hex(const std::string& bytes) {
    std::string text;
    char buffer[4];
    for (char c : bytes) {
        std::snprintf(buffer, sizeof buffer, " %02x",
                      static_cast<unsigned>(static_cast<std::uint8_t>(c)));
        text += buffer;
    }
    return text;
}

// Sorts (stable, from byte order) and writes each item with "<" or "="
// against the one before.
void WriteOrder(std::ostream& out, UCollator* c, const TCodePage& cp,
                std::vector<std::string> items) {
    // Strings that compare equal keep the order they came in. Both callers pass byte order, which
    // makes the output repeatable.
    std::stable_sort(items.begin(), items.end(), [&](const std::string& a, const std::string& b) {
        return Compare(c, cp, a, b) < 0;
    });
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The first item has no predecessor and so gets "<".
        bool equal = i > 0 && Compare(c, cp, items[i - 1], items[i]) == 0;
        out << (equal ? "=" : "<") << Hex(items[i]) << '\n';
    }
}

std::vector<std::string> Words(const TCodePage& cp, const TGenTable& table) {
    // The set drops duplicates and yields byte order, which WriteOrder needs for its ties.
    std::set<std::string> words(std::begin(kBaseWords), std::end(kBaseWords));
    for (int b = 0x80; b < 256; ++b) {
        std::u16string ch = cp.Character(static_cast<std::uint8_t>(b));
        if (!cp.IsDefined(static_cast<std::uint8_t>(b)) || !u_isalpha(ch[0])) continue;
        std::string x(1, static_cast<char>(b));
        // Puts the letter alone, at the end, at the start and in the middle. For byte E9 these are
        // E9, 61 E9, E9 7A and 41 E9 62.
        words.insert({x, "a" + x, x + "z", "A" + x + "b"});
    }
    for (const TGenContraction& c : table.contractions) {
        std::string x(1, static_cast<char>(c.first));
        std::string pair = x + static_cast<char>(c.second);
        if (c.third != 0) pair += static_cast<char>(c.third);
        // Tests the unit alone and before a letter, then its first byte before other letters. The
        // contraction "ch" gives "ch", "cha", "ca" and "cz".
        words.insert({pair, pair + "a", x + "a", x + "z"});
    }
    return std::vector<std::string>(words.begin(), words.end());
}

}  // namespace

void WriteGoldenOrders(std::ostream& out,
                       const std::vector<std::pair<std::uint16_t, std::uint16_t>>& uses,
                       const TCodePage& cp, const TGenTable& table) {
    const std::string& icuLocale = table.locale;
    out << "table " << icuLocale << ' ' << cp.Number() << "\nuses";
    char use[16];
    for (const auto& [language, sort] : uses) {
        // Language in hex and sort in decimal, such as " 0407:1". The longest result, "
        // ffff:65535", fits the buffer.
        std::snprintf(use, sizeof use, " %04x:%u", language, sort);
        out << use;
    }
    out << "\nbytes\n";
    UCollator* full = OpenCollator(icuLocale, UCOL_TERTIARY, false);
    std::vector<std::string> bytes;
    for (int b = 0; b < 256; ++b) bytes.emplace_back(1, static_cast<char>(b));
    bytes[0].clear();  // byte 0 stands for the empty string: it never collates
    WriteOrder(out, full, cp, bytes);
    ucol_close(full);
    out << "words\n";
    UCollator* primaryCase = OpenCollator(icuLocale, UCOL_PRIMARY, true);
    WriteOrder(out, primaryCase, cp, Words(cp, table));
    ucol_close(primaryCase);
    out << "end\n";
}

}  // namespace collation_gen
