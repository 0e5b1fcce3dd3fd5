// TDataCursor::RepairTable: opens the table for repair, logs the start and
// end, and runs the record scan (table_repair_records.cpp). Verifying opens
// the table read-only, so nothing it finds or rebuilds reaches the disk.
// Repairing backs the index file up before clearing it and puts the backup
// back when the repair fails.
#include "engine/cursor/table_repair.h"

#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"

namespace veldor::engine {

namespace {

// Sets a cursor flag for the length of a repair.
class TFlagScope {
public:
    TFlagScope(bool& flag, bool value) : flag_(flag), saved_(flag) { flag_ = value; }
    ~TFlagScope() { flag_ = saved_; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& flag_;
    bool saved_;
};

// Whether every field's slot lies inside the header's record size; a
// damaged header a verification does not mend may place them past it.
bool FieldsFitRecord(const TDataFile& data) {
    const std::uint32_t recordSize = data.GetRecordSize();
    for (std::uint16_t position = 1; position <= data.GetFieldCount(); ++position) {
        const TFieldDefinition& field = data.GetFieldDefinitionByPos(position);
        if (field.IsAutoIncrement()) continue;
        if (field.GetOffset() + std::uint32_t{field.GetStorageSize()} + 1u > recordSize) return false;
    }
    return true;
}

std::string Title(bool verifyOnly) {
    return verifyOnly ? "Verification of table " : "Repair of table ";
}

}  // namespace

void TTableRepair::Run() {
    const std::string title = Title(verifyOnly_) + cursor_.tableName_ + " ";
    Log(title + "started at " + cursor_.LogDateTime());
    if (!verifyOnly_) {
        table_.BackupIndex();
        try {
            Rebuild();
        } catch (...) {
            RestoreIndexAfterFailure();
            throw;
        }
        table_.FlushBuffers(false, true, true);
        table_.FlushOSBuffers();
        table_.RestoreIndex(true, true);
    } else {
        Rebuild();
    }
    Log(title + "completed at " + cursor_.LogDateTime());
}

void TTableRepair::Rebuild() {
    if (!verifyOnly_) table_.ClearIndexHeader();
    RepairHeaders();
    ScanRecords();
    if (verifyOnly_) VerifyIndexes();
    Finish();
}

// What the header repair cannot mend stops a repair; a verification reports
// it unless a header line already did.
void TTableRepair::RepairHeaders() {
    int lines = 0;
    table_.RepairHeaders(
        [&](const std::string& line) {
            ++lines;
            Log(line);
        },
        verifyOnly_);
    if (!verifyOnly_) {
        table_.CheckHeaders();
        return;
    }
    try {
        table_.CheckHeaders();
    } catch (const EVELDOREngineError& error) {
        if (lines == 0) Log(std::string(error.what()) + Ending());
        // Records cannot be read past a header this wrong.
        const TDataFile& data = table_.DataFile();
        if (data.GetRecordSize() < rco::kFirstField || !FieldsFitRecord(data)) throw;
    }
}

// What the failed repair has not written yet is dropped, and the index
// file goes back to what it was.
void TTableRepair::RestoreIndexAfterFailure() noexcept {
    try {
        table_.FreeBuffers(false, true);
        table_.RestoreIndex(false, true);
    } catch (const EVELDOREngineError&) {
        // The repair's own error is the one to report; the backup stays.
    }
}

void TDataCursor::RepairTable(bool verifyOnly, bool secondPass) {
    CheckClosed();
    if (!exclusive_) Raise(ec::kMustBeExclusive);
    if (!verifyOnly && readOnly_) Raise(ec::kAccessDenied);
    {
        const TFlagScope repairMode(openingForRepair_, true);
        const TFlagScope readOnly(readOnly_, readOnly_ || verifyOnly);
        // A verification reads a table whose index file is gone; a repair
        // makes a new one.
        const TFlagScope indexOptional(indexOptional_, indexOptional_ || verifyOnly);
        OpenCursor();
    }
    try {
        if (!verifyOnly && tableReadOnly_) Raise(ec::kAccessDenied);
        TTableRepair(*this, verifyOnly, secondPass).Run();
    } catch (...) {
        try {
            CloseCursor(true);
        } catch (const EVELDOREngineError&) {
            // The repair's own error is the one to report.
        }
        throw;
    }
    CloseCursor(true);
}

}  // namespace veldor::engine
