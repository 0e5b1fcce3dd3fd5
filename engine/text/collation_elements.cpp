// Comparison of two byte strings through a collation table: first the
// primary weights of both whole strings, then (when asked) the accent
// weights, then the case weights.
#include "engine/text/collation_elements.h"

#include <algorithm>

namespace veldor::engine {

const TCollationContraction* TCollationElementReader::FindContraction(unsigned char first) const {
    // The reader has already stepped past `first`, so text_ points at the second character. With
    // nothing left no contraction can start.
    if (text_ == end_) return nullptr;
    const unsigned char second = *text_;
    const TCollationContraction* begin = table_.contractions;
    const TCollationContraction* end = begin + table_.contractionCount;
    auto less = [](const TCollationContraction& c, unsigned key) {
        return static_cast<unsigned>(c.first << 8 | c.second) < key;
    };
    const TCollationContraction* found =
        std::lower_bound(begin, end, static_cast<unsigned>(first << 8 | second), less);
    const TCollationContraction* pair = nullptr;
    const bool hasThird = end_ - text_ >= 2;
    for (; found != end && found->first == first && found->second == second; ++found) {
        // A two-character match is only remembered while the run is searched on for a
        // three-character one, so the longer match wins wherever it stands in the run.
        if (found->third == 0)
            pair = found;
        else if (hasThird && found->third == text_[1])
            return found;
    }
    return pair;
}

bool TCollationElementReader::Next(TCollationElement& element) {
    // A loop and not a single test, because a byte or contraction may have no elements at all; its
    // range is empty and reading goes on with the next byte.
    while (pending_ == pendingEnd_) {
        if (text_ == end_) return false;
        unsigned char byte = *text_++;
        if (table_.contractionCount > 0) {
            if (const TCollationContraction* c = FindContraction(byte)) {
                // `byte` is already consumed, so only the rest of the contraction is skipped: one
                // character for a pair, two for a triple.
                text_ += c->third == 0 ? 1 : 2;
                pending_ = table_.elements + c->start;
                pendingEnd_ = pending_ + c->count;
                continue;
            }
        }
        pending_ = table_.elements + table_.byteStart[byte];
        // A byte's elements end where the next byte's begin. For byte 255 this reads entry 256, so
        // byteStart needs 257 entries.
        pendingEnd_ = table_.elements + table_.byteStart[byte + 1];
    }
    element = *pending_++;
    return true;
}

namespace {

enum class TLevel { Primary, Accent, Case, Tertiary };

// The next element that carries a weight on this level, and that weight.
bool NextWeight(TCollationElementReader& reader, TLevel level, unsigned& weight) {
    TCollationElement e;
    while (reader.Next(e)) {
        switch (level) {
        case TLevel::Primary:
            // Inside the switch, continue goes on with the while loop: an element without a weight
            // on this level is passed over as if it were not in the text.
            if (e.primary == 0) continue;
            weight = e.primary;
            return true;
        case TLevel::Accent:
            // An element with an accent but no primary weight still counts here, though the
            // primary level skipped it. A zero accent on a letter is returned too, which keeps the
            // letters of both strings in step.
            if (e.primary == 0 && e.accent == 0) continue;
            weight = e.accent;
            return true;
        case TLevel::Case:
            // Only elements with a primary weight take part, so extra accent elements cannot shift
            // the case weights against each other.
            if (e.primary == 0) continue;
            weight = e.caseWeight;
            return true;
        case TLevel::Tertiary:
            if (e.primary == 0 && e.accent == 0 && e.tertiary == 0) continue;
            weight = e.tertiary;
            return true;
        }
    }
    return false;
}

int CompareLevel(const TCollationTable& table, const unsigned char* a, std::size_t aLength,
                 const unsigned char* b, std::size_t bLength, TLevel level) {
    // Each level starts with fresh readers and walks both strings again from the beginning.
    TCollationElementReader ra(table, a, aLength);
    TCollationElementReader rb(table, b, bLength);
    for (;;) {
        unsigned wa = 0;
        unsigned wb = 0;
        bool hasA = NextWeight(ra, level, wa);
        bool hasB = NextWeight(rb, level, wb);
        // The string whose weights run out first is less; if both run out together, they are equal
        // on this level.
        if (!hasA || !hasB) return hasA ? 1 : (hasB ? -1 : 0);
        if (wa != wb) return wa < wb ? -1 : 1;
    }
}

}  // namespace

int CompareCollated(const TCollationTable& table, const unsigned char* a, std::size_t aLength,
                    const unsigned char* b, std::size_t bLength, TCollationLevels levels) {
    int result = CompareLevel(table, a, aLength, b, bLength, TLevel::Primary);
    // A later level is read only while the result is still 0. A primary difference in the last
    // character therefore outranks an accent or case difference in the first.
    if (result == 0 && levels.accent) {
        result = CompareLevel(table, a, aLength, b, bLength, TLevel::Accent);
    }
    if (result == 0 && levels.caseWeight) {
        result = CompareLevel(table, a, aLength, b, bLength, TLevel::Case);
    }
    if (result == 0 && levels.tertiary) {
        result = CompareLevel(table, a, aLength, b, bLength, TLevel::Tertiary);
    }
    return result;
}

}  // namespace veldor::engine
