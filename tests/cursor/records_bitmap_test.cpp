// Records bitmaps: the documented cases, the growth and operand-size rules,
// the pool, and a randomized comparison against a plain vector of bools.
#include "engine/cursor/records_bitmap_stack.h"
#include "engine/storage/support_functions.h"

#include <climits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

using namespace veldor::engine;

namespace {

// Checks a bitmap of bits numbered from 1, first with fixed cases and then against a vector of
// bools. The vector keeps an unused element at index 0 so both sides share the same numbers, and
// the size is therefore its length less one. The fixed cases build their own bitmaps, one of them
// borrowed from the pool. The randomized test applies the same operation to a bitmap and its
// vector, then has Model compare the two before the next step, so a mismatch is reported at the
// step that caused it.
std::int32_t Size(const std::vector<bool>& bits) {
    return static_cast<std::int32_t>(bits.size()) - 1;
}

// Bits set from a list, in a bitmap of `size` bits.
void Fill(TRecordsBitmap& bitmap, std::int32_t size, std::initializer_list<std::int32_t> set) {
    // The size has to come first, because a bit set outside it is dropped. Clearing then removes
    // what an earlier use of the bitmap left behind.
    bitmap.SetNumOfBits(size);
    bitmap.ClearBits();
    for (std::int32_t n : set) bitmap.SetBit(n);
}

// Sizes near the int32 limit round up past it: 2^31 - 1 bits are 2^26 words,
// 2^31 bits once rounded.
TEST(RecordsBitmap, TheRoundedSizeOfTheLargestBitmapsPassesInt32) {
    struct Case {
        std::int32_t bits;
        std::int64_t rounded;
    };
    // Sizes round up to whole 32-bit words: 32 bits fit one word, 33 need two, hence 64.
    const Case cases[] = {{1, 32},
                          {32, 32},
                          {33, 64},
                          {INT32_MAX, std::int64_t{1} << 31}};
    for (const Case& c : cases) {
        TRecordsBitmap bitmap;
        bitmap.SetNumOfBits(c.bits);
        EXPECT_EQ(bitmap.GetRoundedNumOfBits(), c.rounded) << c.bits;
        bitmap.SetBit(c.bits);
        EXPECT_TRUE(bitmap.IsBitSet(c.bits)) << c.bits;
        // The search looks strictly after its start. Starting 40 bits short of the last one spares
        // the largest case a walk over two billion clear bits; the small cases start at 0, just
        // before bit 1.
        std::int32_t position = c.bits > 40 ? c.bits - 40 : 0, counter = 0;
        EXPECT_TRUE(bitmap.GetNextBitsSet(position, 1, counter)) << c.bits;
        EXPECT_EQ(position, c.bits);
        bitmap.SetNumOfBits(0);
        EXPECT_EQ(bitmap.GetRoundedNumOfBits(), 0);
    }
}

TEST(RecordsBitmap, BitsOutsideTheSizeReadAsClearAndAreNeverWritten) {
    TRecordsBitmap bitmap;
    Fill(bitmap, 33, {33});
    EXPECT_EQ(bitmap.GetTotalBitsSet(), 1);
    EXPECT_TRUE(bitmap.IsBitSet(33));
    // Size 33 rounds to 64, so bit 34 has room in the last word and is refused by its number
    // alone. Bit 0 lies below the first valid number.
    bitmap.SetBit(34);
    bitmap.SetBit(0);
    EXPECT_FALSE(bitmap.IsBitSet(34));
    EXPECT_FALSE(bitmap.IsBitSet(0));
    EXPECT_EQ(bitmap.GetTotalBitsSet(), 1);
    // Setting or inverting everything stays within the size, so a later
    // growth finds the new bits clear.
    bitmap.SetBits();
    // A fill of whole words would count 64 here.
    EXPECT_EQ(bitmap.GetTotalBitsSet(), 33);
    bitmap.ClearBits();
    bitmap.NotBits();
    EXPECT_EQ(bitmap.GetTotalBitsSet(), 33);
    // Bits 11 to 33 are set when the size drops to 10. They must not come back once it grows to
    // 1000.
    bitmap.SetNumOfBits(10);
    bitmap.SetNumOfBits(1000);
    EXPECT_EQ(bitmap.GetTotalBitsSet(), 10);
    // The count covers bits strictly below the argument: none below 1, all ten below 11.
    EXPECT_EQ(bitmap.GetPreviousTotalBitsSet(1), 0);
    EXPECT_EQ(bitmap.GetPreviousTotalBitsSet(11), 10);
}

TEST(RecordsBitmap, SearchesFindTheNthSetBitAndCountWhatTheyPass) {
    TRecordsBitmap bitmap;
    Fill(bitmap, 100, {5, 9});
    // The counter starts at 10 to show that a search adds to it: two bits found make 12.
    std::int32_t position = 0, counter = 10;
    EXPECT_TRUE(bitmap.GetNextBitsSet(position, 2, counter));
    EXPECT_EQ(position, 9);
    EXPECT_EQ(counter, 12);
    position = 0;
    counter = 0;
    // A third bit does not exist. The search fails, yet it leaves the position on the last bit it
    // found and the counter at the two it passed.
    EXPECT_FALSE(bitmap.GetNextBitsSet(position, 3, counter));
    EXPECT_EQ(position, 9);
    EXPECT_EQ(counter, 2);
    // The start itself is excluded, so 101 lets a backward search of 100 bits cover bit 100. Going
    // back counts down, from 2 to 0.
    position = 101;
    counter = 2;
    EXPECT_TRUE(bitmap.GetPreviousBitsSet(position, 2, counter));
    EXPECT_EQ(position, 5);
    EXPECT_EQ(counter, 0);
    position = 5;
    EXPECT_FALSE(bitmap.GetPreviousBitsSet(position, 1, counter));
    EXPECT_EQ(position, 5) << "nothing found leaves the position";
}

TEST(RecordsBitmap, CombiningWithASmallerBitmapTreatsItsMissingBitsAsClear) {
    TRecordsBitmap large, small;
    large.SetNumOfBits(100);
    small.SetNumOfBits(40);
    struct Case {
        const char* name;
        void (TRecordsBitmap::*op)(const TRecordsBitmap&);
        std::int32_t largeAfter;  // large all set, small all set
        std::int32_t smallAfter;  // the other way round
    };
    // With both operands full, bits 1 to 40 are shared. The large bitmap's xor clears those and
    // leaves 60; the small one's xor leaves nothing, as bits 41 to 100 of the operand have no
    // place in it.
    const Case cases[] = {
        {"and", &TRecordsBitmap::AndBits, 40, 40},
        {"or", &TRecordsBitmap::OrBits, 100, 40},
        {"xor", &TRecordsBitmap::XorBits, 60, 0},
    };
    for (const auto& c : cases) {
        large.SetBits();
        small.SetBits();
        (large.*c.op)(small);
        EXPECT_EQ(large.GetTotalBitsSet(), c.largeAfter) << c.name;
        // The first operation changed the large bitmap, so it is filled again. The small one was a
        // const operand and is still full.
        large.SetBits();
        (small.*c.op)(large);
        EXPECT_EQ(small.GetTotalBitsSet(), c.smallAfter) << c.name;
        EXPECT_EQ(small.GetNumOfBits(), 40) << c.name;
    }
}

TEST(RecordsBitmap, ThePoolHandsBackClearedBitmapsOfTheSameSize) {
    // Declared first, so it still exists when the inner block gives its bitmap back.
    TSupportFunctionsScope support;
    TRecordsBitmapStack& pool = GetRecordsBitmapStack();
    TRecordsBitmap* bitmap = pool.GetNewRecordsBitmapInstance();
    Fill(*bitmap, 77, {1, 50, 77});
    // Returning a bitmap nulls the pointer passed in, so the address is kept for the comparison
    // below.
    TRecordsBitmap* returned = bitmap;
    pool.ReturnRecordsBitmapInstance(bitmap);
    EXPECT_EQ(bitmap, nullptr);
    EXPECT_EQ(pool.GetPooledCount(), 1);
    {
        // This pointer gives the bitmap back to the pool when the block ends, which takes the
        // pooled count from 0 to 1 again.
        TRecordsBitmapPtr again = TakeRecordsBitmap();
        EXPECT_EQ(again.get(), returned);
        EXPECT_EQ(again->GetNumOfBits(), 77);
        EXPECT_EQ(again->GetTotalBitsSet(), 0);
        EXPECT_EQ(pool.GetPooledCount(), 0);
    }
    EXPECT_EQ(pool.GetPooledCount(), 1);
}

// The model: bits[n] for n in 1..size (bits[0] unused).
class Model {
public:
    // The generator is held by reference: it must outlive the model, and the model's draws advance
    // the caller's sequence.
    explicit Model(std::mt19937& random) : random_(random) {}

    // Growing the vector keeps its old values and adds false ones, the same rule the bitmap has to
    // follow.
    void Resize(TRecordsBitmap& bitmap, std::vector<bool>& bits, std::int32_t size) {
        bitmap.SetNumOfBits(size);
        bits.resize(static_cast<std::size_t>(size) + 1, false);
    }

    // Both ends are included, and low must not exceed high.
    std::int32_t Pick(std::int32_t low, std::int32_t high) {
        return std::uniform_int_distribution<std::int32_t>(low, high)(random_);
    }

    void Compare(const TRecordsBitmap& bitmap, const std::vector<bool>& bits) {
        const std::int32_t size = Size(bits);
        ASSERT_EQ(bitmap.GetNumOfBits(), size);
        std::int32_t total = 0;
        // Rounding adds at most 31 bits, so reading 40 past the size also reaches beyond the last
        // word.
        for (std::int32_t n = 0; n <= size + 40; ++n) {
            const bool expected = n >= 1 && n <= size && bits[static_cast<std::size_t>(n)];
            ASSERT_EQ(bitmap.IsBitSet(n), expected) << "bit " << n;
            total += expected;
        }
        ASSERT_EQ(bitmap.GetTotalBitsSet(), total);
        const std::int32_t n = Pick(0, size + 2);
        ASSERT_EQ(bitmap.GetPreviousTotalBitsSet(n), CountBelow(bits, n)) << "below " << n;
        CompareSearch(bitmap, bits, Pick(0, size + 1), Pick(1, 5), true);
        CompareSearch(bitmap, bits, Pick(0, size + 1), Pick(1, 5), false);
    }

private:
    static std::int32_t CountBelow(const std::vector<bool>& bits, std::int32_t n) {
        std::int32_t count = 0;
        for (std::int32_t i = 1; i < n && i <= Size(bits); ++i)
            count += bits[static_cast<std::size_t>(i)];
        return count;
    }

    // Finds the expected answer by stepping one bit at a time from the neighbour of the start. A
    // start of 0 going back, or of size + 1 going forward, finds nothing and leaves the position
    // alone.
    static void CompareSearch(const TRecordsBitmap& bitmap, const std::vector<bool>& bits,
                              std::int32_t from, std::int32_t count, bool forward) {
        std::int32_t expectedPosition = from, found = 0;
        const std::int32_t step = forward ? 1 : -1;
        for (std::int32_t i = from + step; i >= 1 && i <= Size(bits) && found < count; i += step) {
            if (bits[static_cast<std::size_t>(i)]) {
                ++found;
                expectedPosition = i;
            }
        }
        // A start of 100 shows the direction of counting: two bits found give 102 forward and 98
        // backward.
        std::int32_t position = from, counter = 100;
        const bool result = forward ? bitmap.GetNextBitsSet(position, count, counter)
                                    : bitmap.GetPreviousBitsSet(position, count, counter);
        ASSERT_EQ(result, found == count) << (forward ? "next" : "previous") << " from " << from;
        ASSERT_EQ(position, expectedPosition) << "from " << from << " count " << count;
        ASSERT_EQ(counter, 100 + step * found);
    }

    std::mt19937& random_;
};

TEST(RecordsBitmap, BehavesLikeAVectorOfBools) {
    // The fixed seed makes a failing step repeatable with the same standard library.
    std::mt19937 random(20261215);
    Model model(random);
    TRecordsBitmap bitmap, other;
    // One unused element stands for size 0, the state of a new bitmap.
    std::vector<bool> bits(1), otherBits(1);
    for (int step = 0; step < 3000; ++step) {
        const std::int32_t size = Size(bits);
        switch (model.Pick(0, 11)) {
        case 0:  // grow, shrink or empty
            model.Resize(bitmap, bits, model.Pick(0, 10) == 0 ? 0 : model.Pick(1, 300));
            break;
        case 1:
        case 2:
            // An empty bitmap is skipped, since a pick from 1 to 0 is not a valid range.
            for (int i = 0; i < 8 && size > 0; ++i) {
                const std::int32_t n = model.Pick(1, size);
                bitmap.SetBit(n);
                bits[static_cast<std::size_t>(n)] = true;
            }
            break;
        case 3:
            if (size > 0) {
                const std::int32_t n = model.Pick(1, size);
                bitmap.ClearBit(n);
                bits[static_cast<std::size_t>(n)] = false;
            }
            break;
        case 4:
            bitmap.SetBits();
            // The assignment also sets the unused element, which has to go back to false.
            bits.assign(bits.size(), true);
            bits[0] = false;
            break;
        case 5:
            bitmap.ClearBits();
            bits.assign(bits.size(), false);
            break;
        case 6:
            bitmap.NotBits();
            bits.flip();
            bits[0] = false;
            break;
        case 7: {  // a fresh random operand of any size
            model.Resize(other, otherBits, model.Pick(0, 300));
            other.ClearBits();
            otherBits.assign(otherBits.size(), false);
            for (std::int32_t n = 1; n <= Size(otherBits); ++n)
                if (model.Pick(0, 2) == 0) {
                    other.SetBit(n);
                    otherBits[static_cast<std::size_t>(n)] = true;
                }
            break;
        }
        case 8:
        case 9:
        case 10: {
            const int op = model.Pick(0, 2);
            // The result keeps this bitmap's size; positions past the operand's end read as clear.
            for (std::int32_t n = 1; n <= size; ++n) {
                const bool theirs = n <= Size(otherBits) && otherBits[static_cast<std::size_t>(n)];
                const bool mine = bits[static_cast<std::size_t>(n)];
                bits[static_cast<std::size_t>(n)] = op == 0   ? (mine && theirs)
                                                    : op == 1 ? (mine || theirs)
                                                              : (mine != theirs);
            }
            if (op == 0) bitmap.AndBits(other);
            if (op == 1) bitmap.OrBits(other);
            if (op == 2) bitmap.XorBits(other);
            break;
        }
        case 11:
            bitmap.Assign(other);
            // The vector's length is copied too, so the comparison expects the bitmap to take over
            // the operand's size.
            bits = otherBits;
            break;
        }
        ASSERT_NO_FATAL_FAILURE(model.Compare(bitmap, bits)) << "after step " << step;
    }
}

}  // namespace
