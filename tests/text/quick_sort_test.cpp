// The pointer-list quicksort.
#include "engine/text/quick_sort.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

using namespace veldor::engine;

namespace {

// Sorts lists of pointers to ints and compares the result with std::sort on the values themselves.
// The comparison function receives the list's items, not pointers to them, and the sort moves only
// the pointers while the ints stay in place.
int CompareInts(const void* a, const void* b) {
    int x = *static_cast<const int*>(a);
    int y = *static_cast<const int*>(b);
    // Gives 1, 0 or -1 without subtracting the values, which could overflow for ints far apart.
    return (x > y) - (x < y);
}

TEST(QuickSort, SortsARangeOfPointersInPlace) {
    const std::vector<std::vector<int>> inputs = {
        {}, {1}, {2, 1}, {5, 3, 3, 9, 1, 3, 0, 7}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, {4, 4, 4, 4}};
    for (std::vector<int> values : inputs) {
        std::vector<void*> items;
        for (int& v : values) items.push_back(&v);
        // The upper bound is inclusive, so an empty list passes the range 0 to -1, which must do
        // nothing.
        QuickSort(items.data(), 0, static_cast<int>(items.size()) - 1, CompareInts);
        std::vector<int> sorted;
        for (void* p : items) sorted.push_back(*static_cast<int*>(p));
        std::vector<int> expected = values;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted, expected);
    }
    // Only the given range moves.
    int v[] = {3, 2, 1, 0};
    void* items[] = {&v[0], &v[1], &v[2], &v[3]};
    // Sorts positions 1 and 2, holding 2 and 1. They swap, while the 3 and the 0 outside stay put
    // though a full sort would move both.
    QuickSort(items, 1, 2, CompareInts);
    EXPECT_EQ(items[0], &v[0]);
    EXPECT_EQ(items[1], &v[2]);
    EXPECT_EQ(items[2], &v[1]);
    EXPECT_EQ(items[3], &v[3]);
}

}  // namespace
