// A table's index file: the header with its index slots, and the B-tree
// pages of every index, cached per slot. The owning table (TIndexFileOwner)
// supplies its name, encryption, transaction state and key fields; cursors
// (TIndexCursor) name the index a page operation works on.
//
// Cache: each slot keeps a sorted list of its pages (by offset, owned) and
// a most-recently-used list linked through the pages. Modified pages reach
// the disk only through FlushPageBuffers, in runs of consecutive pages, and
// always before the header. Every pointer read from the file is checked
// before it is followed: a page offset is a multiple of 4096 between 4096
// and the file size - 4096; only AppendPage adds a page at the file's end.
#pragma once

#include "engine/storage/data_file.h"
#include "engine/storage/file_handler.h"
#include "engine/storage/index_file_owner.h"
#include "engine/storage/index_header.h"
#include "engine/storage/mru_list.h"
#include "engine/storage/page.h"
#include "engine/storage/page_stack.h"

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace veldor::engine {

struct TIndexFileStatistics {
    std::int32_t cacheHits = 0;
    std::int32_t cacheMisses = 0;
    std::int32_t pageReads = 0;
    std::int32_t pageWrites = 0;
};

class TIndexFile : public TFileHandler {
public:
    static constexpr std::uint32_t kInitialSlotCapacity = 15;

    explicit TIndexFile(TIndexFileOwner* owner);
    ~TIndexFile() override;

    // Header only: version 4, file size 4096, slot 31 "Sys Deleted".
    void CreateFile() override;
    void OpenFile() override;
    void CloseFile() override;

    // Header. Every read is checked (CheckHeader) before it is used.
    void ReadHeader();
    void WriteHeader(bool force);
    void UpdateHeaderStamp();
    bool CheckForChanges();
    // Empties every index: the file is cut to its header.
    void ClearHeader();
    const TIndexHeader& GetHeader() const { return header_; }

    // Index definitions.
    void AddPrimaryIndex(const TIndexDefinition& definition);
    void AddSecondaryIndex(const TIndexDefinition& definition);
    void DeleteIndex(std::uint8_t slot, bool removeDefinition);
    TIndexDefinition GetIndexDefinition(std::uint8_t slot) const;
    void SetIndexDefinition(std::uint8_t slot, const TIndexDefinition& definition);
    void UpdateIndexDefinition(std::uint8_t slot, const TIndexDefinition& definition);
    void ClearIndexDefinition(std::uint8_t slot);
    std::uint8_t GetKeyFieldCount(std::uint8_t slot) const;
    bool GetKeyUnique(std::uint8_t slot) const;
    bool GetKeyDescending(std::uint8_t slot) const;
    std::uint8_t GetIndexCount() const { return header_.GetIndexCount(); }
    void SetIndexCount(std::uint8_t count);
    bool GetNoPrimaryIndex() const { return header_.GetNoPrimaryIndex(); }
    void SetNoPrimaryIndex(bool value);
    // Σ (storage size + 1) over the key fields, + 4 when not unique; 0 when a
    // field is missing.
    std::uint32_t ComputeKeySize(const TIndexDefinition& definition) const;

    std::int32_t GetRootPtr(std::uint8_t slot) const;
    void SetRootPtr(std::uint8_t slot, std::int32_t offset);
    // The slot's first free page, or the file size when the chain is empty.
    std::int32_t GetNextFreePagePtr(std::uint8_t slot) const;
    void SetNextFreePagePtr(std::uint8_t slot, std::int32_t offset);
    std::int32_t GetFileSize() const { return header_.GetFileSize(); }
    void SetFileSize(std::int32_t size);
    std::int32_t GetActualRecordCount() const { return header_.GetActiveRecordCount(); }
    void SetActualRecordCount(std::int32_t count);
    void IncActualRecordCount() { SetActualRecordCount(GetActualRecordCount() + 1); }
    void DecActualRecordCount() { SetActualRecordCount(GetActualRecordCount() - 1); }
    // Pages the file can hold: the bound of every walk along a level.
    std::int32_t GetPageCount() const;
    // Whether `offset` may be followed: a page inside the file.
    bool IsValidPagePointer(std::int32_t offset) const;

    // Pages of the cursor's index. GetPage answers false when the cursor
    // found the table changed by another process; the caller drops what it
    // holds and starts again. PutPage gives a page back.
    bool GetPage(TIndexCursor& cursor, std::int32_t offset, TPage*& page);
    void PutPage(TPage* page);
    // Spare page buffers from the file's pool.
    std::unique_ptr<TPage> GetNewPageInstance() { return stack_.GetNewPageInstance(); }
    void ReturnPageInstance(std::unique_ptr<TPage>& page) { stack_.ReturnPageInstance(page); }
    // The root page, or nullptr for an empty index.
    bool GetRootPage(TIndexCursor& cursor, TPage*& page);
    // A page for new entries: the head of the slot's free chain, else the
    // head of a chain no index uses, else a new page at the end of the file.
    bool GetNextFreePage(TIndexCursor& cursor, TPage*& page);
    void SetNextFreePage(TIndexCursor& cursor, TPage* page);

    bool FlushPageBuffers();
    void FreePageBuffers(bool includeDeleted);
    void AdjustPageBuffers(bool includeDeleted);

    // Byte-range locks (lock_bytes.h). WriteLock and ReadLock retry for
    // about 25 seconds, ReadLock on a new random byte each time; it returns
    // the byte it holds in `byte`. False when refused.
    bool WriteLock();
    bool WriteUnLock();
    bool ReadLock(std::uint16_t& byte);
    bool ReadUnLock(std::uint16_t byte);

    // Off while a table is opened for repair: the header is then read as it
    // is and RepairHeader mends it.
    void SetHeaderChecks(bool on) { headerChecks_ = on; }
    // Raises 8961 (12035 for a wrong version) for the first failed check.
    void CheckHeader() const;
    // Reports every finding; fixes them unless verifyOnly.
    void RepairHeader(const RepairLog& log, bool verifyOnly);

    std::string GetTableName() const { return owner_->GetTableName(); }
    TPageSettings GetPageSettings(std::uint8_t slot) const;
    const TIndexFileStatistics& GetStatistics() const { return statistics_; }
    std::size_t GetCachedPageCount(std::uint8_t slot) const { return caches_[slot].sorted.size(); }

private:
    struct TSlotCache {
        std::vector<std::unique_ptr<TPage>> sorted;
        TMruList<TPage> mru;
        std::uint32_t capacity = kInitialSlotCapacity;
    };

    [[noreturn]] void Raise(std::uint16_t code) const;
    void ReadHeaderImage(TIndexHeader& header);
    void TakeHeader(const TIndexHeader& header);
    void CheckPageSettings(std::uint8_t slot) const;
    bool PointersValid(const TIndexDefinition& definition) const;
    bool RepairSlot(std::uint8_t slot, std::set<std::string>& names, const RepairLog& log,
                    bool fix);
    void RepairName(TIndexDefinition& definition, std::set<std::string>& names,
                    const RepairLog& log, bool fix);
    void ResetCaches();
    std::uint8_t CursorSlot(const TIndexCursor& cursor) const;
    bool IsFlushedSlot(std::uint8_t slot) const;

    TPage* FindCached(std::uint8_t slot, std::int32_t offset);
    std::size_t SortedPosition(const TSlotCache& cache, std::int32_t offset) const;
    TPage* TakeBuffer(std::uint8_t slot, std::int32_t offset);
    bool AllInUse(const TSlotCache& cache) const;
    void Discard(std::uint8_t slot, TPage* page);
    bool ReadPage(TIndexCursor& cursor, std::uint8_t slot, std::int32_t offset, bool free,
                  TPage*& page);
    bool CachedInOtherSlot(std::uint8_t slot, std::int32_t offset);
    bool TakeFreePage(TIndexCursor& cursor, std::uint8_t slot, TPage*& page);
    bool IsSpareSlot(std::uint8_t slot) const;
    bool ReleaseSpareCache(std::uint8_t spare);
    bool AdoptSpareChain(std::uint8_t slot);
    TPage* AppendPage(std::uint8_t slot);
    void WriteRun(const std::vector<TPage*>& pages, std::size_t first, std::size_t last);

    TIndexFileOwner* owner_;
    TIndexHeader header_;
    std::vector<std::uint8_t> readBuffer_;
    std::vector<std::uint8_t> writeBuffer_;
    TPageStack stack_;
    std::array<TSlotCache, kIndexSlotCount> caches_;
    bool extendedInProcess_ = false;
    bool headerChecks_ = true;
    TIndexFileStatistics statistics_;
};

// Holds one page of an index file for its lifetime, giving it back on every
// path.
class TPageHold {
public:
    TPageHold(TIndexFile& file, TPage* page = nullptr) : file_(file), page_(page) {}
    ~TPageHold() { file_.PutPage(page_); }
    TPageHold(const TPageHold&) = delete;
    TPageHold& operator=(const TPageHold&) = delete;

    TPage*& Ref() { return page_; }
    TPage* operator->() const { return page_; }
    TPage* Get() const { return page_; }

private:
    TIndexFile& file_;
    TPage* page_;
};

}  // namespace veldor::engine
