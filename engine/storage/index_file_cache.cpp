// TIndexFile: the per-slot page caches, reading pages, the free chains and
// flushing in runs.
#include "engine/storage/index_file.h"

#include "engine/storage/engine_error.h"
#include "engine/storage/scramble.h"

#include <algorithm>
#include <cstring>

namespace veldor::engine {

namespace {

// Pages checked at the front of the most-recently-used list before the
// binary search.
constexpr int kRecentChecks = 2;
// How much a transaction grows a slot's cache at least when every page is
// modified (by half its size beyond that: a logarithmic number of full walks).
constexpr std::uint32_t kTransactionGrowth = 64;

}  // namespace

std::uint8_t TIndexFile::CursorSlot(const TIndexCursor& cursor) const {
    const std::uint8_t slot = cursor.GetIndexPosition();
    if (slot != kDeletedIndexSlot && slot > header_.GetIndexCount()) Raise(ec::kIndexBuffersCorrupt);
    CheckPageSettings(slot);
    return slot;
}

// A key size or compression a page could not be laid out with.
void TIndexFile::CheckPageSettings(std::uint8_t slot) const {
    const TIndexDefinition definition = header_.GetSlot(slot);
    if (definition.GetKeySize() == 0 || definition.GetKeySize() > kMaxKeySize ||
        definition.GetCompression() > icFull)
        Raise(ec::kIndexBuffersCorrupt);
}

bool TIndexFile::IsFlushedSlot(std::uint8_t slot) const {
    return slot <= header_.GetIndexCount() || slot == kDeletedIndexSlot;
}

std::size_t TIndexFile::SortedPosition(const TSlotCache& cache, std::int32_t offset) const {
    auto it = std::lower_bound(
        cache.sorted.begin(), cache.sorted.end(), offset,
        [](const auto& page, std::int32_t wanted) { return page->GetPageOffset() < wanted; });
    return static_cast<std::size_t>(it - cache.sorted.begin());
}

TPage* TIndexFile::FindCached(std::uint8_t slot, std::int32_t offset) {
    TSlotCache& cache = caches_[slot];
    TPage* recent = cache.mru.Head();
    for (int i = 0; i < kRecentChecks && recent != nullptr; ++i, recent = recent->next)
        if (recent->GetPageOffset() == offset) return recent;
    const std::size_t position = SortedPosition(cache, offset);
    if (position < cache.sorted.size() && cache.sorted[position]->GetPageOffset() == offset)
        return cache.sorted[position].get();
    return nullptr;
}




bool TIndexFile::AllInUse(const TSlotCache& cache) const {
    return std::all_of(cache.sorted.begin(), cache.sorted.end(),
                       [](const auto& page) { return page->GetUseCount() > 0; });
}

void TIndexFile::Discard(std::uint8_t slot, TPage* page) {
    TSlotCache& cache = caches_[slot];
    const std::size_t position = SortedPosition(cache, page->GetPageOffset());
    if (position >= cache.sorted.size() || cache.sorted[position].get() != page) return;
    cache.mru.Unlink(page);
    stack_.ReturnPageInstance(cache.sorted[position]);
    cache.sorted.erase(cache.sorted.begin() + static_cast<std::ptrdiff_t>(position));
}

TPage* TIndexFile::TakeBuffer(std::uint8_t slot, std::int32_t offset) {
    TSlotCache& cache = caches_[slot];
    if (cache.sorted.size() >= cache.capacity) {
        TPage* victim = cache.mru.FindEvictable();
        if (victim == nullptr && !owner_->HoldsTransactionLock()) {
            FlushPageBuffers();
            victim = cache.mru.FindEvictable();
        }
        if (victim != nullptr) {
            Discard(slot, victim);
        } else if (owner_->HoldsTransactionLock() || AllInUse(cache)) {
            // A transaction keeps its changes in memory until commit; a deep
            // tree holds its whole path (and the pages a split adds).
            cache.capacity += std::max(kTransactionGrowth, cache.capacity / 2);
        } else {
            Raise(ec::kIndexBuffersCorrupt);
        }
    }
    std::unique_ptr<TPage> page = stack_.GetNewPageInstance();
    TPage* raw = page.get();
    raw->Setup(GetPageSettings(slot), offset);
    cache.sorted.insert(cache.sorted.begin() + static_cast<std::ptrdiff_t>(SortedPosition(cache, offset)),
                        std::move(page));
    cache.mru.MoveToFront(raw);
    return raw;
}

bool TIndexFile::ReadPage(TIndexCursor& cursor, std::uint8_t slot, std::int32_t offset, bool free,
                          TPage*& page) {
    page = FindCached(slot, offset);
    if (page != nullptr) {
        // A followed pointer never leads to a page on a free chain.
        if (!free && page->GetFree()) Raise(ec::kIndexBuffersCorrupt);
        caches_[slot].mru.MoveToFront(page);
        ++statistics_.cacheHits;
        page->IncUseCount();
        return true;
    }
    if (!cursor.StrictChangeDetection() && !cursor.ReadLockTable()) return false;
    std::int32_t got = 0;
    {
        TFileHandlerLock lock(*this);
        got = ReadAt(offset, readBuffer_.data(), static_cast<std::int32_t>(kIndexPageSize), true,
                     ec::kReadError);
    }
    ++statistics_.cacheMisses;
    ++statistics_.pageReads;
    // Only pages appended in this process may still be missing on disk.
    if (got < static_cast<std::int32_t>(kIndexPageSize) && !extendedInProcess_)
        Raise(ec::kIndexBuffersCorrupt);
    std::fill(readBuffer_.begin() + std::max(got, 0), readBuffer_.end(), 0);
    if (owner_->GetEncrypted())
        DecryptBuffer(readBuffer_.data(), kIndexPageSize, GetScrambleSettings().data);
    page = TakeBuffer(slot, offset);
    try {
        page->Read(readBuffer_.data(), free);
    } catch (...) {
        Discard(slot, page);
        page = nullptr;
        throw;
    }
    page->IncUseCount();
    return true;
}

bool TIndexFile::GetPage(TIndexCursor& cursor, std::int32_t offset, TPage*& page) {
    page = nullptr;
    const std::uint8_t slot = CursorSlot(cursor);
    if (!IsValidPagePointer(offset)) Raise(ec::kIndexBuffersCorrupt);
    return ReadPage(cursor, slot, offset, false, page);
}

void TIndexFile::PutPage(TPage* page) {
    if (page != nullptr) page->DecUseCount();
}

bool TIndexFile::GetRootPage(TIndexCursor& cursor, TPage*& page) {
    page = nullptr;
    const std::uint8_t slot = CursorSlot(cursor);
    const std::int32_t root = header_.GetSlot(slot).GetRootPage();
    if (root == 0) return true;
    if (!GetPage(cursor, root, page)) return false;
    if (!page->IsRoot()) {
        PutPage(page);
        page = nullptr;
        Raise(ec::kIndexBuffersCorrupt);
    }
    page->SetParentPageOffset(0);
    return true;
}

TPage* TIndexFile::AppendPage(std::uint8_t slot) {
    const std::int64_t offset = header_.GetFileSize();
    if (offset + static_cast<std::int64_t>(kIndexPageSize) > kMaxIndexFileSize) Raise(ec::kTableFull);
    TPage* page = TakeBuffer(slot, static_cast<std::int32_t>(offset));
    page->SetModified(true);
    ++statistics_.cacheHits;
    header_.SetFileSize(static_cast<std::int32_t>(offset + static_cast<std::int64_t>(kIndexPageSize)));
    header_.SetHeaderChanged(true);
    extendedInProcess_ = true;
    return page;
}

// The head of the slot's free chain, when it is what a free page must be: no
// entries and a next link inside the file that is not the page itself.
// Anything else drops the chain (page = nullptr): its pages are lost to the
// index but never handed out twice.
bool TIndexFile::TakeFreePage(TIndexCursor& cursor, std::uint8_t slot, TPage*& page) {
    page = nullptr;
    const std::int32_t head = header_.GetSlot(slot).GetFreePage();
    // A page another index holds in memory is that index's, whatever the
    // disk says.
    if (IsValidPagePointer(head) && !CachedInOtherSlot(slot, head)) {
        const bool cached = FindCached(slot, head) != nullptr;
        if (!ReadPage(cursor, slot, head, true, page)) return false;
        const std::int32_t next = page->GetRightPageOffset();
        const bool sound = page->GetFree() && page->GetNumberOfKeyEntries() == 0 &&
                           page->GetUseCount() == 1 &&
                           (next == 0 || (IsValidPagePointer(next) && next != head));
        if (sound) {
            SetNextFreePagePtr(slot, next);
            page->Setup(GetPageSettings(slot), head);
            page->SetModified(true);
            return true;
        }
        PutPage(page);
        if (!cached) Discard(slot, page);
        page = nullptr;
    }
    SetNextFreePagePtr(slot, 0);
    return true;
}

bool TIndexFile::CachedInOtherSlot(std::uint8_t slot, std::int32_t offset) {
    for (std::uint8_t other = 0; other < kIndexSlotCount; ++other)
        if (other != slot && FindCached(other, offset) != nullptr) return true;
    return false;
}

// A slot no index uses: a secondary slot past the count, or the primary
// slot of a table without a primary index. Its chain holds the pages of an
// index deleted there.
bool TIndexFile::IsSpareSlot(std::uint8_t slot) const {
    if (slot == kPrimaryIndexSlot) return header_.GetNoPrimaryIndex();
    return slot > header_.GetIndexCount() && slot <= kMaxSecondaryIndexes;
}

// A spare slot's cached pages are dropped before its chain moves, so no page
// is held under two slots; modified ones are written first when that is
// allowed (a transaction keeps them until commit: the chain then stays).
bool TIndexFile::ReleaseSpareCache(std::uint8_t spare) {
    TSlotCache& cache = caches_[spare];
    for (const auto& page : cache.sorted)
        if (page->GetUseCount() > 0) return false;
    const bool modified = std::any_of(cache.sorted.begin(), cache.sorted.end(),
                                      [](const auto& page) { return page->GetModified(); });
    if (modified) {
        if (owner_->HoldsTransactionLock() || !IsFlushedSlot(spare)) return false;
        FlushPageBuffers();
    }
    for (auto& page : cache.sorted) stack_.ReturnPageInstance(page);
    cache.sorted.clear();
    cache.mru.Clear();
    return true;
}

// A slot out of free pages takes over the chain of a spare slot before the
// file grows; each spare gives its chain once, so the search ends.
bool TIndexFile::AdoptSpareChain(std::uint8_t slot) {
    for (std::uint8_t spare = 0; spare <= kMaxSecondaryIndexes; ++spare) {
        if (spare == slot || !IsSpareSlot(spare)) continue;
        const std::int32_t head = header_.GetSlot(spare).GetFreePage();
        if (head == 0 || !ReleaseSpareCache(spare)) continue;
        SetNextFreePagePtr(spare, 0);
        SetNextFreePagePtr(slot, head);
        return true;
    }
    return false;
}

bool TIndexFile::GetNextFreePage(TIndexCursor& cursor, TPage*& page) {
    page = nullptr;
    const std::uint8_t slot = CursorSlot(cursor);
    while (header_.GetSlot(slot).GetFreePage() != 0 || AdoptSpareChain(slot)) {
        if (!TakeFreePage(cursor, slot, page)) return false;
        if (page != nullptr) return true;
    }
    page = AppendPage(slot);
    page->IncUseCount();
    return true;
}

void TIndexFile::SetNextFreePage(TIndexCursor& cursor, TPage* page) {
    const std::uint8_t slot = CursorSlot(cursor);
    const std::int32_t head = header_.GetSlot(slot).GetFreePage();
    page->Initialize();
    page->SetRightPageOffset(head);
    page->SetFree(true);
    page->SetModified(true);
    SetNextFreePagePtr(slot, page->GetPageOffset());
}

void TIndexFile::WriteRun(const std::vector<TPage*>& pages, std::size_t first, std::size_t last) {
    const std::size_t bytes = (last - first + 1) * kIndexPageSize;
    if (writeBuffer_.size() < bytes) writeBuffer_.resize(bytes);
    for (std::size_t i = first; i <= last; ++i) {
        std::uint8_t* image = writeBuffer_.data() + (i - first) * kIndexPageSize;
        pages[i]->Write(image);
        if (owner_->GetEncrypted()) EncryptBuffer(image, kIndexPageSize, GetScrambleSettings().data);
    }
    {
        TFileHandlerLock lock(*this);
        SeekTo(pages[first]->GetPageOffset(), ec::kWriteError);
        Write(writeBuffer_.data(), static_cast<std::int32_t>(bytes));
    }
    for (std::size_t i = first; i <= last; ++i) pages[i]->SetModified(false);
    ++statistics_.pageWrites;
    owner_->MarkTableChanged();
}

bool TIndexFile::FlushPageBuffers() {
    std::vector<TPage*> pages;
    for (std::uint8_t slot = 0; slot < kIndexSlotCount; ++slot) {
        if (!IsFlushedSlot(slot)) continue;
        for (const auto& page : caches_[slot].sorted)
            if (page->GetModified() && page->GetUseCount() == 0) pages.push_back(page.get());
    }
    std::sort(pages.begin(), pages.end(),
              [](const TPage* a, const TPage* b) { return a->GetPageOffset() < b->GetPageOffset(); });
    std::size_t runStart = 0;
    for (std::size_t i = 1; i <= pages.size(); ++i) {
        const bool runEnds =
            i == pages.size() ||
            pages[i]->GetPageOffset() !=
                pages[i - 1]->GetPageOffset() + static_cast<std::int32_t>(kIndexPageSize);
        if (!runEnds) continue;
        WriteRun(pages, runStart, i - 1);
        runStart = i;
    }
    return !pages.empty();
}

void TIndexFile::FreePageBuffers(bool includeDeleted) {
    for (std::uint8_t slot = 0; slot < kIndexSlotCount; ++slot) {
        if (slot == kDeletedIndexSlot && !includeDeleted) continue;
        TSlotCache& cache = caches_[slot];
        for (auto& page : cache.sorted) stack_.ReturnPageInstance(page);
        cache.sorted.clear();
        cache.mru.Clear();
    }
}

void TIndexFile::AdjustPageBuffers(bool includeDeleted) {
    for (std::uint8_t slot = 0; slot < kIndexSlotCount; ++slot) {
        if (slot == kDeletedIndexSlot && !includeDeleted) continue;
        TSlotCache& cache = caches_[slot];
        // Highest offsets first; a page still modified or in use stays.
        for (std::size_t i = cache.sorted.size(); i > 0 && cache.sorted.size() > kInitialSlotCapacity; --i) {
            TPage* page = cache.sorted[i - 1].get();
            if (page->GetModified() || page->GetUseCount() > 0) continue;
            Discard(slot, page);
        }
        cache.capacity = kInitialSlotCapacity;
    }
}

}  // namespace veldor::engine
