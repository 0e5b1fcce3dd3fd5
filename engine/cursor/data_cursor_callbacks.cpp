// TDataCursor: the callbacks of maintenance, repair and upgrade work, and
// the cursor's own state after a record change.
#include "engine/cursor/data_cursor.h"

#include "engine/storage/data_file.h"

namespace veldor::engine {

namespace {
// Records are read ahead in this direction.
constexpr int kForward = 1;
}  // namespace

void TDataCursor::SetRepairProgressCallback(void* context, TProgressCallback callback) {
    repairProgress_ = {context, std::move(callback)};
}

void TDataCursor::SetRepairLogCallback(void* context, TLogCallback callback) {
    repairLog_ = {context, std::move(callback)};
}

void TDataCursor::SetUpgradeProgressCallback(void* context, TUpgradeProgressCallback callback) {
    upgradeProgress_ = {context, std::move(callback)};
}

void TDataCursor::SetUpgradeLogCallback(void* context, TLogCallback callback) {
    upgradeLog_ = {context, std::move(callback)};
}

void TDataCursor::SetIndexProgressCallback(void* context, TProgressCallback callback) {
    indexProgress_ = {context, std::move(callback)};
}

void TDataCursor::SetCopyProgressCallback(void* context, TProgressCallback callback) {
    copyProgress_ = {context, std::move(callback)};
}

void TDataCursor::SetOptimizeProgressCallback(void* context, TProgressCallback callback) {
    optimizeProgress_ = {context, std::move(callback)};
}

void TDataCursor::SetRestructureProgressCallback(void* context, TProgressCallback callback) {
    restructureProgress_ = {context, std::move(callback)};
}

void TDataCursor::SetDataLostCallback(void* context, TDataLostCallback callback) {
    dataLost_ = {context, std::move(callback)};
}

// The upgrade callbacks stay: an upgrade closes and reopens the cursor.
void TDataCursor::ClearChangeCallbacks() {
    repairProgress_ = {};
    repairLog_ = {};
    indexProgress_ = {};
    copyProgress_ = {};
    optimizeProgress_ = {};
    restructureProgress_ = {};
    dataLost_ = {};
}

// The cursor's bitmaps take in the change it made itself (rebuilt whole when
// another writer changed the table first), so its own flush is not mistaken
// for another writer's; then it stands on the record (or, after a delete,
// the nearest visible one).
// The bitmaps follow this cursor's own change whether or not it
// repositions (only the position is then the caller's): a filtered count
// or a step right after the change neither shows a deleted record nor
// misses an appended one. After another writer's change, or without
// bitmaps, the stamps stay behind and the next call's change detection
// rebuilds.
void TDataCursor::FinishChange(std::int32_t number, bool deleted, bool reposition) {
    if (reposition) return RepositionAfterChange(number, deleted);
    if (!bitmapNavigation_ || foreignChange_) return;
    SynchLastUpdateStamps();
    if (deleted) DeleteRecordInBitmap(number);
    else UpdateRecordInBitmap(number, currentRecord_.data());
}

void TDataCursor::RepositionAfterChange(std::int32_t number, bool deleted) {
    SynchLastUpdateStamps();
    if (foreignChange_) RefreshRangeAndFilters();
    else if (deleted) DeleteRecordInBitmap(number);
    else UpdateRecordInBitmap(number, currentRecord_.data());
    if (!bitmapNavigation_) rangeEnd_ = table_->IndexFile().GetActualRecordCount();
    if (IsPhysicalNavigation()) {
        GotoPhysicalRecordNumber(number);
        return RefreshCurrentRecord(kForward);
    }
    // Under an index the record (or, once deleted, its successor) is found
    // again by the key the current record buffer holds.
    physicalRecord_ = number;
    hasCurrentRecord_ = true;
    atBeginning_ = atEnd_ = false;
    RepositionCurrentRecord();
}

}  // namespace veldor::engine
