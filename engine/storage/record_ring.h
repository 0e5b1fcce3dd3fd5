// The data file's cached records in record-number order: a ring of
// {number, record} entries in one array. A lookup reads only numbers from
// that array, never the records themselves, and a forward scan takes from
// the front and adds at the back without moving anything. The ring owns the
// records; a record's number changes only through the ring while it is in
// the ring (or take it out, renumber it, put it back).
#pragma once

#include "engine/storage/record.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace veldor::engine {

class TRecordRing {
public:
    struct Entry {
        std::int32_t number = 0;
        std::unique_ptr<TRecord> record;
    };

    // Walks the records in number order as the owning pointers.
    template <typename Ring, typename Pointer>
    class Iterator {
    public:
        Iterator(Ring* ring, std::size_t index) : ring_(ring), index_(index) {}
        Pointer& operator*() const { return ring_->At(index_).record; }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return index_ != other.index_; }

    private:
        Ring* ring_;
        std::size_t index_;
    };
    using iterator = Iterator<TRecordRing, std::unique_ptr<TRecord>>;
    using const_iterator = Iterator<const TRecordRing, const std::unique_ptr<TRecord>>;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::int32_t Number(std::size_t index) const { return At(index).number; }
    TRecord* Record(std::size_t index) const { return At(index).record.get(); }
    std::int32_t FrontNumber() const { return Number(0); }
    std::int32_t BackNumber() const { return Number(size_ - 1); }

    void PushBack(std::unique_ptr<TRecord> record) {
        if (size_ == entries_.size()) Grow();
        Entry& entry = At(size_);
        entry.number = record->GetRecordNumber();
        entry.record = std::move(record);
        ++size_;
    }

    std::unique_ptr<TRecord> PopFront() {
        std::unique_ptr<TRecord> record = std::move(At(0).record);
        head_ = (head_ + 1) & mask_;
        --size_;
        return record;
    }

    // Renumbers the front record past the back and makes it the back one:
    // a forward scan's eviction, without taking the record out.
    void RotateFrontToBack(std::int32_t number) {
        Entry& front = At(0);
        front.number = number;
        front.record->SetRecordNumber(number);
        Entry& back = At(size_);
        if (&back != &front) back = std::move(front);
        head_ = (head_ + 1) & mask_;
    }

    // Puts the record at `index`, moving the shorter side of the ring aside.
    void Insert(std::size_t index, std::unique_ptr<TRecord> record) {
        if (size_ == entries_.size()) Grow();
        if (index < size_ / 2) {
            head_ = (head_ + mask_) & mask_;  // one step back
            for (std::size_t i = 0; i < index; ++i) At(i) = std::move(At(i + 1));
        } else {
            for (std::size_t i = size_; i > index; --i) At(i) = std::move(At(i - 1));
        }
        ++size_;
        Entry& entry = At(index);
        entry.number = record->GetRecordNumber();
        entry.record = std::move(record);
    }

    std::unique_ptr<TRecord> Erase(std::size_t index) {
        std::unique_ptr<TRecord> record = std::move(At(index).record);
        if (index < size_ / 2) {
            for (std::size_t i = index; i > 0; --i) At(i) = std::move(At(i - 1));
            head_ = (head_ + 1) & mask_;
        } else {
            for (std::size_t i = index; i + 1 < size_; ++i) At(i) = std::move(At(i + 1));
        }
        --size_;
        return record;
    }

    // Takes out the records numbered `numbers` (ascending, each in the ring)
    // in one pass: a window read replaces many records at once.
    std::vector<std::unique_ptr<TRecord>> TakeOut(const std::vector<std::int32_t>& numbers) {
        std::vector<std::unique_ptr<TRecord>> taken;
        taken.reserve(numbers.size());
        std::size_t kept = 0;
        std::size_t next = 0;
        for (std::size_t i = 0; i < size_; ++i) {
            Entry& entry = At(i);
            if (next < numbers.size() && entry.number == numbers[next]) {
                taken.push_back(std::move(entry.record));
                ++next;
            } else {
                if (kept != i) At(kept) = std::move(entry);
                ++kept;
            }
        }
        size_ = kept;
        return taken;
    }

    // Merges `records` (ascending numbers, none in the ring) in one pass.
    void MergeIn(std::vector<std::unique_ptr<TRecord>>& records) {
        std::size_t capacity = entries_.empty() ? kInitialEntries : entries_.size();
        while (capacity < size_ + records.size()) capacity *= 2;
        std::vector<Entry> merged(capacity);
        std::size_t from = 0;
        std::size_t added = 0;
        for (Entry& out : merged) {
            const bool ringLeft = from < size_;
            const bool addedLeft = added < records.size();
            if (!ringLeft && !addedLeft) break;
            if (ringLeft && (!addedLeft || At(from).number < records[added]->GetRecordNumber())) {
                out = std::move(At(from++));
            } else {
                out.number = records[added]->GetRecordNumber();
                out.record = std::move(records[added++]);
            }
        }
        size_ += records.size();
        entries_ = std::move(merged);
        head_ = 0;
        mask_ = capacity - 1;
        records.clear();
    }

    void clear() {
        for (std::size_t i = 0; i < size_; ++i) At(i).record.reset();
        head_ = size_ = 0;
    }

    iterator begin() { return {this, 0}; }
    iterator end() { return {this, size_}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

private:
    static constexpr std::size_t kInitialEntries = 64;

    Entry& At(std::size_t index) { return entries_[(head_ + index) & mask_]; }
    const Entry& At(std::size_t index) const { return entries_[(head_ + index) & mask_]; }

    // Doubles the array (a power of two, so positions wrap by a mask).
    void Grow() {
        std::vector<Entry> larger(entries_.empty() ? kInitialEntries : entries_.size() * 2);
        for (std::size_t i = 0; i < size_; ++i) larger[i] = std::move(At(i));
        entries_ = std::move(larger);
        head_ = 0;
        mask_ = entries_.size() - 1;
    }

    std::vector<Entry> entries_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
    std::size_t mask_ = 0;
};

}  // namespace veldor::engine
