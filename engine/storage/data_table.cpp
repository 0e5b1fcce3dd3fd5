// TDataTable: names, flags, passwords and what the files ask of their table.
#include "engine/storage/data_table.h"

#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/engine_state.h"
#include "engine/storage/file_names.h"
#include "engine/text/collation.h"
#include "engine/text/language_list.h"

namespace veldor::engine {

TDataTable::TDataTable(TDataDirectory* directory, const std::string& name)
    : directory_(directory) {
    SetTableName(name);
    heldLocks_.SetNumOfBits(kInitialLockBitmapBits);
    deferredLocks_.SetNumOfBits(kInitialLockBitmapBits);
    cursorLocks_.SetNumOfBits(kInitialLockBitmapBits);
}

TDataTable::~TDataTable() {
    // A table freed while open (its directory or session going) still
    // gives back its locks and closes its files; nothing is flushed here
    // that CloseTable would not have flushed.
    try {
        if (isOpen_) {
            useCount_ = 1;
            transactionInProgress_ = false;
            if (transactionLocked_) RollbackTransaction();
            CloseTable(false);
        }
    } catch (const EVELDOREngineError&) {
        ReleaseAllLocks();
    }
}

void TDataTable::SetTableName(const std::string& name) {
    tableName_ = EnsureFileExt(TrimName(name), ".DAT");
}

void TDataTable::DecUseCount() {
    if (useCount_ > 0) --useCount_;
}

TDataSession& TDataTable::GetSession() const {
    return directory_->GetSession();
}

void TDataTable::Raise(std::uint16_t code) const {
    RaiseError(code, tableName_);
}

bool TDataTable::HasPasswordAccess() const {
    if (!dataFile_ || !dataFile_->GetEncrypted()) return true;
    return GetSession().CheckForPassword(dataFile_->GetPassword());
}

void TDataTable::RaiseUnlessPasswordKnown() const {
    if (!HasPasswordAccess()) Raise(ec::kPasswordRequired);
}

bool TDataTable::HasPrimaryIndex() const {
    return indexFile_ && indexFile_->GetIsOpen() && !indexFile_->GetNoPrimaryIndex();
}

bool TDataTable::VerifyFieldExpression(const TFieldDefinition& field, const std::string& text) {
    TFieldExpressionVerifier* verifier = GetFieldExpressionVerifier();
    return verifier == nullptr || verifier->VerifyFieldExpression(field, text);
}

bool TDataTable::IsLocaleKnown(std::uint16_t languageId, std::uint16_t sortId) {
    return GetIndexFromLanguageID(languageId) >= 0 && sortId <= kSortGermanPhoneBook;
}

std::string TDataTable::UpperFieldName(const std::string& name) {
    const auto language = static_cast<TLanguageID>(dataFile_ ? dataFile_->GetLanguageID() : 0);
    const TSortID sort = dataFile_ ? dataFile_->GetSortID() : 0;
    return UpperString(language, sort, name);
}

void TDataTable::SetActiveRecordCount(std::int32_t count) {
    if (indexFile_ && indexFile_->GetIsOpen()) indexFile_->SetActualRecordCount(count);
}

bool TDataTable::GetEncrypted() const {
    return dataFile_ && dataFile_->GetEncrypted();
}

const TFieldDefinition* TDataTable::GetKeyField(std::uint16_t number) const {
    return dataFile_ ? dataFile_->GetFieldDefinitionByNumber(number) : nullptr;
}

void TDataTable::EndOperation() {
    if (operationDepth_ > 0) --operationDepth_;
    if (operationDepth_ > 0 || !readLockEndsWithOperation_) return;
    readLockEndsWithOperation_ = false;
    // Runs from a destructor, so it never raises: a byte that would not
    // unlock stays marked held and goes when the table closes.
    if (!readLocked_) return;
    if (!ReleaseReadBytes(readIndexByte_, readBlobByte_)) return;
    readLocked_ = false;
    readIndexByte_ = readBlobByte_ = 0;
}

void TTableOperation::Restart() {
    if (++restarts_ == kMaxOperationRestarts) table_.ReadLockTable();
}

}  // namespace veldor::engine
