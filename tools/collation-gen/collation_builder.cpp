/*
 * Builds a table for sorting text in an 8-bit code page the way an ICU locale does. It reads the
 * collation elements of each byte from ICU, then looks for byte pairs and triples whose elements
 * differ from those of their pieces. The weights of all these are pooled and replaced by small
 * consecutive ranks that keep their order. The steps depend on each other: pairs come before
 * triples, the capitals-first change comes before pooling, and the collator stays open until the
 * primaries are ranked. The ranked elements then go into one array, indexed by byte and by
 * contraction, and case maps are added.
 */
#include "collation_builder.h"

#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <initializer_list>
#include <tuple>
#include <map>
#include <set>
#include <stdexcept>

namespace collation_gen {
namespace {

// A 64-bit ICU collation element as its parts. ucol_next hands out 32-bit
// halves: a continuation half (low bits 0xC0) carries the low bits of the
// weights of the element before it.
struct TRawElement {
    // A zero weight means the element is ignored at that level. The ranking below keeps zero as
    // rank 0, so this meaning survives into the table.
    std::uint32_t primary = 0;
    std::uint16_t secondary = 0;
    std::uint16_t tertiary = 0;  // without the case bits
    std::uint8_t caseBits = 0;   // 0 lower, 1 mixed, 2 upper
    bool operator==(const TRawElement&) const = default;
};

constexpr std::uint32_t kContinuationMask = 0xC0;

// Locales that sort capitals first (Danish) flip the case bits when ICU
// compares; the elements carry them unflipped.
bool UpperFirst(UCollator* collator) {
    UErrorCode status = U_ZERO_ERROR;
    return ucol_getAttribute(collator, UCOL_CASE_FIRST, &status) == UCOL_UPPER_FIRST;
}

constexpr std::uint8_t kUpperCaseBits = 2;

// Returns the elements of the text in order, with each continuation half merged into the element
// before it. The halves 0x2A2C0585 and 0x340000C0 become one element with primary 0x2A2C3400,
// secondary 0x0500, tertiary 0x0500 and case bits 2.
std::vector<TRawElement> RawElements(UCollator* collator, const std::u16string& text) {
    std::vector<TRawElement> out;
    UErrorCode status = U_ZERO_ERROR;
    UCollationElements* it =
        ucol_openElements(collator, reinterpret_cast<const UChar*>(text.data()),
                          static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) throw std::runtime_error("ucol_openElements failed");
    for (int32_t ce; (ce = ucol_next(it, &status)) != UCOL_NULLORDER;) {
        auto u = static_cast<std::uint32_t>(ce);
        // The two low bits tested here hold the case in a first half, where the values are 0 to 2,
        // so the value 3 can mark a continuation.
        if ((u & kContinuationMask) == kContinuationMask && !out.empty()) {
            TRawElement& last = out.back();
            last.primary |= u >> 16;
            last.secondary = static_cast<std::uint16_t>(last.secondary | ((u >> 8) & 0xFF));
            last.tertiary = static_cast<std::uint16_t>(last.tertiary | (u & 0x3F));
            continue;
        }
        TRawElement e;
        e.primary = u & 0xFFFF0000u;
        // The first half fills the upper byte of the secondary and tertiary weights, leaving the
        // lower byte free for a continuation to OR in. Its six tertiary bits end up in bits 8 to
        // 13, so bits 14 and 15 stay clear; the capitals-first step uses them for the case.
        e.secondary = static_cast<std::uint16_t>(((u >> 8) & 0xFF) << 8);
        e.tertiary = static_cast<std::uint16_t>((u & 0x3F) << 8);
        e.caseBits = static_cast<std::uint8_t>((u >> 6) & 0x3);
        out.push_back(e);
    }
    ucol_closeElements(it);
    return out;
}

struct TRawContraction {
    std::uint8_t first;
    std::uint8_t second;
    // Zero is free to mean "no third byte" because the searches below start at byte 1.
    std::uint8_t third;  // 0 for a pair
    std::vector<TRawElement> elements;
};

// Undefined bytes take part too, since Character gives them a private-use character.
std::u16string Text(const TCodePage& cp, std::initializer_list<int> bytes) {
    std::u16string text;
    for (int b : bytes) text += cp.Character(static_cast<std::uint8_t>(b));
    return text;
}

// Byte pairs whose elements differ from those of the two bytes apart.
std::vector<TRawContraction> PairContractions(UCollator* collator, const TCodePage& cp,
                                              const std::vector<TRawElement> (&single)[256]) {
    std::vector<TRawContraction> pairs;
    // Tries all 255 * 255 pairs of nonzero bytes against the collator itself, so no list of the
    // locale's contractions is needed. The comparison covers the case bits as well as the three
    // weights.
    for (int x = 1; x < 256; ++x) {
        for (int y = 1; y < 256; ++y) {
            auto both = RawElements(collator, Text(cp, {x, y}));
            auto apart = single[x];
            apart.insert(apart.end(), single[y].begin(), single[y].end());
            if (both != apart)
                pairs.push_back(
                    {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0, both});
        }
    }
    return pairs;
}

// Byte triples that overlap a pair contraction ("dzs" after "dz", the doubled
// "ssz" before "sz") and whose elements differ from what the engine's reader
// makes of them with pairs alone: the pair at the first byte when there is
// one, else the first byte and then the pair or the two bytes that follow.
std::vector<TRawContraction> TripleContractions(UCollator* collator, const TCodePage& cp,
                                                const std::vector<TRawElement> (&single)[256],
                                                const std::vector<TRawContraction>& pairs) {
    std::map<std::pair<int, int>, const std::vector<TRawElement>*> pairElements;
    // The map points into the elements held by pairs, so that vector must not grow or be reordered
    // while segmented is in use. The caller appends the triples only after this function has
    // returned.
    for (const TRawContraction& c : pairs) pairElements[{c.first, c.second}] = &c.elements;
    auto segmented = [&](int x, int y, int z) {
        std::vector<TRawElement> out;
        auto append = [&](const std::vector<TRawElement>& e) {
            out.insert(out.end(), e.begin(), e.end());
        };
        // A pair at the first byte wins over one at the second. If both (x, y) and (y, z) are
        // contractions, the result is the elements of (x, y) followed by those of z alone.
        if (auto p = pairElements.find({x, y}); p != pairElements.end()) {
            append(*p->second);
            append(single[z]);
        } else if (auto q = pairElements.find({y, z}); q != pairElements.end()) {
            append(single[x]);
            append(*q->second);
        } else {
            append(single[x]);
            append(single[y]);
            append(single[z]);
        }
        return out;
    };
    // One triple can be reached from two pairs, as (x, y, z) from both (x, y) and (y, z). The set
    // keeps it once, so no triple is emitted twice.
    std::set<std::tuple<int, int, int>> candidates;
    for (const TRawContraction& c : pairs) {
        for (int b = 1; b < 256; ++b) {
            candidates.insert({c.first, c.second, b});
            candidates.insert({b, c.first, c.second});
        }
    }
    std::vector<TRawContraction> triples;
    for (const auto& [x, y, z] : candidates) {
        auto whole = RawElements(collator, Text(cp, {x, y, z}));
        if (whole != segmented(x, y, z))
            triples.push_back({static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                               static_cast<std::uint8_t>(z), whole});
    }
    return triples;
}

// A locale may move whole scripts (ICU "reordering", as Arabic does). ICU
// applies that to the lead byte of a primary weight only when it compares;
// the elements come unmoved, and within one lead byte the order stays
// numeric. So lead bytes are ranked by how the collator orders a text that
// starts with each of them: a byte, a contraction, or any character.
std::map<std::uint8_t, std::u16string> LeadRepresentatives(
    UCollator* collator, const std::map<std::uint32_t, std::u16string>& starts,
    const std::set<std::uint8_t>& leads) {
    // Walking starts in ascending order and using emplace keeps, for each lead byte, the text with
    // the lowest primary.
    std::map<std::uint8_t, std::u16string> representative;
    for (const auto& [p, text] : starts)
        representative.emplace(static_cast<std::uint8_t>(p >> 24), text);
    // Lead bytes still lacking a text are those that appear only in later elements of an expansion
    // or contraction, so BMP characters are searched for one that starts with them. Comparing
    // sizes works as the stop test because the leads of starts are all in leads already.
    // Surrogates are skipped, as one alone is not a character.
    for (char16_t c = 1; c < 0xFFFF && representative.size() < leads.size(); ++c) {
        if (c >= 0xD800 && c < 0xE000) continue;
        std::u16string text(1, c);
        auto elements = RawElements(collator, text);
        if (elements.empty() || elements[0].primary == 0) continue;
        auto lead = static_cast<std::uint8_t>(elements[0].primary >> 24);
        if (leads.count(lead)) representative.emplace(lead, text);
    }
    for (std::uint8_t lead : leads) {
        if (!representative.count(lead))
            throw std::runtime_error("no text for lead byte " + std::to_string(lead));
    }
    return representative;
}

// Gives each nonzero primary a rank from 1 upwards in the order the collator really uses. Lead
// bytes are sorted by comparing their representative texts, then primaries are sorted by lead rank
// and, within one lead, by value.
std::map<std::uint32_t, int> PrimaryRanks(UCollator* collator,
                                          const std::map<std::uint32_t, std::u16string>& starts,
                                          const std::set<std::uint32_t>& primaries) {
    std::set<std::uint8_t> leadSet;
    for (std::uint32_t p : primaries) {
        if (p != 0) leadSet.insert(static_cast<std::uint8_t>(p >> 24));
    }
    auto representative = LeadRepresentatives(collator, starts, leadSet);
    std::vector<std::uint8_t> leads(leadSet.begin(), leadSet.end());
    UErrorCode status = U_ZERO_ERROR;
    // The settings are changed on a clone, so the caller's collator keeps its own strength.
    // Primary strength stops accents and case from influencing the order of leads, and
    // non-ignorable handling makes spaces and punctuation compare by their primary weights.
    UCollator* primary = ucol_clone(collator, &status);
    ucol_setStrength(primary, UCOL_PRIMARY);
    ucol_setAttribute(primary, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    std::stable_sort(leads.begin(), leads.end(), [&](std::uint8_t a, std::uint8_t b) {
        const std::u16string& ra = representative.at(a);
        const std::u16string& rb = representative.at(b);
        return ucol_strcoll(primary, reinterpret_cast<const UChar*>(ra.data()),
                            static_cast<int32_t>(ra.size()),
                            reinterpret_cast<const UChar*>(rb.data()),
                            static_cast<int32_t>(rb.size())) == UCOL_LESS;
    });
    ucol_close(primary);
    std::map<std::uint8_t, std::size_t> leadRank;
    for (std::size_t i = 0; i < leads.size(); ++i) leadRank[leads[i]] = i;
    std::vector<std::uint32_t> sorted;
    for (std::uint32_t p : primaries) {
        if (p != 0) sorted.push_back(p);
    }
    // If lead 0x60 ranks before lead 0x2A, then 0x60010000 sorts before 0x2A000000 although it is
    // the larger number.
    std::stable_sort(sorted.begin(), sorted.end(), [&](std::uint32_t a, std::uint32_t b) {
        std::size_t la = leadRank.at(static_cast<std::uint8_t>(a >> 24));
        std::size_t lb = leadRank.at(static_cast<std::uint8_t>(b >> 24));
        return la != lb ? la < lb : a < b;
    });
    std::map<std::uint32_t, int> ranks{{0, 0}};
    for (std::size_t i = 0; i < sorted.size(); ++i) ranks[sorted[i]] = static_cast<int>(i + 1);
    return ranks;
}

// Numbers the values in ascending order, relying on the set being sorted. Zero keeps rank 0
// without using up a number: {0, 0x0500, 0x2000} becomes 0, 1, 2.
template <typename T>
std::map<T, int> Ranks(const std::set<T>& values) {
    std::map<T, int> ranks;
    int next = 1;
    for (T v : values) ranks[v] = v == 0 ? 0 : next++;
    return ranks;
}

struct TRankedWeights {
    std::map<std::uint32_t, int> primary;
    std::map<std::uint16_t, int> secondary;
    std::map<std::uint16_t, int> tertiary;
};

// Each weight must have been collected beforehand, because at() throws for an unknown one. The
// limits are those of the target fields, 16 bits for the primary and 8 for the others, so too many
// distinct weights stop the build instead of wrapping.
TGenElement Rank(const TRawElement& e, const TRankedWeights& r) {
    int p = r.primary.at(e.primary);
    int s = r.secondary.at(e.secondary);
    int t = r.tertiary.at(e.tertiary);
    if (p > 0xFFFF || s > 0xFF || t > 0xFF) throw std::runtime_error("weight rank out of range");
    return TGenElement{static_cast<std::uint16_t>(p), static_cast<std::uint8_t>(s), e.caseBits,
                       static_cast<std::uint8_t>(t)};
}

// Returns the byte unchanged unless its case mapping is one UTF-16 unit that the code page writes
// as one byte. The size check matters because Encode may succeed with two bytes, a letter and a
// mark, which a byte-to-byte map cannot hold.
std::uint8_t MapCase(const TCodePage& cp, const std::string& locale, std::uint8_t byte,
                     bool upper) {
    std::u16string in = cp.Character(byte);
    if (!cp.IsDefined(byte)) return byte;
    char16_t out[8];
    UErrorCode status = U_ZERO_ERROR;
    auto convert = upper ? u_strToUpper : u_strToLower;
    int32_t length =
        convert(reinterpret_cast<UChar*>(out), 8, reinterpret_cast<const UChar*>(in.data()),
                static_cast<int32_t>(in.size()), locale.c_str(), &status);
    if (U_FAILURE(status) || length != 1) return byte;  // e.g. "ß" has no one-letter capital
    auto bytes = cp.Encode(std::u16string(out, 1));
    return bytes && bytes->size() == 1 ? static_cast<std::uint8_t>((*bytes)[0]) : byte;
}

}  // namespace

TGenTable BuildCollationTable(const std::string& icuLocale, const TCodePage& cp) {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(icuLocale.c_str(), &status);
    // Stored text is compared as it stands, without normalizing it first
    // (ICU still gives canonically equal results for text in the usual order).
    ucol_setAttribute(collator, UCOL_NORMALIZATION_MODE, UCOL_OFF, &status);
    if (U_FAILURE(status)) throw std::runtime_error("no collator for " + icuLocale);

    // Byte 0 ends a string and never collates.
    std::vector<TRawElement> single[256];
    for (int b = 1; b < 256; ++b)
        single[b] = RawElements(collator, cp.Character(static_cast<std::uint8_t>(b)));

    std::vector<TRawContraction> pairs = PairContractions(collator, cp, single);
    std::vector<TRawContraction> triples = TripleContractions(collator, cp, single, pairs);
    pairs.insert(pairs.end(), triples.begin(), triples.end());
    // Since a pair has third byte 0, it sorts directly before the triples that begin with the same
    // two bytes.
    std::sort(pairs.begin(), pairs.end(), [](const TRawContraction& a, const TRawContraction& b) {
        return std::tie(a.first, a.second, a.third) < std::tie(b.first, b.second, b.third);
    });

    if (UpperFirst(collator)) {
        // Capitals first: the case decides before the tertiary weight.
        auto flip = [](std::vector<TRawElement>& list) {
            for (TRawElement& e : list) {
                // A fully ignorable element has to stay all zero. Flipping its case bits from 0 to
                // 2 would give it the tertiary weight 0x8000, and it would no longer be ignored.
                if (e.primary == 0 && e.secondary == 0 && e.tertiary == 0) continue;
                e.caseBits = static_cast<std::uint8_t>(kUpperCaseBits - e.caseBits);
                // The flipped case goes above the tertiary weight, where it decides first. With
                // tertiary 0x0500, a capital goes from case 2 to 0 and keeps 0x0500, while a small
                // letter goes from 0 to 2 and becomes 0x8500, so the capital ranks lower.
                e.tertiary = static_cast<std::uint16_t>((e.caseBits << 14) | (e.tertiary & 0x3FFF));
            }
        };
        for (auto& list : single) flip(list);
        for (auto& c : pairs) flip(c.elements);
    }

    // Zero is put in from the start, so rank 0 exists even when no element has a zero weight.
    std::set<std::uint32_t> primaries{0};
    std::set<std::uint16_t> secondaries{0};
    std::set<std::uint16_t> tertiaries{0};
    auto collect = [&](const std::vector<TRawElement>& list) {
        for (const TRawElement& e : list) {
            primaries.insert(e.primary);
            secondaries.insert(e.secondary);
            tertiaries.insert(e.tertiary);
        }
    };
    for (const auto& list : single) collect(list);
    for (const auto& c : pairs) collect(c.elements);
    // Maps a first primary to a text that begins with it. Single bytes are entered first and
    // emplace does not overwrite, so a contraction's text is used just for primaries that no byte
    // starts with.
    std::map<std::uint32_t, std::u16string> starts;
    for (int b = 1; b < 256; ++b) {
        if (!single[b].empty())
            starts.emplace(single[b][0].primary, cp.Character(static_cast<std::uint8_t>(b)));
    }
    for (const auto& c : pairs) {
        if (!c.elements.empty()) {
            starts.emplace(c.elements[0].primary, cp.Character(c.first) + cp.Character(c.second));
        }
    }
    // Primary 0 has no place among the leads; left in, it would add a representative for lead byte
    // 0 and upset the size comparison in LeadRepresentatives.
    starts.erase(0);
    TRankedWeights ranks{PrimaryRanks(collator, starts, primaries), Ranks(secondaries),
                         Ranks(tertiaries)};
    ucol_close(collator);

    TGenTable table;
    table.locale = icuLocale;
    table.codePage = cp.Number();
    for (const auto& list : single) {
        table.byteStart.push_back(static_cast<std::uint16_t>(table.elements.size()));
        for (const TRawElement& e : list) table.elements.push_back(Rank(e, ranks));
    }
    // This closing entry makes 257 in all, so the elements of byte b run from byteStart[b] up to
    // byteStart[b + 1], even for byte 255. Byte 0 has an empty range.
    table.byteStart.push_back(static_cast<std::uint16_t>(table.elements.size()));
    for (const auto& c : pairs) {
        // Contraction elements follow those of the single bytes in the same array, so each
        // contraction records its own start and count.
        auto start = static_cast<std::uint16_t>(table.elements.size());
        for (const TRawElement& e : c.elements) table.elements.push_back(Rank(e, ranks));
        table.contractions.push_back(
            {c.first, c.second, c.third, start, static_cast<std::uint16_t>(c.elements.size())});
    }
    for (int b = 0; b < 256; ++b) {
        table.upper[b] = MapCase(cp, icuLocale, static_cast<std::uint8_t>(b), true);
        table.lower[b] = MapCase(cp, icuLocale, static_cast<std::uint8_t>(b), false);
    }
    return table;
}

}  // namespace collation_gen
