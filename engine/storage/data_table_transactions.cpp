// TDataTable: table transactions. Changes stay in the caches under the
// transaction lock (the table write lock byte) until the commit writes
// them: records, pages and blocks first, headers last. A process that dies
// part way through a commit leaves the files with some of the transaction
// and old headers; the format cannot undo that, and repair restores
// consistency.
#include "engine/storage/data_table.h"

#include "engine/storage/engine_error.h"

namespace veldor::engine {

void TDataTable::StartTransaction() {
    if (readOnly_ || transactionInProgress_) return;
    if (exclusive_) FlushBuffers(false, false, false);
    transactionInProgress_ = true;
    try {
        TransactionWriteLockTable();
    } catch (...) {
        transactionInProgress_ = false;
        throw;
    }
}

void TDataTable::RollbackTransaction() {
    if (readOnly_ || (!transactionInProgress_ && !transactionLocked_)) return;
    transactionInProgress_ = false;
    try {
        FreeBuffers(true, true);
    } catch (...) {
        TransactionWriteUnlockTable();
        throw;
    }
    TransactionWriteUnlockTable();
}

void TDataTable::CommitTransaction(bool end) {
    if (readOnly_ || !transactionInProgress_) return;
    WriteLockTable();
    transactionInProgress_ = false;
    try {
        FlushFiles(end, true, true);
        FlushOSBuffers();
    } catch (...) {
        // The transaction goes on (and can be rolled back).
        transactionInProgress_ = true;
        WriteUnlockTable();
        throw;
    }
    if (end) {
        WriteUnlockTable();
        TransactionWriteUnlockTable();
        return;
    }
    // An intermediate commit: the changes so far are on disk, the record
    // locks given up during the transaction go now, and the transaction
    // carries on under the same transaction lock.
    const bool recordsReleased = ReleaseRecordLocks(true);
    ReleaseUserTableLockTakenInTransaction();
    userTableLockedBeforeTransaction_ = userTableLocked_;
    transactionInProgress_ = true;
    WriteUnlockTable();
    if (!recordsReleased) Raise(ec::kCannotUnlock);
}

}  // namespace veldor::engine
