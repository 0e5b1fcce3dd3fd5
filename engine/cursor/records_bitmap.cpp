/*
 * Stores a set of record numbers in an array of 32-bit words, where number n is bit (n - 1) % 32
 * of word (n - 1) / 32. SetNumOfBits has to come first, because setting or clearing a number
 * outside the current size does nothing. Counting and searching read whole words and trust the
 * bits past the end to be zero, so operations that can disturb the last word finish with
 * MaskLastWord. The two searches skip through the words by their bit counts and look at single
 * bits only in the word that holds the answer.
 */
#include "engine/cursor/records_bitmap.h"

#include "engine/storage/safe_alloc.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace veldor::engine {

namespace {

constexpr std::int32_t kWordBits = 32;
// Bitmap buffers grow in steps of this many bytes.
constexpr std::int32_t kBitmapGranularity = 1024;

// Word index and bit mask of bit n (n from 1).
std::int32_t WordOf(std::int64_t n) {
    // Numbers 1 to 32 fall in word 0 and 33 is bit 0 of word 1. The 64-bit parameter lets callers
    // pass a position plus one without overflow.
    return static_cast<std::int32_t>((n - 1) / kWordBits);
}
std::uint32_t MaskOf(std::int64_t n) {
    return std::uint32_t{1} << ((n - 1) % kWordBits);
}
// Bit number of bit `bit` (0..31) of word `word`.
std::int32_t BitNumber(std::int32_t word, int bit) {
    return word * kWordBits + bit + 1;
}
// The word must not be zero, which would give -1. For binary 1010 there are 28 leading zeros, so
// the result is 31 - 28 = 3.
int HighestBit(std::uint32_t word) {
    return kWordBits - 1 - std::countl_zero(word);
}

// Set bits in words[0 .. count), two words per step.
std::int32_t CountBits(const std::uint32_t* words, std::int32_t count) {
    std::int32_t total = 0;
    std::int32_t i = 0;
    for (; i + 1 < count; i += 2) {
        std::uint64_t pair;
        // Copying avoids reading the 32-bit array through a 64-bit pointer; the order of the two
        // halves does not matter to a bit count.
        std::memcpy(&pair, words + i, sizeof pair);
        total += std::popcount(pair);
    }
    if (i < count) total += std::popcount(words[i]);
    return total;
}

}  // namespace

TRecordsBitmap::~TRecordsBitmap() {
    SafeFree(words_);
}

void TRecordsBitmap::SetNumOfBits(std::int32_t n) {
    if (n < 0) n = 0;
    const std::int32_t words =
        static_cast<std::int32_t>((std::int64_t{n} + kWordBits - 1) / kWordBits);
    if (n == 0) {
        ResizeBuffer(0, kBitmapGranularity, words_, capacity_);
    } else if (words > numWords_) {
        // The buffer past the old last word is zero already (it is cleared
        // whenever the bitmap shrinks), so growing needs no further clearing.
        ResizeBuffer(std::int64_t{words} * 4, kBitmapGranularity, words_, capacity_);
    } else if (words < numWords_) {
        // Uses the old word count, so the size fields may only be updated afterwards.
        std::memset(words_ + words, 0, static_cast<std::size_t>(numWords_ - words) * 4);
    }
    numBits_ = n;
    numWords_ = words;
    roundedBits_ = std::int64_t{words} * kWordBits;
    MaskLastWord();
}

void TRecordsBitmap::MaskLastWord() {
    // A remainder of 0 means the last word is full and must be left alone, since the mask would
    // then be 0 and wipe it. With 40 bits the remainder is 8 and the mask 0xFF.
    const std::int32_t used = numBits_ % kWordBits;
    if (numWords_ > 0 && used != 0) words_[numWords_ - 1] &= (std::uint32_t{1} << used) - 1;
}

bool TRecordsBitmap::IsBitSet(std::int32_t n) const {
    if (n < 1 || n > numBits_) return false;
    return (words_[WordOf(n)] & MaskOf(n)) != 0;
}

void TRecordsBitmap::SetBit(std::int32_t n) {
    if (n >= 1 && n <= numBits_) words_[WordOf(n)] |= MaskOf(n);
}

void TRecordsBitmap::ClearBit(std::int32_t n) {
    if (n >= 1 && n <= numBits_) words_[WordOf(n)] &= ~MaskOf(n);
}

void TRecordsBitmap::SetBits() {
    if (numWords_ == 0) return;
    std::memset(words_, 0xFF, static_cast<std::size_t>(numWords_) * 4);
    MaskLastWord();
}

void TRecordsBitmap::ClearBits() {
    if (numWords_ > 0) std::memset(words_, 0, static_cast<std::size_t>(numWords_) * 4);
}

template <class Op>
void TRecordsBitmap::Combine(const TRecordsBitmap& other, Op combine) {
    // This bitmap keeps its size. If the other is shorter, AND clears the words it lacks while OR
    // and XOR leave them unchanged; if it is longer, its extra words are ignored and the mask
    // drops extra bits in the last word.
    for (std::int32_t i = 0; i < numWords_; ++i)
        words_[i] = combine(words_[i], i < other.numWords_ ? other.words_[i] : 0u);
    MaskLastWord();
}

void TRecordsBitmap::AndBits(const TRecordsBitmap& other) {
    Combine(other, [](std::uint32_t a, std::uint32_t b) { return a & b; });
}

void TRecordsBitmap::OrBits(const TRecordsBitmap& other) {
    Combine(other, [](std::uint32_t a, std::uint32_t b) { return a | b; });
}

void TRecordsBitmap::XorBits(const TRecordsBitmap& other) {
    Combine(other, [](std::uint32_t a, std::uint32_t b) { return a ^ b; });
}

void TRecordsBitmap::NotBits() {
    for (std::int32_t i = 0; i < numWords_; ++i) words_[i] = ~words_[i];
    MaskLastWord();
}

void TRecordsBitmap::Assign(const TRecordsBitmap& other) {
    if (&other == this) return;
    SetNumOfBits(other.numBits_);
    if (numWords_ > 0) std::memcpy(words_, other.words_, static_cast<std::size_t>(numWords_) * 4);
}

std::int32_t TRecordsBitmap::GetTotalBitsSet() const {
    return CountBits(words_, numWords_);
}

std::int32_t TRecordsBitmap::GetPreviousTotalBitsSet(std::int32_t n) const {
    // For n = 40 the limit is 39: word 0 is counted whole and word 1 through the mask 0x7F. An n
    // past the end counts the whole bitmap.
    const std::int32_t limit = std::min<std::int64_t>(std::int64_t{n} - 1, numBits_);
    if (limit <= 0) return 0;
    const std::int32_t full = limit / kWordBits;
    std::int32_t total = CountBits(words_, full);
    const std::int32_t rest = limit % kWordBits;
    if (rest != 0) total += std::popcount(words_[full] & ((std::uint32_t{1} << rest) - 1));
    return total;
}

// With 3, 10 and 40 set, position 3 and count 2, the search starts at 4, finds 10 in word 0, moves
// on with one bit remaining and ends on 40 with `counter` raised by 2. A count of 0 or less
// succeeds without moving.
bool TRecordsBitmap::GetNextBitsSet(std::int32_t& position, std::int32_t count,
                                    std::int32_t& counter) const {
    if (count <= 0) return true;
    const std::int64_t start = std::max<std::int64_t>(std::int64_t{position} + 1, 1);
    if (start > numBits_) return false;
    std::int32_t remaining = count;
    std::int32_t index = WordOf(start);
    std::uint32_t word = words_[index] & ~(MaskOf(start) - 1);
    for (;;) {
        if (word != 0) {
            const int found = std::popcount(word);
            if (found >= remaining) {
                // Each step drops the lowest set bit, leaving the wanted one lowest.
                for (std::int32_t k = 1; k < remaining; ++k) word &= word - 1;
                position = BitNumber(index, std::countr_zero(word));
                counter += remaining;
                return true;
            }
            remaining -= found;
            counter += found;
            position = BitNumber(index, HighestBit(word));
        }
        if (++index >= numWords_) return false;
        word = words_[index];
    }
}

bool TRecordsBitmap::GetPreviousBitsSet(std::int32_t& position, std::int32_t count,
                                        std::int32_t& counter) const {
    if (count <= 0) return true;
    // A position beyond the end starts at the last bit, so a caller can search backwards from any
    // large number.
    const std::int64_t start = std::min<std::int64_t>(std::int64_t{position} - 1, numBits_);
    if (start < 1) return false;
    std::int32_t remaining = count;
    std::int32_t index = WordOf(start);
    const std::uint32_t below = MaskOf(start);
    // Keeps the start bit and those below it: for start 5 the mask is 0x10 | 0x0F = 0x1F.
    std::uint32_t word = words_[index] & (below | (below - 1));
    for (;;) {
        if (word != 0) {
            const int found = std::popcount(word);
            if (found >= remaining) {
                for (std::int32_t k = 1; k < remaining; ++k)
                    word &= ~(std::uint32_t{1} << HighestBit(word));
                position = BitNumber(index, HighestBit(word));
                counter -= remaining;
                return true;
            }
            remaining -= found;
            counter -= found;
            position = BitNumber(index, std::countr_zero(word));
        }
        if (--index < 0) return false;
        word = words_[index];
    }
}

}  // namespace veldor::engine
