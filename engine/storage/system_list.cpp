/*
 * Keeps pointers in one contiguous array and shifts the tail to open or close a slot. Add and
 * Insert call Grow when count_ reaches capacity_, and SetCapacity is where the array gets its
 * size. Move and Remove are built from Delete, Insert and IndexOf. Removing items lowers count_
 * but leaves the capacity alone; Clear gives the array back.
 */
#include "engine/storage/system_list.h"

#include "engine/storage/safe_alloc.h"

#include <cstring>

namespace veldor::engine {

TSystemList::~TSystemList() {
    SafeFree(items_);
}

void TSystemList::Grow() {
    // From empty the capacity runs 4, 8, 12, 28, 44, 60, 76, 95: steps of 4, then 16, then a
    // quarter.
    std::int32_t delta = 4;
    if (capacity_ > 64)
        delta = capacity_ / 4;
    else if (capacity_ > 8)
        delta = 16;
    SetCapacity(capacity_ + delta);
}

std::int32_t TSystemList::Add(void* item) {
    if (count_ == capacity_) Grow();
    items_[count_] = item;
    return count_++;
}

void TSystemList::Insert(std::int32_t index, void* item) {
    if (count_ == capacity_) Grow();
    // With index equal to count_ there is no tail to shift and the item is appended.
    if (index < count_)
        std::memmove(items_ + index + 1, items_ + index,
                     static_cast<std::size_t>(count_ - index) * sizeof(void*));
    items_[index] = item;
    ++count_;
}

void TSystemList::Delete(std::int32_t index) {
    // Lowered first, so count_ - index is the number of items behind the removed one: deleting
    // index 1 of 5 shifts 3.
    --count_;
    if (index < count_)
        std::memmove(items_ + index, items_ + index + 1,
                     static_cast<std::size_t>(count_ - index) * sizeof(void*));
}

void TSystemList::Exchange(std::int32_t index1, std::int32_t index2) {
    std::swap(items_[index1], items_[index2]);
}

void TSystemList::Move(std::int32_t curIndex, std::int32_t newIndex) {
    if (curIndex == newIndex) return;
    void* item = items_[curIndex];
    // newIndex applies to the list after the removal: Move(0, 2) on A B C gives B C A. The freed
    // slot means Insert has no need to grow.
    Delete(curIndex);
    Insert(newIndex, item);
}

std::int32_t TSystemList::IndexOf(const void* item) const {
    for (std::int32_t i = 0; i < count_; ++i)
        if (items_[i] == item) return i;
    return -1;
}

std::int32_t TSystemList::Remove(const void* item) {
    const std::int32_t index = IndexOf(item);
    if (index >= 0) Delete(index);
    return index;
}

void TSystemList::Pack() {
    std::int32_t kept = 0;
    // kept never passes i, so packing in place overwrites only slots already read, and the order
    // survives.
    for (std::int32_t i = 0; i < count_; ++i)
        if (items_[i] != nullptr) items_[kept++] = items_[i];
    count_ = kept;
}

void TSystemList::Assign(const TSystemList& other) {
    if (&other == this) return;
    // Emptied first, so that the old count_ cannot hold the new capacity above other.count_.
    Clear();
    SetCapacity(other.count_);
    if (other.count_ > 0)
        std::memcpy(items_, other.items_, static_cast<std::size_t>(other.count_) * sizeof(void*));
    count_ = other.count_;
}

void TSystemList::Clear() {
    SafeFree(items_);
    count_ = 0;
    capacity_ = 0;
}

void TSystemList::SetCount(std::int32_t count) {
    if (count > capacity_) SetCapacity(count);
    // New slots read as nil: the array is zero-filled when it grows, but a
    // slot left by an earlier, larger count may still hold a pointer.
    for (std::int32_t i = count_; i < count; ++i) items_[i] = nullptr;
    count_ = count;
}

void TSystemList::SetCapacity(std::int32_t capacity) {
    // Capacity never drops below the items in use; a request for 0 on a filled list trims it to
    // count_.
    if (capacity < count_) capacity = count_;
    if (capacity == capacity_) return;
    if (capacity == 0) {
        SafeFree(items_);
    } else {
        items_ = static_cast<void**>(
            SafeReAlloc(items_, static_cast<std::size_t>(capacity) * sizeof(void*)));
    }
    capacity_ = capacity;
}

}  // namespace veldor::engine
