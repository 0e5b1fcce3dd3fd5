// Quicksort of a pointer list around a middle pivot.
#include "engine/text/quick_sort.h"

#include <utility>

namespace veldor::engine {

void QuickSort(void** items, int low, int high, TListSortCompare compare) {
    while (low < high) {
        int i = low;
        int j = high;
        void* pivot = items[low + (high - low) / 2];
        while (i <= j) {
            while (compare(items[i], pivot) < 0) ++i;
            while (compare(items[j], pivot) > 0) --j;
            if (i <= j) std::swap(items[i++], items[j--]);
        }
        // Recurse into the smaller side, loop on the larger: bounded stack.
        if (j - low < high - i) {
            QuickSort(items, low, j, compare);
            low = i;
        } else {
            QuickSort(items, i, high, compare);
            high = j;
        }
    }
}

}  // namespace veldor::engine
