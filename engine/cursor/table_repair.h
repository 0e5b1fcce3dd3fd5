// One verification or repair of a table, run on a cursor opened for it.
//
// Record IDs: the largest ID in the file is found before any is handed
// out, so a fresh ID never repeats one further on. BLOB blocks: every live
// chain claims its blocks in a map; a chain that meets a block already
// claimed loses its value, and a repair rebuilds the free chain from the
// blocks no live chain claims (so blocks cut off by damage come back, and
// none is ever both free and in use).
#pragma once

#include "engine/cursor/data_cursor.h"
#include "engine/storage/record.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace veldor::engine {

class TTableRepair {
public:
    TTableRepair(TDataCursor& cursor, bool verifyOnly, bool secondPass);

    // Logs the start, rebuilds, logs the end; on the open cursor.
    void Run();

private:
    void Rebuild();
    void RepairHeaders();
    void RestoreIndexAfterFailure() noexcept;
    void ScanRecords();
    // The record count, the last record ID and the BLOB free chain.
    void Finish();
    void Log(const std::string& line) const;
    std::string Ending() const;
    std::int32_t RecordsReadable() const;
    void FindLargestID(std::int32_t records);
    std::int32_t FreshID();
    void CheckID(TRecord& record, std::int32_t number, std::unordered_set<std::int32_t>& seen);
    void ScanRecord(std::int32_t number);
    void RepairDeleted(TRecord& record, std::int32_t number);
    void RepairLive(TRecord& record, std::int32_t number);
    bool KeysViolate(const std::uint8_t* image, std::vector<std::vector<std::uint8_t>>& keys);
    void InsertKeys(const std::vector<std::vector<std::uint8_t>>& keys, std::int32_t number);
    void InsertDeletedKey(bool deleted, std::int32_t id, std::int32_t number);
    void DeleteDuplicate(TRecord& record, std::int32_t number);
    void CheckBlobs(TRecord& record, std::int32_t number);
    void ClearBlobs(TRecord& record, std::int32_t number, bool logInvalid);
    void ClearBlobSlot(TRecord& record, std::size_t slot) const;
    bool ClaimChain(std::int32_t first);
    void RebuildBlobFreeChain();
    void Progress(std::int32_t number, std::int32_t records) const;
    std::vector<std::size_t> BlobSlots() const;
    bool Plausible(std::int32_t offset) const;
    std::size_t BlockIndex(std::int32_t offset) const;
    void LogInvalidOffset(std::int32_t number) const;
    static std::string RecordText(std::int32_t number);
    // Verification of index contents (table_verify_indexes.cpp): per
    // index, the first physical record of each kind of finding.
    static constexpr std::size_t kIndexFindingKinds = 5;
    struct TIndexFindings {
        std::array<bool, kIndexFindingKinds> found{};
        std::array<std::int32_t, kIndexFindingKinds> first{};
        void Note(std::size_t kind, std::int32_t number);
    };
    void VerifyIndexes();
    void VerifyIndex(std::uint8_t slot, std::int32_t records);
    void LogIndexFindings(std::uint8_t slot, const TIndexFindings& findings) const;
    std::string IndexText(std::uint8_t slot) const;

    TDataCursor& cursor_;
    TDataTable& table_;
    bool verifyOnly_;
    bool secondPass_;
    std::int32_t largestSeen_ = 0;
    std::int32_t largestID_ = 0;
    std::int32_t live_ = 0;
    // The largest signature among the BLOB values kept.
    std::int32_t largestSignature_ = 0;
    std::unordered_set<std::int32_t> liveIDs_;
    std::unordered_set<std::int32_t> deletedIDs_;
    std::vector<std::uint8_t> claimed_;
    std::uint32_t blockSize_ = 1;
    std::vector<std::size_t> blobSlots_;
    std::vector<std::uint8_t> slots_;
};

}  // namespace veldor::engine
