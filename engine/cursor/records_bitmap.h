// TRecordsBitmap: a set of physical record numbers, one bit per record
// (bit n is record n, from 1). Tables keep their record-lock sets in
// bitmaps, cursors their range, live and visible records, and filters the
// records they accept. Bitmaps come from the process-wide pool
// (TRecordsBitmapStack) and go back to it; a bitmap belongs to one owner at
// a time and is not locked itself.
//
// Bits outside 1 .. GetNumOfBits() read as 0 and are never written: the
// buffer past the last bit is kept zero, so growth shows cleared bits and
// counts need no masking.
#pragma once

#include "engine/storage/record_number_set.h"

#include <cstdint>

namespace veldor::engine {

class TRecordsBitmap final : public TRecordNumberSet {
public:
    TRecordsBitmap() = default;
    ~TRecordsBitmap();
    TRecordsBitmap(const TRecordsBitmap&) = delete;
    TRecordsBitmap& operator=(const TRecordsBitmap&) = delete;

    // Resizes to `n` bits; bits that were not there before are clear. 0
    // frees the buffer.
    void SetNumOfBits(std::int32_t n);
    std::int32_t GetNumOfBits() const { return numBits_; }
    // The size rounded up to whole 32-bit words.
    std::int64_t GetRoundedNumOfBits() const { return roundedBits_; }

    bool IsBitSet(std::int32_t n) const override;
    void SetBit(std::int32_t n) override;
    void ClearBit(std::int32_t n);
    void SetBits();
    void ClearBits();

    // Word by word over this bitmap's size; words the other bitmap lacks
    // count as zero.
    void AndBits(const TRecordsBitmap& other);
    void OrBits(const TRecordsBitmap& other);
    void XorBits(const TRecordsBitmap& other);
    void NotBits();
    void Assign(const TRecordsBitmap& other);

    std::int32_t GetTotalBitsSet() const;
    // Set bits among 1 .. n - 1.
    std::int32_t GetPreviousTotalBitsSet(std::int32_t n) const;
    // From position + 1 upwards, finds the count-th set bit and stores it in
    // `position`; `counter` grows by one per set bit found. False when fewer
    // exist, with `position` on the last one found.
    bool GetNextBitsSet(std::int32_t& position, std::int32_t count, std::int32_t& counter) const;
    // The same downwards from position - 1, `counter` shrinking.
    bool GetPreviousBitsSet(std::int32_t& position, std::int32_t count,
                            std::int32_t& counter) const;

private:
    // Clears the bits past numBits_ in the last word.
    void MaskLastWord();
    template <class Op>
    void Combine(const TRecordsBitmap& other, Op combine);

    std::int32_t numBits_ = 0;
    // numBits_ rounded up to a multiple of 32: up to 2^31, one past int32.
    std::int64_t roundedBits_ = 0;
    std::int32_t numWords_ = 0;
    std::uint32_t* words_ = nullptr;
    std::int32_t capacity_ = 0;  // bytes
};

}  // namespace veldor::engine
