// The most-recently-used list of a file's cache: a doubly linked list
// through the cached objects' own `previous` and `next` links. The cache
// owns the objects; the list only orders them for eviction.
#pragma once

namespace veldor::engine {

template <typename T>
class TMruList {
public:
    T* Head() const { return head_; }
    T* Tail() const { return tail_; }

    void Unlink(T* item) {
        if (item->previous != nullptr) item->previous->next = item->next;
        if (item->next != nullptr) item->next->previous = item->previous;
        if (head_ == item) head_ = item->next;
        if (tail_ == item) tail_ = item->previous;
        item->previous = item->next = nullptr;
    }

    void MoveToFront(T* item) {
        if (head_ == item) return;
        Unlink(item);
        item->next = head_;
        if (head_ != nullptr) head_->previous = item;
        head_ = item;
        if (tail_ == nullptr) tail_ = item;
    }

    // The least recently used object that is neither modified nor in use.
    T* FindEvictable() const {
        for (T* item = tail_; item != nullptr; item = item->previous)
            if (!item->GetModified() && item->GetUseCount() == 0) return item;
        return nullptr;
    }

    void Clear() { head_ = tail_ = nullptr; }

private:
    T* head_ = nullptr;
    T* tail_ = nullptr;
};

}  // namespace veldor::engine
