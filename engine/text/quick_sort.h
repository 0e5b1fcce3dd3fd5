// Generic in-place quicksort of a list of pointers with a three-way compare.
#pragma once

namespace veldor::engine {

using TListSortCompare = int (*)(const void* item1, const void* item2);

// Sorts items[low..high] (inclusive).
void QuickSort(void** items, int low, int high, TListSortCompare compare);

}  // namespace veldor::engine
