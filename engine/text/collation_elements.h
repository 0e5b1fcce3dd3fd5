// Walks a byte string as a sequence of collation elements of one table,
// resolving contractions. Internal to the collation code.
#pragma once

#include "engine/text/collation_table.h"

#include <cstddef>

namespace veldor::engine {

class TCollationElementReader {
public:
    TCollationElementReader(const TCollationTable& table, const unsigned char* text,
                            std::size_t length)
        : table_(table), text_(text), end_(text + length) {}

    // The next element, or false at the end of the text.
    bool Next(TCollationElement& element);

private:
    // The longest contraction starting at text_[-1] (the byte just read), or null.
    const TCollationContraction* FindContraction(unsigned char first) const;

    const TCollationTable& table_;
    const unsigned char* text_;
    const unsigned char* end_;
    const TCollationElement* pending_ = nullptr;
    const TCollationElement* pendingEnd_ = nullptr;
};

// Which weights a comparison looks at after the primary level: accents,
// then either the case alone or the whole tertiary weight (case included).
struct TCollationLevels {
    bool accent;
    bool caseWeight;
    bool tertiary;
};

int CompareCollated(const TCollationTable& table, const unsigned char* a, std::size_t aLength,
                    const unsigned char* b, std::size_t bLength, TCollationLevels levels);

}  // namespace veldor::engine
