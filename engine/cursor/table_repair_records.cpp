// TTableRepair: the record scan. Each physical record is checked for its
// record ID and its BLOB references; a repair also puts deleted records on
// a free chain started afresh and inserts every live record's keys into
// the emptied indexes, deleting a record whose unique key is taken.
#include "engine/cursor/table_repair.h"

#include "engine/cursor/record_change.h"
#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/field_types.h"
#include "engine/storage/index_keys_cursor.h"
#include "engine/storage/index_maintenance.h"

#include <algorithm>
#include <cmath>

namespace veldor::engine {

namespace {
// Decides what becomes of each physical record and gathers the totals that the closing step writes
// to the headers. ScanRecords must run before Finish: it sets up the slot lists and the block map,
// finds the largest ID, then passes each record to RepairDeleted or RepairLive by its deleted
// flag. A verification takes the same path but builds no keys and no free chain. The ID sets, the
// block map and the live count grow during the scan, so the outcome for one record depends on
// those with lower numbers.
constexpr double kPercent = 100.0;
}  // namespace

std::string TTableRepair::RecordText(std::int32_t number) {
    return "physical record # " + std::to_string(number);
}

TTableRepair::TTableRepair(TDataCursor& cursor, bool verifyOnly, bool secondPass)
    : cursor_(cursor), table_(*cursor.GetTable()), verifyOnly_(verifyOnly),
      secondPass_(secondPass) {}

void TTableRepair::Log(const std::string& line) const {
    cursor_.LogRepairLine(line);
}

std::string TTableRepair::Ending() const {
    return verifyOnly_ ? ", error not fixed" : ", error fixed";
}

// The records the header counts that the file really holds (a verification
// does not mend a header that counts more).
std::int32_t TTableRepair::RecordsReadable() const {
    TDataFile& data = table_.DataFile();
    const std::int64_t recordSize = data.GetRecordSize();
    // A size too small for the record's own header counts as no records; this also keeps a zero
    // out of the division below.
    if (recordSize < static_cast<std::int64_t>(rco::kFirstField)) return 0;
    const std::int64_t start = static_cast<std::int64_t>(kDataHeaderSize) +
                               static_cast<std::int64_t>(kFieldDefinitionSize) * data.GetFieldCount();
    // Only whole records count. With the area starting at 1000, a record size of 100 and a file of
    // 1250 bytes, 250 / 100 gives 2; a next-record number of 6 counts 5, so the scan covers 2.
    const std::int64_t inFile = std::max<std::int64_t>(0, data.GetSize() - start) / recordSize;
    // A damaged next-record number may count fewer than none.
    const std::int64_t counted =
        std::max<std::int64_t>(0, std::int64_t{data.GetHeader().GetNextRecord()} - 1);
    return static_cast<std::int32_t>(std::min(inFile, counted));
}

std::vector<std::size_t> TTableRepair::BlobSlots() const {
    std::vector<std::size_t> slots;
    for (std::uint16_t position = 1; position <= cursor_.GetPhysicalFieldCount(); ++position) {
        const TFieldDefinition& field = cursor_.GetPhysicalFieldDefinitionByPos(position);
        if (field.GetType() == fldBlob) slots.push_back(field.GetOffset());
    }
    return slots;
}

void TTableRepair::ScanRecords() {
    const std::int32_t records = RecordsReadable();
    blobSlots_ = BlobSlots();
    if (!verifyOnly_) slots_ = cursor_.MaintainedSlots();
    // One byte per whole block: 1300 bytes after the header with blocks of 512 give 2 entries, and
    // a reference into the unfinished third block is then refused by Plausible. Without a BLOB
    // file the map stays empty and each reference other than 0 counts as invalid.
    if (TBlobFile* blobs = table_.BlobFile()) {
        const std::int64_t area = std::max<std::int64_t>(0, blobs->GetSize() - kBlobHeaderSize);
        blockSize_ = blobs->GetBlockSize();
        claimed_.assign(static_cast<std::size_t>(area / blockSize_), 0);
    }
    FindLargestID(records);
    for (std::int32_t number = 1; number <= records; ++number) {
        ScanRecord(number);
        Progress(number, records);
    }
}

void TTableRepair::FindLargestID(std::int32_t records) {
    TDataFile& data = table_.DataFile();
    for (std::int32_t number = 1; number <= records; ++number) {
        TRecordHold record(data, number);
        if (record.Get() == nullptr) RaiseError(ec::kRecordChanged, cursor_.GetTableName());
        largestSeen_ = std::max(largestSeen_, record->GetRecordID());
    }
    // The two values part here: FreshID raises largestID_, while largestSeen_ stays what the file
    // held. Finish logs against largestSeen_ but writes largestID_, so with 40 found and two fresh
    // IDs given the header moves to 42, and a 40 in it is not logged as an error.
    largestID_ = largestSeen_;
}

std::int32_t TTableRepair::FreshID() {
    // The raise comes before the increment, which would overflow at this value.
    if (largestID_ == INT32_MAX) RaiseError(ec::kFieldLimits, cursor_.GetTableName());
    return ++largestID_;
}

void TTableRepair::ScanRecord(std::int32_t number) {
    TRecordHold record(table_.DataFile(), number);
    if (record.Get() == nullptr) RaiseError(ec::kRecordChanged, cursor_.GetTableName());
    if (record->GetIsDeleted())
        RepairDeleted(*record.Get(), number);
    else
        RepairLive(*record.Get(), number);
}

// An ID of 0 or below is logged; so is a second live record with an ID
// already seen. A repair gives either a fresh ID.
void TTableRepair::CheckID(TRecord& record, std::int32_t number,
                           std::unordered_set<std::int32_t>& seen) {
    const std::int32_t id = record.GetRecordID();
    const bool invalid = id <= 0;
    // With a largest ID of 7 and live IDs 5, 7, 5, the third insert fails, so that record is
    // logged and a repair gives it 8. An invalid ID never enters the set, since `invalid` is
    // tested first.
    const bool repeated = !invalid && !seen.insert(id).second;
    // Deleted records may share an ID harmlessly; their keys may not.
    if (invalid || (repeated && &seen == &liveIDs_))
        Log("Logical record ID for " + RecordText(number) + " is invalid" + Ending());
    if (verifyOnly_ || !(invalid || repeated)) return;
    const std::int32_t fresh = FreshID();
    record.SetRecordID(fresh);
    seen.insert(fresh);
}

void TTableRepair::RepairDeleted(TRecord& record, std::int32_t number) {
    CheckID(record, number, deletedIDs_);
    ClearBlobs(record, number, true);
    if (verifyOnly_) return;
    table_.DataFile().SetNextFreeRecord(&record);
    InsertDeletedKey(true, record.GetRecordID(), number);
}

void TTableRepair::RepairLive(TRecord& record, std::int32_t number) {
    CheckID(record, number, liveIDs_);
    if (verifyOnly_) {
        CheckBlobs(record, number);
        ++live_;
        return;
    }
    if (record.GetNextFreeRecord() != number) record.SetNextFreeRecord(number);
    std::vector<std::vector<std::uint8_t>> keys;
    // The keys are tested before CheckBlobs so that a record about to be deleted claims no blocks;
    // otherwise a later live record sharing them would lose its value for nothing.
    if (KeysViolate(record.GetRecordBufferPtr(), keys)) {
        DeleteDuplicate(record, number);
        return;
    }
    CheckBlobs(record, number);
    InsertKeys(keys, number);
    InsertDeletedKey(false, record.GetRecordID(), number);
    ++live_;
}

bool TTableRepair::KeysViolate(const std::uint8_t* image,
                               std::vector<std::vector<std::uint8_t>>& keys) {
    keys.assign(slots_.size(), std::vector<std::uint8_t>(kKeyBufferSize, 0));
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        cursor_.ChangeKeys(slots_[i]).GetKeyValues(image, keys[i].data());
        // The search ends at the first taken key, and the caller then drops all the buffers.
        // Nothing is inserted until every index has accepted its key, so a rejected record leaves
        // no entries behind.
        if (cursor_.CheckForKeyViolation(slots_[i], keys[i].data())) return true;
    }
    return false;
}

void TTableRepair::InsertKeys(const std::vector<std::vector<std::uint8_t>>& keys,
                              std::int32_t number) {
    TIndexFile& file = table_.IndexFile();
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        TIndexKeysCursor index(cursor_.ChangeKeys(slots_[i]));
        if (!AddIndexKey(file, index, keys[i].data(), number))
            RaiseError(ec::kIndexBuffersCorrupt, cursor_.GetTableName(), "", IndexText(slots_[i]));
    }
}

void TTableRepair::InsertDeletedKey(bool deleted, std::int32_t id, std::int32_t number) {
    TIndexKeysCursor index(cursor_.ChangeKeys(kDeletedIndexSlot));
    if (!AddIndexKey(table_.IndexFile(), index, DeletedIndexKey(deleted, id).data(), number))
        RaiseError(ec::kIndexBuffersCorrupt, cursor_.GetTableName(), "", kDeletedIndexName);
}

void TTableRepair::DeleteDuplicate(TRecord& record, std::int32_t number) {
    Log("Error rebuilding index keys for " + RecordText(number) +
        ", error fixed but physical record deleted");
    // The record changes sides: its ID leaves the live set, so a later live record may keep the
    // same ID, and enters the deleted set. If a deleted record already has it, a fresh one is
    // given, as both would make the same key in the deleted index.
    liveIDs_.erase(record.GetRecordID());
    if (!deletedIDs_.insert(record.GetRecordID()).second) {
        const std::int32_t fresh = FreshID();
        record.SetRecordID(fresh);
        deletedIDs_.insert(fresh);
    }
    ClearBlobs(record, number, false);
    table_.DataFile().SetNextFreeRecord(&record);
    InsertDeletedKey(true, record.GetRecordID(), number);
}

void TTableRepair::Progress(std::int32_t number, std::int32_t records) const {
    const auto& progress = cursor_.repairProgress_;
    if (!progress.function || records <= 0) return;
    const double percent = std::round(kPercent * number / records);
    progress.function(progress.context, number, static_cast<std::uint16_t>(percent));
}

void TTableRepair::Finish() {
    TDataFile& data = table_.DataFile();
    if (data.GetLastRecordID() < largestSeen_)
        Log("Invalid next available record ID (auto-increment)" + Ending());
    // A new BLOB takes the next signature: none may be one a value has.
    const bool signatureLow = data.GetLastBlobSignature() < largestSignature_;
    if (signatureLow) Log("Invalid last BLOB signature" + Ending());
    if (verifyOnly_) return;
    table_.IndexFile().SetActualRecordCount(live_);
    if (data.GetLastRecordID() < largestID_) data.SetNextFreeRecordID(largestID_);
    if (signatureLow) data.SetLastBlobSignature(largestSignature_);
    // The map is complete only after the last record; run earlier, this would put blocks of
    // records not yet scanned on the free chain.
    RebuildBlobFreeChain();
}

}  // namespace veldor::engine
