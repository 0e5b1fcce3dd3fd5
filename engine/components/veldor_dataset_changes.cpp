// TVELDORDataSet: record changes. The first change of a record asks the
// database's hook first, so a transaction the connection wants is open
// before anything is locked or written.
#include "engine/components/veldor_dataset.h"

#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"

namespace veldor::engine {

void TVELDORDataSet::InternalEdit() {
    BeforeChange();
    Check(cursor_->GetCurrentRecord(ActiveBuffer(), true));
}

void TVELDORDataSet::InternalPost() {
    if (State() == platform::dsEdit) {
        cursor_->ModifyRecord(ActiveBuffer(), true, true);
    } else {
        BeforeChange();
        cursor_->AppendRecord(ActiveBuffer(), true);
    }
    cursor_->FreeAllBlobs();
}

// An edit holds the record's write lock until it ends.
void TVELDORDataSet::InternalCancel() {
    cursor_->FreeAllBlobs();
    if (State() == platform::dsEdit) cursor_->UserWriteUnlockRecord(0);
}

void TVELDORDataSet::InternalDelete() {
    BeforeChange();
    cursor_->DeleteRecord(ActiveBuffer(), true);
}

// Only an exclusive table outside a transaction holds changes the
// operating system has not been given yet.
void TVELDORDataSet::FlushBuffers() {
    if (!cursor_) return;
    TDataTable* table = cursor_->GetTable();
    if (!cursor_->GetExclusive() || cursor_->GetDirectory()->GetInTransaction()) return;
    table->FlushBuffers(false, true, true);
    table->FlushOSBuffers();
}

}  // namespace veldor::engine
