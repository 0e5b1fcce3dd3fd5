// TSystemList: the engine's growable array of untyped pointers. The item
// array comes from SafeAlloc. Like the rest of the engine's lists it does no
// bounds checking: callers stay within 0 .. Count() - 1. The list does not
// own what its items point to.
#pragma once

#include <cstdint>
#include <utility>

namespace veldor::engine {

class TSystemList {
public:
    TSystemList() = default;
    ~TSystemList();
    TSystemList(const TSystemList&) = delete;
    TSystemList& operator=(const TSystemList&) = delete;

    std::int32_t Add(void* item);
    void Insert(std::int32_t index, void* item);
    void Delete(std::int32_t index);
    void Exchange(std::int32_t index1, std::int32_t index2);
    void Move(std::int32_t curIndex, std::int32_t newIndex);
    void* Get(std::int32_t index) const { return items_[index]; }
    void Put(std::int32_t index, void* item) { items_[index] = item; }
    void* First() const { return items_[0]; }
    void* Last() const { return items_[count_ - 1]; }
    std::int32_t IndexOf(const void* item) const;
    std::int32_t Remove(const void* item);
    void Pack();
    void Assign(const TSystemList& other);
    void Clear();
    void SetCount(std::int32_t count);
    void SetCapacity(std::int32_t capacity);

    std::int32_t Count() const { return count_; }
    std::int32_t Capacity() const { return capacity_; }

    // Quicksort with a three-way compare (negative, 0, positive). The scans
    // stay inside the list even when the compare is not consistent.
    template <class Compare>
    void Sort(Compare compare) {
        if (count_ > 1) QuickSort(0, count_ - 1, compare);
    }

private:
    void Grow();

    template <class Compare>
    void QuickSort(std::int32_t low, std::int32_t high, Compare& compare) {
        while (low < high) {
            void* pivot = items_[low + (high - low) / 2];
            std::int32_t i = low;
            std::int32_t j = high;
            while (i <= j) {
                while (i < high && compare(items_[i], pivot) < 0) ++i;
                while (j > low && compare(items_[j], pivot) > 0) --j;
                if (i <= j) std::swap(items_[i++], items_[j--]);
            }
            // Recurse into the smaller half, loop on the larger one.
            if (j - low < high - i) {
                if (low < j) QuickSort(low, j, compare);
                low = i;
            } else {
                if (i < high) QuickSort(i, high, compare);
                high = j;
            }
        }
    }

    void** items_ = nullptr;
    std::int32_t count_ = 0;
    std::int32_t capacity_ = 0;
};

}  // namespace veldor::engine
