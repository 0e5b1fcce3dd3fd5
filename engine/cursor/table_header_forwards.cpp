// TDataCursor: header checks and repairs, BLOB chain walks and the bridges
// that carry a repair's progress and log lines into an upgrade's callbacks.
#include "engine/cursor/data_cursor.h"

#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/text/date_time_text.h"

#include <algorithm>

namespace veldor::engine {

namespace {
// Log lines never grow beyond this.
constexpr std::size_t kMaxLogLineLength = 255;
}  // namespace

// table_ is reached only past the open check, here and in the calls below, so a closed cursor
// raises kInvalidFileHandle instead of using a table it does not hold.
void TDataCursor::CheckHeaders() {
    if (!isOpen_) Raise(ec::kInvalidFileHandle);
    table_->CheckHeaders();
}

void TDataCursor::RepairHeaders(bool verifyOnly) {
    if (!isOpen_) Raise(ec::kInvalidFileHandle);
    table_->RepairHeaders([this](const std::string& line) { LogRepairLine(line); }, verifyOnly);
}

void TDataCursor::ClearIndexHeader() {
    if (!isOpen_) Raise(ec::kInvalidFileHandle);
    table_->ClearIndexHeader();
}

// Shared start of the three BLOB walks below. It raises before any of them can use a missing BLOB
// file, and leaves check.log for the caller to set, because the log must live in the caller's
// frame.
TBlobChainCheck TDataCursor::RepairChainCheck(bool verifyOnly, bool secondPass,
                                              std::int32_t number,
                                              std::int32_t signature) const {
    if (!isOpen_) Raise(ec::kInvalidFileHandle);
    if (table_->BlobFile() == nullptr) Raise(ec::kBlobBuffersCorrupt);
    TBlobChainCheck check;
    check.verifyOnly = verifyOnly;
    // The second pass follows chains even where the block signature does not match.
    check.ignoreSignature = secondPass;
    check.recordNumber = number;
    check.signature = signature;
    return check;
}

// The reference is passed on by reference, so the BLOB file can change the caller's value;
// FreeBlobBlocks does the same.
void TDataCursor::RepairBlobBlocks(bool verifyOnly, std::int32_t& reference, bool secondPass,
                                   std::int32_t number, std::int32_t signature) {
    TBlobChainCheck check = RepairChainCheck(verifyOnly, secondPass, number, signature);
    const RepairLog log = [this](const std::string& line) { LogRepairLine(line); };
    // check keeps only a pointer, so log is a named local that outlives the call below, not a
    // temporary.
    check.log = &log;
    table_->BlobFile()->RepairBlobBlocks(check, reference);
}

void TDataCursor::FreeBlobBlocks(bool verifyOnly, std::int32_t& reference, bool secondPass,
                                 std::int32_t number, std::int32_t signature) {
    TBlobChainCheck check = RepairChainCheck(verifyOnly, secondPass, number, signature);
    const RepairLog log = [this](const std::string& line) { LogRepairLine(line); };
    check.log = &log;
    table_->BlobFile()->FreeBlobBlocks(check, reference);
}

// Unlike the two walks above, the starting block is taken by value, so the caller's number stays
// as it was.
void TDataCursor::FreeNextBlocks(bool verifyOnly, std::int32_t fromBlock, bool secondPass,
                                 std::int32_t number, std::int32_t signature) {
    TBlobChainCheck check = RepairChainCheck(verifyOnly, secondPass, number, signature);
    const RepairLog log = [this](const std::string& line) { LogRepairLine(line); };
    check.log = &log;
    table_->BlobFile()->FreeNextBlocks(check, fromBlock);
}

void TDataCursor::LogRepairLine(const std::string& line) {
    // Without a callback the line is dropped. A line of 300 characters is passed on as its first
    // 255; a shorter one goes through whole.
    if (repairLog_.function)
        repairLog_.function(repairLog_.context, line.substr(0, kMaxLogLineLength));
}

// The context must be the TDataCursor whose upgrade is running, passed as a plain pointer. The
// record number is dropped, as the upgrade callback takes a text and a percentage. A null context
// or an unset callback makes this a no-op.
void TDataCursor::RepairProgressBridge(void* context, std::int32_t /*currentRecord*/,
                                       std::uint16_t percentDone) {
    auto* cursor = static_cast<TDataCursor*>(context);
    if (cursor == nullptr || !cursor->upgradeProgress_.function) return;
    std::string name = cursor->tableName_;
    cursor->upgradeProgress_.function(cursor->upgradeProgress_.context,
                                      "Repairing table " + name, percentDone);
}

// Passes the message on uncut; the length limit is applied in LogRepairLine.
void TDataCursor::RepairLogBridge(void* context, const std::string& message) {
    auto* cursor = static_cast<TDataCursor*>(context);
    if (cursor == nullptr || !cursor->upgradeLog_.function) return;
    cursor->upgradeLog_.function(cursor->upgradeLog_.context, message);
}

// Short date and long time of the session's language, so a log reads the
// same on every machine.
std::string TDataCursor::LogDateTime() const {
    const TDataSession& session = directory_->GetSession();
    const TLanguageSettings& settings =
        DefaultLanguageSettings(static_cast<TLanguageID>(session.LanguageID),
                                static_cast<TSortID>(session.SortID));
    return DateToText(CurrentDate(), settings) + " " + TimeToText(CurrentTime(), settings);
}

}  // namespace veldor::engine
