#include "engine/cursor/record_change.h"

#include "engine/cursor/data_cursor.h"
#include "engine/storage/engine_error.h"

namespace veldor::engine {

TRecordChange::TRecordChange(TDataCursor& cursor) : cursor_(cursor) {
    cursor_.CheckNotReadOnly();
    cursor_.LockTableForChange();
    locked_ = true;
    TDataTable& table = *cursor_.GetTable();
    journaled_ = cursor_.GetExclusive() || table.GetTransactionInProgress() ||
                 table.GetTransactionLockHeld();
}

void TRecordChange::OnUndo(std::function<void()> undo) {
    if (journaled_) undo_.push_back(std::move(undo));
}

void TRecordChange::Complete() {
    committed_ = true;
    undo_.clear();
}

void TRecordChange::Finish() {
    if (!locked_) return;
    locked_ = false;
    cursor_.GetTable()->WriteUnlockTable();
}

// Runs while an exception leaves the change: the first failure is the one
// reported, so a failing undo step only stops the undo.
void TRecordChange::Undo() noexcept {
    TDataTable& table = *cursor_.GetTable();
    try {
        if (journaled_) {
            for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) (*it)();
        } else {
            table.FreeBuffers(false, true);
        }
    } catch (const EVELDOREngineError&) {
    }
}

TRecordChange::~TRecordChange() {
    if (!committed_) Undo();
    if (!locked_) return;
    try {
        cursor_.GetTable()->WriteUnlockTable();
    } catch (const EVELDOREngineError&) {
        // Already leaving through the change's own error.
    }
}

TCursorRecordLock::TCursorRecordLock(TDataCursor& cursor, std::int32_t number)
    : cursor_(cursor), number_(number) {
    cursor_.UserWriteLockRecord(number_);
}

void TCursorRecordLock::Release() {
    held_ = false;
    cursor_.UserWriteUnlockRecord(number_);
}

TCursorRecordLock::~TCursorRecordLock() {
    if (!held_) return;
    try {
        cursor_.UserWriteUnlockRecord(number_);
    } catch (const EVELDOREngineError&) {
        // Already leaving through the change's own error.
    }
}

}  // namespace veldor::engine
