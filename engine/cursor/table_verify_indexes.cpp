// TTableRepair: a verification reads every index's leaf entries left to
// right and compares them with the records: each entry must point at a
// record whose key it is (a live one, except in "Sys Deleted"), keys must
// strictly ascend, and each counted record must appear exactly once. The
// first finding of each kind is logged per index; a repair rebuilds every
// index from the records anyway. The walk is bounded by the file's pages
// and the tree depth, the entries by the records.
#include "engine/cursor/table_repair.h"

#include "engine/cursor/record_change.h"
#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/index_keys_cursor.h"
#include "engine/storage/index_walk.h"

#include <array>
#include <cstring>

namespace veldor::engine {

namespace {

enum TIndexFinding : std::size_t { ifMissing, ifDeleted, ifWrong, ifExtra, ifOrder };

}  // namespace

void TTableRepair::TIndexFindings::Note(std::size_t kind, std::int32_t number) {
    if (found[kind]) return;
    found[kind] = true;
    first[kind] = number;
}

std::string TTableRepair::IndexText(std::uint8_t slot) const {
    if (slot == kDeletedIndexSlot) return kDeletedIndexName;
    if (slot == kPrimaryIndexSlot) return kPrimaryIndexName;
    return cursor_.IndexName(slot);
}

void TTableRepair::VerifyIndexes() {
    if (table_.GetIndexMissing() || !table_.IndexFile().GetIsOpen()) return;
    // Definitions and pages are only read through a header that passes its
    // check; what is wrong with it was logged with the headers.
    try {
        table_.IndexFile().CheckHeader();
    } catch (const EVELDOREngineError&) {
        return;
    }
    std::vector<std::uint8_t> slots = cursor_.MaintainedSlots();
    slots.push_back(kDeletedIndexSlot);
    const std::int32_t records = RecordsReadable();
    for (const std::uint8_t slot : slots) {
        try {
            VerifyIndex(slot, records);
        } catch (const EVELDOREngineError&) {
            Log("Index " + IndexText(slot) + " is damaged and cannot be read" + Ending());
        }
    }
}

void TTableRepair::VerifyIndex(std::uint8_t slot, std::int32_t records) {
    const TIndexKeys& keys = cursor_.ChangeKeys(slot);
    TIndexKeysCursor cursor(keys);
    const std::size_t size = keys.GetKeySize();
    TDataFile& data = table_.DataFile();
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(records) + 1, 0);
    std::vector<std::uint8_t> previous(size, 0);
    std::vector<std::uint8_t> expected(kKeyBufferSize, 0);
    bool first = true;
    TIndexFindings findings;
    const auto visit = [&](std::size_t, const TPage& page) {
        if (!page.IsLeaf()) return;
        for (std::uint16_t i = 1; i <= page.GetNumberOfKeyEntries(); ++i) {
            const std::uint8_t* key = page.GetKey(i);
            const std::int32_t number = page.GetPointer(i);
            if (!first && keys.CompareKeys(previous.data(), key, keys.GetKeySize()) >= 0)
                findings.Note(ifOrder, number);
            std::memcpy(previous.data(), key, size);
            first = false;
            if (number < 1 || number > records || seen[static_cast<std::size_t>(number)] != 0) {
                findings.Note(ifExtra, number);
                continue;
            }
            seen[static_cast<std::size_t>(number)] = 1;
            TRecordHold record(data, number);
            if (record.Get() == nullptr) RaiseError(ec::kRecordChanged, cursor_.GetTableName());
            if (slot != kDeletedIndexSlot && record->GetIsDeleted()) {
                findings.Note(ifDeleted, number);
                continue;
            }
            // "Sys Deleted" keys carry the deleted flag as the engine writes
            // it (0 or 1), whatever other value a damaged byte holds.
            if (slot == kDeletedIndexSlot)
                expected = DeletedIndexKey(record->GetIsDeleted(), record->GetRecordID());
            else
                keys.GetKeyValues(record->GetRecordBufferPtr(), expected.data());
            if (std::memcmp(expected.data(), key, size) != 0) findings.Note(ifWrong, number);
        }
    };
    if (!WalkIndexPages(table_.IndexFile(), cursor, visit))
        RaiseError(ec::kRecordChanged, cursor_.GetTableName());
    for (std::int32_t number = 1; number <= records && !findings.found[ifMissing]; ++number) {
        if (seen[static_cast<std::size_t>(number)] != 0) continue;
        TRecordHold record(data, number);
        if (record.Get() == nullptr) RaiseError(ec::kRecordChanged, cursor_.GetTableName());
        if (slot == kDeletedIndexSlot || !record->GetIsDeleted()) findings.Note(ifMissing, number);
    }
    LogIndexFindings(slot, findings);
}

void TTableRepair::LogIndexFindings(std::uint8_t slot, const TIndexFindings& findings) const {
    static const std::array<const char*, kIndexFindingKinds> kTexts = {
        " lacks the key of ", " holds a key for deleted ", " holds a wrong key for ",
        " holds an extra key for ", " holds keys out of order at "};
    for (std::size_t kind = 0; kind < kIndexFindingKinds; ++kind) {
        if (!findings.found[kind]) continue;
        Log("Index " + IndexText(slot) + kTexts[kind] + RecordText(findings.first[kind]) + Ending());
    }
}

}  // namespace veldor::engine
