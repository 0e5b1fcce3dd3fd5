// TDataFile: the physical record sort of result tables. Records are read as
// plain images (unscrambled), keyed like index entries and written back
// scrambled as the table is. An external sort keeps runs closed until they
// are merged, merges at most the fan-in at once through a heap, and deletes
// its run files on every way out.
#include "engine/storage/data_file.h"

#include "engine/storage/engine_error.h"
#include "engine/storage/key_collation.h"
#include "engine/storage/key_encoding.h"
#include "engine/storage/little_endian.h"
#include "engine/storage/scramble.h"
#include "engine/storage/sort_merge.h"
#include "engine/storage/sort_output.h"

#include <algorithm>
#include <cstring>

namespace veldor::engine {

namespace {

// Every sort key ends in the record id, four bytes wide, so records with equal field values still
// get a settled order.
constexpr std::uint32_t kRecordIdKeyBytes = 4;

// Clears the sort state on every way out of a sort.
class TSortScope {
public:
    explicit TSortScope(TDataFile& file) : file_(file) {}
    ~TSortScope() { file_.FreeSortRecordBuffers(); }
    TSortScope(const TSortScope&) = delete;
    TSortScope& operator=(const TSortScope&) = delete;

private:
    TDataFile& file_;
};

}  // namespace

// Derives the key layout that the rest of the sort relies on. Each field takes one flag byte plus
// its storage size, and the record id closes the key: fields of 4 and 10 bytes give 5 + 11 + 4 =
// 20 bytes. An empty field list or one above kMaxSortFields raises before anything is stored.
void TDataFile::BeginSort(const TSortRequest& request) {
    if (request.fields.empty() || request.fields.size() > kMaxSortFields)
        Raise(ec::kFieldLimits);
    sortFields_ = request.fields;
    sortCaseInsensitive_ = request.caseInsensitive;
    sortKeySize_ = kRecordIdKeyBytes;
    // A stored field is a flag byte at its offset followed by the value, so offset 30 with size 10
    // needs a record of at least 41 bytes. An auto-increment field takes its value from the record
    // id instead, so only the fixed part before the first field has to fit.
    for (const TFieldDefinition& field : sortFields_) {
        // Every value must lie inside the record.
        const std::uint32_t end = field.IsAutoIncrement()
                                      ? rco::kFirstField
                                      : field.GetOffset() + 1u + field.GetStorageSize();
        if (field.GetStorageSize() == 0 || end > header_.GetRecordSize())
            RaiseError(ec::kInvalidField, owner_->GetTableName(), field.GetName());
        sortKeyFields_.push_back(
            KeyField{field.GetType(), field.GetStorageSize(), GetSortDescending(field)});
        sortKeySize_ += field.GetStorageSize() + 1u;
    }
    sortCollation_ = TableKeyCollation(static_cast<std::uint16_t>(header_.GetLanguageId()),
                                       header_.GetSortId());
    sortStatistics_ = {};
}

// sortList_ only borrows its pointers from sorted_, so clearing it frees no record.
// sortStatistics_ is left as it is and can be read after the sort, until the next BeginSort resets
// it.
void TDataFile::FreeSortRecordBuffers() {
    sortFields_.clear();
    sortKeyFields_.clear();
    sortCaseInsensitive_ = false;
    sortKeySize_ = 0;
    sortList_.clear();
}

void TDataFile::GetSortKeyValues(const std::uint8_t* record, std::uint8_t* key) const {
    // The key buffer may hold an older key, since an external sort reuses one buffer for all its
    // runs.
    std::fill_n(key, sortKeySize_, 0);
    const auto language = static_cast<std::uint16_t>(header_.GetLanguageId());
    std::uint8_t* slot = key;
    for (const TFieldDefinition& field : sortFields_) {
        const std::uint8_t* value = nullptr;
        if (field.IsAutoIncrement()) {
            // The record id lies in the fixed part of the record and has no flag byte, so this
            // field always counts as having a value.
            value = record + rco::kRecordId;
        } else if (record[field.GetOffset()] != 0) {
            value = record + field.GetOffset() + 1;
        }
        slot[0] = value != nullptr ? 1 : 0;
        PrepareDataForIndex(field, value, slot, header_.GetSortId(), language,
                            GetSortDescending(field), sortCaseInsensitive_, &UpperKeyText);
        slot += field.GetStorageSize() + 1u;
    }
    // The loop has moved `slot` past the last field, to the four bytes kept for the id.
    FlipIntegerBits(le::GetI32(record, rco::kRecordId), slot);
}

void TDataFile::GetSortKeyValues(TRecord* record, std::uint8_t* key) const {
    GetSortKeyValues(record->GetRecordBufferPtr(), key);
}

// Without the id, the last four bytes are left out: of a 20-byte key only 16 are compared, and
// records with the same field values come out equal.
int TDataFile::CompareSortKeys(const std::uint8_t* left, const std::uint8_t* right,
                               bool withId) const {
    const std::uint32_t length = withId ? sortKeySize_ : sortKeySize_ - kRecordIdKeyBytes;
    return CompareKeys(left, right, length, sortKeyFields_, sortCollation_, false, false);
}

// Each record's own key buffer is sized before it is filled, because GetSortKeyValues writes
// sortKeySize_ bytes without checking the room. BeginSort must have set that size.
void TDataFile::GenerateRecordBufferSortKeys() {
    for (TRecord* record : sortList_) {
        record->SetSortKeySize(sortKeySize_);
        GetSortKeyValues(record, record->GetSortKeyBufferPtr());
    }
}

// Writes `count` consecutive records starting at record number `first`. In an encrypted table the
// caller's buffer is scrambled in place, so it no longer holds plain images afterwards.
void TDataFile::WriteSortedRecords(std::int32_t first, std::uint8_t* records,
                                   std::uint32_t count) {
    const std::uint32_t size = header_.GetRecordSize();
    if (header_.GetEncrypted())
        for (std::uint32_t i = 0; i < count; ++i)
            EncryptBuffer(records + std::size_t{i} * size, size, GetScrambleSettings().data);
    {
        TFileHandlerLock lock(*this);
        SeekTo(RecordOffset(first), ec::kWriteError);
        Write(records, static_cast<std::int32_t>(std::size_t{count} * size));
    }
    // Counts one write for the whole block, however many records it holds.
    ++statistics_.recordWrites;
    owner_->MarkTableChanged();
}

// Sorts pointers to the cached records, not the records themselves; deleted ones are left out and
// so vanish from the table.
std::int32_t TDataFile::SortInMemory(const TSortRequest& request) {
    sortStatistics_.inMemory = true;
    for (const auto& record : sorted_)
        if (!record->GetIsDeleted()) sortList_.push_back(record.get());
    GenerateRecordBufferSortKeys();
    std::sort(sortList_.begin(), sortList_.end(), [this](TRecord* a, TRecord* b) {
        // The id takes part because std::sort does not keep equal elements in their former order.
        return CompareSortKeys(a->GetSortKeyBufferPtr(), b->GetSortKeyBufferPtr(), true) < 0;
    });
    TSortOutput output(*this, request, static_cast<std::uint32_t>(sortList_.size()));
    for (TRecord* record : sortList_)
        output.Add(record->GetRecordBufferPtr(), record->GetSortKeyBufferPtr());
    return output.Finish();
}

namespace {

struct TRunSizes {
    std::uint32_t records;
    std::uint32_t fanIn;
};

TRunSizes RunSizes(const TSortRequest& request, std::uint32_t recordSize) {
    // An explicit run size wins. Otherwise a run holds what fits in kMaxRunBytes, up to
    // kMaxRunRecords, and at least one record even when a single record is larger than that.
    const std::uint32_t records =
        request.runRecords != 0
            ? request.runRecords
            : std::max<std::uint32_t>(1, std::min(kMaxRunRecords, kMaxRunBytes / recordSize));
    // A requested fan-in of 1 becomes 2, since merging one run at a time would never reduce their
    // number.
    const std::uint32_t fanIn = request.mergeFanIn != 0
                                    ? std::max<std::uint32_t>(2, request.mergeFanIn)
                                    : kDefaultMergeFanIn;
    return {records, fanIn};
}

}  // namespace

// Reads `count` records from `first` on as plain images and keys them;
// `order` gets the active ones, sorted.
void TDataFile::ReadSortRun(std::int32_t first, std::uint32_t count, std::uint8_t* records,
                            std::uint8_t* keys, std::vector<std::uint32_t>& order) {
    const std::uint32_t size = header_.GetRecordSize();
    {
        TFileHandlerLock lock(*this);
        SeekTo(RecordOffset(first), ec::kReadError);
        Read(records, static_cast<std::int32_t>(std::size_t{count} * size), false);
    }
    ++statistics_.recordReads;
    order.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t* record = records + std::size_t{i} * size;
        // The whole record is scrambled, its deleted flag included, so it must be unscrambled
        // before the flag is tested.
        if (header_.GetEncrypted()) DecryptBuffer(record, size, GetScrambleSettings().data);
        if (record[rco::kDeleted] != 0) continue;
        // A key keeps the slot of its record, with gaps for deleted ones, so one index in `order`
        // finds both. If the first of three records is deleted, `order` holds 1 and 2.
        GetSortKeyValues(record, keys + std::size_t{i} * sortKeySize_);
        order.push_back(i);
    }
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return CompareSortKeys(keys + std::size_t{a} * sortKeySize_,
                               keys + std::size_t{b} * sortKeySize_, true) < 0;
    });
}

std::int32_t TDataFile::SortExternally(const TSortRequest& request) {
    // The runs are read straight from the file, so cached changes are flushed before the buffers
    // are dropped.
    FlushRecordBuffers();
    FreeRecordBuffers();
    const std::uint32_t size = header_.GetRecordSize();
    const TRunSizes sizes = RunSizes(request, size);
    TSortRunSet set(request.privateDirectory, GetInMemory(), size, header_.GetEncrypted(),
                    sortStatistics_);
    TSortRunCascade cascade(*this, set, sizes.fanIn, sortStatistics_);
    std::vector<std::uint8_t> records(std::size_t{sizes.records} * size);
    std::vector<std::uint8_t> keys(std::size_t{sizes.records} * sortKeySize_);
    std::vector<std::uint32_t> order;
    const std::int32_t total = GetPhysicalRecordsUsed();
    if (total <= static_cast<std::int64_t>(sizes.records)) {
        // The whole table fits one run: no run file at all.
        ReadSortRun(1, static_cast<std::uint32_t>(total), records.data(), keys.data(), order);
        TSortOutput output(*this, request, std::max<std::uint32_t>(1, static_cast<std::uint32_t>(total)));
        for (std::uint32_t i : order)
            output.Add(records.data() + std::size_t{i} * size, keys.data() + std::size_t{i} * sortKeySize_);
        return output.Finish();
    }
    // Record numbers start at 1. With 2500 records and runs of 1000, the runs start at 1, 1001 and
    // 2001, and the last one reads 500.
    for (std::int32_t first = 1; first <= total; first += static_cast<std::int32_t>(sizes.records)) {
        const auto count =
            static_cast<std::uint32_t>(std::min<std::int64_t>(sizes.records, total - first + 1));
        ReadSortRun(first, count, records.data(), keys.data(), order);
        // A stretch of nothing but deleted records makes no run file and is not counted.
        if (order.empty()) continue;
        TSortRunWriter writer(set);
        for (std::uint32_t i : order) writer.Append(records.data() + std::size_t{i} * size);
        cascade.Add(writer.Close());
        ++sortStatistics_.runs;
    }
    const std::vector<TSortRun> runs = cascade.Finish();
    // Output starts only after the loop has put every active record in a run, because the sorted
    // records go back into the same table.
    TSortOutput output(*this, request, sizes.records);
    MergeSortRuns(*this, set, runs, [&output](const std::uint8_t* record, const std::uint8_t* key) {
        output.Add(record, key);
    });
    return output.Finish();
}

void TDataFile::EndSort(std::int32_t written) {
    // Buffers still cached would describe the records as they stood before the sort.
    FreeRecordBuffers();
    // Deleted records were not written back, so the area shrinks: 100 records with 10 deleted
    // leave 90, the next record becomes 91 and the free list is emptied.
    if (written != GetPhysicalRecordsUsed()) CutRecordArea(written);
    header_.SetNextRecord(written + 1);
    header_.SetFirstFreeRecord(0);
    header_.SetHeaderChanged(true);
    extendedInProcess_ = false;
    sortStatistics_.recordsWritten = written;
    owner_->SetActiveRecordCount(written);
}

void TDataFile::SortRecordBuffers(const TSortRequest& request) {
    // Must come before BeginSort, which can raise with sortKeyFields_ partly filled. It appends to
    // that list without clearing it, so leftovers would spoil the next sort's keys.
    TSortScope scope(*this);
    BeginSort(request);
    // The next record number is one past the last used one, so 500 cached records and a next
    // record of 501 mean that all are in memory. Otherwise the records are read from the file.
    const bool allCached = header_.GetNextRecord() == static_cast<std::int32_t>(sorted_.size()) + 1;
    const std::int32_t written = allCached ? SortInMemory(request) : SortExternally(request);
    EndSort(written);
}

}  // namespace veldor::engine
