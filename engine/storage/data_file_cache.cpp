// TDataFile: the record cache, reading ahead, eviction and flushing, and the
// free chain of deleted records.
#include "engine/storage/data_file.h"

#include "engine/storage/cache_compare.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/use_hold.h"

#include <algorithm>

namespace veldor::engine {

namespace {

// How much a transaction grows the cache at least when every record is
// modified; it grows by half its size beyond that, so a long transaction
// walks its full cache for a victim only a logarithmic number of times.
constexpr std::uint32_t kTransactionGrowth = 255;
constexpr int kForward = 1;
// Windows with fewer records to place evict one record at a time.
constexpr std::size_t kBatchedWindow = 16;

}  // namespace

std::size_t TDataFile::SortedPosition(std::int32_t number) const {
    if (sorted_.empty()) return 0;
    // A run of consecutive records (the usual shape after read-ahead) finds
    // its place by subtraction.
    const std::int64_t guess = std::int64_t{number} - sorted_.FrontNumber();
    if (guess <= 0) return 0;
    const std::size_t size = sorted_.size();
    if (guess < static_cast<std::int64_t>(size) &&
        sorted_.Number(static_cast<std::size_t>(guess)) == number)
        return static_cast<std::size_t>(guess);
    // Scans and appends work past the highest cached number.
    if (sorted_.BackNumber() < number) return size;
    std::size_t low = 0;
    std::size_t high = size;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (sorted_.Number(middle) < number)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

TRecord* TDataFile::FindCached(std::int32_t number) const {
    // The likeliest place first: a scan reads inside a run of consecutive records.
    if (!sorted_.empty()) {
        const std::int64_t guess = std::int64_t{number} - sorted_.FrontNumber();
        if (guess >= 0 && guess < static_cast<std::int64_t>(sorted_.size()) &&
            sorted_.Number(static_cast<std::size_t>(guess)) == number)
            return sorted_.Record(static_cast<std::size_t>(guess));
    }
    const std::size_t position = SortedPosition(number);
    if (position < sorted_.size() && sorted_.Number(position) == number)
        return sorted_.Record(position);
    return nullptr;
}

void TDataFile::InsertSorted(std::unique_ptr<TRecord> record) {
    const std::int32_t number = record->GetRecordNumber();
    // Scans and appends add past the end, where the ring moves nothing.
    if (sorted_.empty() || sorted_.BackNumber() < number)
        sorted_.PushBack(std::move(record));
    else
        sorted_.Insert(SortedPosition(number), std::move(record));
}

std::unique_ptr<TRecord> TDataFile::RemoveSorted(const TRecord* record) {
    // A forward scan evicts its lowest-numbered records, at the front.
    if (sorted_.FrontNumber() == record->GetRecordNumber()) return sorted_.PopFront();
    return sorted_.Erase(SortedPosition(record->GetRecordNumber()));
}

TRecord* TDataFile::Evict(TRecord* victim, std::int32_t number, bool initialize) {
    if (sorted_.FrontNumber() == victim->GetRecordNumber() && sorted_.BackNumber() < number) {
        // A forward scan: its lowest record comes back as its highest.
        sorted_.RotateFrontToBack(number);
    } else {
        std::unique_ptr<TRecord> owned = RemoveSorted(victim);
        victim->SetRecordNumber(number);
        InsertSorted(std::move(owned));
    }
    mru_.MoveToFront(victim);
    if (initialize) victim->Initialize(false);
    return victim;
}

TRecord* TDataFile::TakeBuffer(std::int32_t number, bool initialize) {
    if (sorted_.size() >= capacity_) {
        TRecord* victim = mru_.FindEvictable();
        if (victim == nullptr && !owner_->HoldsTransactionLock()) {
            FlushRecordBuffers();
            victim = mru_.FindEvictable();
        }
        if (victim != nullptr) return Evict(victim, number, initialize);
        // A transaction keeps its changes in memory until commit.
        if (!owner_->HoldsTransactionLock()) Raise(ec::kRecordBuffersCorrupt);
        capacity_ += std::max(kTransactionGrowth, capacity_ / 2);
    }
    std::unique_ptr<TRecord> record = stack_.GetNewRecordInstance();
    TRecord* raw = record.get();
    raw->SetRecordNumber(number);
    if (initialize) raw->Initialize(false);
    InsertSorted(std::move(record));
    mru_.MoveToFront(raw);
    return raw;
}

TRecord* TDataFile::AppendRecord(std::int32_t number) {
    const std::int64_t bytes = static_cast<std::int64_t>(number) * header_.GetRecordSize();
    if (std::int64_t{number} + 1 > kMaxRecordCount || bytes > kMaxDataBytes) Raise(ec::kTableFull);
    TRecord* record = TakeBuffer(number);
    record->SetModified(true);
    ++statistics_.cacheHits;
    header_.SetNextRecord(number + 1);
    header_.SetHeaderChanged(true);
    extendedInProcess_ = true;
    return record;
}

std::uint32_t TDataFile::ReadCount(TRecordCursor* cursor, std::int32_t number, bool readAhead,
                                   bool useCursorReadAhead, int direction) const {
    std::uint32_t count = 1;
    if (readAhead && useCursorReadAhead && cursor != nullptr) {
        count = cursor->ReadAheadCount(recordsPerRead_, direction);
    } else if (readAhead) {
        count = static_cast<std::uint32_t>(
            std::min<std::int64_t>(recordsPerRead_, header_.GetNextRecord() - number));
    }
    // Never more than the cache can hold at once, nor past either end of the table.
    const std::int32_t available =
        direction == kForward ? header_.GetNextRecord() - number : number;
    count = std::min<std::uint32_t>(count, std::min(capacity_, recordsPerRead_));
    return std::clamp<std::uint32_t>(count, 1, static_cast<std::uint32_t>(std::max(available, 1)));
}

// Up to `wanted` evictable records, least recently used first, none of
// them in the window being read.
std::vector<TRecord*> TDataFile::WindowVictims(std::int32_t first, std::uint32_t count,
                                               std::size_t wanted) const {
    std::vector<TRecord*> victims;
    const std::int64_t end = std::int64_t{first} + count;
    for (TRecord* item = mru_.Tail(); item != nullptr && victims.size() < wanted;
         item = item->previous) {
        const std::int32_t number = item->GetRecordNumber();
        if (number >= first && number < end) continue;
        if (!item->GetModified() && item->GetUseCount() == 0) victims.push_back(item);
    }
    return victims;
}

// Buffers for `needed` records of a window: free room in the cache first,
// then the least recently used records, taken out of the ring in one pass
// (evicting them one by one would move the ring once per record).
std::vector<std::unique_ptr<TRecord>> TDataFile::WindowBuffers(std::int32_t first,
                                                              std::uint32_t count,
                                                              std::size_t needed) {
    const std::size_t room = capacity_ > sorted_.size() ? capacity_ - sorted_.size() : 0;
    const std::size_t evictions = needed > room ? needed - room : 0;
    std::vector<TRecord*> victims = WindowVictims(first, count, evictions);
    if (victims.size() < evictions && !owner_->HoldsTransactionLock()) {
        FlushRecordBuffers();
        victims = WindowVictims(first, count, evictions);
    }
    if (victims.size() < evictions) {
        // A transaction keeps its changes in memory until commit.
        if (!owner_->HoldsTransactionLock()) Raise(ec::kRecordBuffersCorrupt);
        while (capacity_ < sorted_.size() + needed - victims.size())
            capacity_ += std::max(kTransactionGrowth, capacity_ / 2);
    }
    std::vector<std::int32_t> numbers;
    numbers.reserve(victims.size());
    for (TRecord* victim : victims) {
        numbers.push_back(victim->GetRecordNumber());
        mru_.Unlink(victim);
    }
    std::sort(numbers.begin(), numbers.end());
    std::vector<std::unique_ptr<TRecord>> buffers = sorted_.TakeOut(numbers);
    while (buffers.size() < needed) buffers.push_back(stack_.GetNewRecordInstance());
    return buffers;
}

TRecord* TDataFile::PlaceRecordRead(std::int32_t number, const std::uint8_t* bytes) {
    TRecord* cached = FindCached(number);
    if (cached == nullptr) {
        cached = TakeBuffer(number, false);  // filled whole by Read below
    } else if (cached->GetModified() || cached->GetUseCount() > 0) {
        return cached;  // our own newer state wins over the disk
    }
    cached->Read(bytes);
    return cached;
}

// A forward scan (the window past the cache, its oldest record the lowest)
// or a small window: one record at a time, each evicting the least recently
// used one.
void TDataFile::PlaceWindowSingly(std::int32_t first, std::uint32_t count, std::int32_t wanted) {
    const std::uint16_t size = header_.GetRecordSize();
    const bool encrypted = header_.GetEncrypted();
    const bool pastCache = sorted_.empty() || sorted_.BackNumber() < first;
    // The wanted record stays in use while the rest of the window is placed:
    // in a cache full of changed records (a transaction) the window's later
    // records would otherwise evict it.
    TUseHold<TRecord> hold;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::int32_t placed = first + static_cast<std::int32_t>(i);
        const std::uint8_t* image = readBuffer_.data() + std::size_t{i} * size;
        TRecord* record = nullptr;
        if (pastCache) {
            record = TakeBuffer(placed, false);
            record->Read(image, size, encrypted);
        } else {
            record = PlaceRecordRead(placed, image);
        }
        if (placed == wanted) hold.Hold(record);
    }
}

bool TDataFile::PlacesSingly(std::int32_t first, std::uint32_t count) const {
    if (count < kBatchedWindow || sorted_.empty()) return true;
    return sorted_.BackNumber() < first && mru_.Tail() == sorted_.Record(0);
}

// Cached records of the window take the bytes read unless ours are newer
// (modified, or in use); the others are placed together.
void TDataFile::PlaceWindow(std::int32_t first, std::uint32_t count, std::int32_t wanted) {
    if (PlacesSingly(first, count)) return PlaceWindowSingly(first, count, wanted);
    const std::uint16_t size = header_.GetRecordSize();
    const bool encrypted = header_.GetEncrypted();
    std::vector<std::int32_t> missing;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::int32_t placed = first + static_cast<std::int32_t>(i);
        TRecord* cached = FindCached(placed);
        if (cached == nullptr) {
            missing.push_back(placed);
        } else if (!cached->GetModified() && cached->GetUseCount() == 0) {
            cached->Read(readBuffer_.data() + std::size_t{i} * size, size, encrypted);
        }
    }
    if (missing.empty()) return;
    std::vector<std::unique_ptr<TRecord>> buffers = WindowBuffers(first, count, missing.size());
    std::vector<TRecord*> placed;
    placed.reserve(missing.size());
    for (std::size_t k = 0; k < missing.size(); ++k) {
        TRecord* record = buffers[k].get();
        record->SetRecordNumber(missing[k]);
        record->Read(readBuffer_.data() + static_cast<std::size_t>(missing[k] - first) * size, size,
                     encrypted);
        placed.push_back(record);
    }
    sorted_.MergeIn(buffers);
    for (TRecord* record : placed) mru_.MoveToFront(record);
}

void TDataFile::ReadRecordBuffers(std::int32_t number, std::uint32_t count, int direction) {
    const std::int32_t first =
        direction == kForward ? number : number - static_cast<std::int32_t>(count) + 1;
    const std::size_t bytes = static_cast<std::size_t>(count) * header_.GetRecordSize();
    if (readBuffer_.size() < bytes) readBuffer_.resize(bytes);
    ++statistics_.cacheMisses;
    readWindowOffset_ = RecordOffset(first);
    readWindowLength_ = static_cast<std::int64_t>(bytes);
    try {
        std::size_t got = 0;
        {
            TFileHandlerLock lock(*this);
            got = static_cast<std::size_t>(ReadAt(readWindowOffset_, readBuffer_.data(),
                                                  static_cast<std::int32_t>(bytes),
                                                  extendedInProcess_, ec::kReadError));
        }
        ++statistics_.recordReads;
        // Records appended in this process but not yet written are not on disk.
        std::fill(readBuffer_.begin() + static_cast<std::ptrdiff_t>(got),
                  readBuffer_.begin() + static_cast<std::ptrdiff_t>(bytes), 0);
        PlaceWindow(first, count, number);
    } catch (...) {
        readWindowOffset_ = readWindowLength_ = 0;
        throw;
    }
    readWindowOffset_ = readWindowLength_ = 0;
}

bool TDataFile::GetRecord(TRecordCursor* cursor, std::int32_t number, bool readAhead,
                          bool useCursorReadAhead, int direction, TRecord*& record) {
    record = nullptr;
    RaiseUnlessRecordsReadable();
    const std::int32_t next = header_.GetNextRecord();
    if (number <= 0 || number > next) Raise(ec::kRecordBuffersCorrupt);
    if (number == next) {
        record = AppendRecord(number);
        record->IncUseCount();
        return true;
    }
    record = FindCached(number);
    if (record != nullptr) {
        mru_.MoveToFront(record);
        ++statistics_.cacheHits;
    } else {
        if (cursor != nullptr && !cursor->StrictChangeDetection() && !cursor->ReadLockTable())
            return false;
        ReadRecordBuffers(
            number, ReadCount(cursor, number, readAhead, useCursorReadAhead, direction), direction);
        record = FindCached(number);
        if (record == nullptr) Raise(ec::kRecordBuffersCorrupt);
        mru_.MoveToFront(record);
    }
    if (record->GetRecordNumber() != number) Raise(ec::kRecordBuffersCorrupt);
    record->IncUseCount();
    return true;
}

void TDataFile::WriteRun(std::size_t first, std::size_t last) {
    const std::uint32_t size = header_.GetRecordSize();
    const std::size_t bytes = (last - first + 1) * size;
    if (writeBuffer_.size() < bytes) writeBuffer_.resize(bytes);
    for (std::size_t i = first; i <= last; ++i)
        flushList_[i]->Write(writeBuffer_.data() + (i - first) * size);
    {
        TFileHandlerLock lock(*this);
        SeekTo(RecordOffset(flushList_[first]->GetRecordNumber()), ec::kWriteError);
        Write(writeBuffer_.data(), static_cast<std::uint32_t>(bytes));
    }
    ++statistics_.recordWrites;
    owner_->MarkTableChanged();
}

bool TDataFile::FlushRecordBuffers() {
    flushList_.clear();
    const std::int64_t windowEnd = readWindowOffset_ + readWindowLength_;
    for (const auto& record : sorted_) {
        if (!record->GetModified() || record->GetUseCount() > 0) continue;
        const std::int64_t offset = RecordOffset(record->GetRecordNumber());
        if (readWindowLength_ > 0 && offset >= readWindowOffset_ && offset < windowEnd) continue;
        flushList_.push_back(record.get());
    }
    std::size_t runStart = 0;
    for (std::size_t i = 1; i <= flushList_.size(); ++i) {
        const bool runEnds = i == flushList_.size() || flushList_[i]->GetRecordNumber() !=
                                                           flushList_[i - 1]->GetRecordNumber() + 1;
        if (!runEnds) continue;
        WriteRun(runStart, i - 1);
        runStart = i;
    }
    const bool wrote = !flushList_.empty();
    flushList_.clear();
    return wrote;
}

void TDataFile::FreeRecordBuffers() {
    for (auto& record : sorted_) stack_.ReturnRecordInstance(record);
    sorted_.clear();
    mru_.Clear();
}

void TDataFile::AdjustRecordBuffers() {
    const std::uint32_t normal = NormalCacheCapacity();
    // Highest numbers first; a record still modified or in use stays.
    for (std::size_t i = sorted_.size(); i > 0 && sorted_.size() > normal; --i) {
        TRecord* record = sorted_.Record(i - 1);
        if (record->GetModified() || record->GetUseCount() > 0) continue;
        mru_.Unlink(record);
        std::unique_ptr<TRecord> spare = sorted_.Erase(i - 1);
        stack_.ReturnRecordInstance(spare);
    }
    capacity_ = normal;
}

std::int32_t TDataFile::GetNextFreeRecordNumber() const {
    const std::int32_t first = header_.GetFirstFreeRecord();
    // A head outside the table means a damaged chain: append instead (repair
    // rebuilds the chain).
    if (first < 1 || first >= header_.GetNextRecord() || !owner_->HasPrimaryIndex())
        return header_.GetNextRecord();
    return first;
}

void TDataFile::SetNextFreeRecordNumber(std::int32_t number) {
    header_.SetFirstFreeRecord(number);
    header_.SetHeaderChanged(true);
}

bool TDataFile::GetNextFreeRecord(TRecordCursor* cursor, TRecord*& record) {
    const std::int32_t number = GetNextFreeRecordNumber();
    if (number == header_.GetNextRecord()) {
        if (header_.GetFirstFreeRecord() != 0 && owner_->HasPrimaryIndex())
            SetNextFreeRecordNumber(0);  // the damaged head is dropped
        return GetRecord(cursor, number, false, false, kForward, record);
    }
    if (!GetRecord(cursor, number, false, false, kForward, record)) return false;
    if (!record->GetIsDeleted()) {
        // A chain that names a live record would have us overwrite it.
        PutRecord(record);
        record = nullptr;
        SetNextFreeRecordNumber(0);
        return GetRecord(cursor, header_.GetNextRecord(), false, false, kForward, record);
    }
    // A link to itself would hand this record out twice.
    const std::int32_t link = record->GetNextFreeRecord();
    SetNextFreeRecordNumber(link == number ? 0 : link);
    return true;
}

void TDataFile::SetNextFreeRecord(TRecord* record) {
    record->SetIsDeleted(true);
    const std::int32_t next = GetNextFreeRecordNumber();
    record->SetNextFreeRecord(next == header_.GetNextRecord() ? 0 : header_.GetFirstFreeRecord());
    SetNextFreeRecordNumber(record->GetRecordNumber());
}

std::int32_t TDataFile::GetNextFreeRecordID() {
    std::int32_t last = header_.GetLastRecordId();
    if (last == INT32_MAX) last = 0;
    header_.SetLastRecordId(last + 1);
    header_.SetHeaderChanged(true);
    return last + 1;
}

void TDataFile::SetNextFreeRecordID(std::int32_t id) {
    header_.SetLastRecordId(id);
    header_.SetHeaderChanged(true);
}

void TDataFile::SetLastBlobSignature(std::int32_t signature) {
    header_.SetLastBlobSignature(signature);
    header_.SetHeaderChanged(true);
}

std::int32_t TDataFile::GetNextFreeBlobSignature() {
    std::int32_t last = header_.GetLastBlobSignature();
    if (last == INT32_MAX) last = 0;
    header_.SetLastBlobSignature(last + 1);
    header_.SetHeaderChanged(true);
    return last + 1;
}

}  // namespace veldor::engine
