// TDataCursor: physical positioning, the current record and bookmarks.
// Under physical navigation the visible records are the set bits of the
// navigation bitmap and the position is a physical record number.
#include "engine/cursor/data_cursor.h"

#include "engine/cursor/cursor_read_unlock.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/field_types.h"
#include "engine/storage/little_endian.h"

#include <cstring>

namespace veldor::engine {

namespace {

constexpr int kForward = 1;
constexpr int kBackward = 2;
// Width of the 32-bit record number that GetBookmark stores.
constexpr std::uint16_t kPhysicalBookmarkSize = 4;

}  // namespace

// True without an active index, and also for index 0 when the table has no primary index. The
// moves, bookmarks and record numbers branch on this, so their meaning changes with the index.
bool TDataCursor::IsPhysicalNavigation() const {
    return indexPos_ == kNoIndex || (indexPos_ == 0 && !table_->HasPrimaryIndex());
}

// A filtered set has its own count. Otherwise the bounds give it: 3 to 7 is 5 records, and a bound
// of 0 means there are none.
std::int32_t TDataCursor::GetRecordCount() const {
    if (bitmapNavigation_) return filteredCount_;
    return rangeStart_ > 0 && rangeEnd_ > 0 ? rangeEnd_ - rangeStart_ + 1 : 0;
}

void TDataCursor::ResetIndexPosition() {
    if (page_) page_->Initialize();
    logicalPosition_ = 0;
    // Both flags set together is the mark of an empty position. Callers test for the pair before
    // reading either flag alone as "before the first" or "after the last".
    atBeginning_ = atEnd_ = true;
    physicalRecord_ = 0;
}

void TDataCursor::FirstPhysical() {
    if (GetRecordCount() == 0) return ResetIndexPosition();
    atBeginning_ = atEnd_ = false;
    // Starts at 0, one before the first record number, so that one step forward lands on the first
    // set bit and raises the logical position to 1.
    physicalRecord_ = 0;
    logicalPosition_ = 0;
    navigation_->GetNextBitsSet(physicalRecord_, 1, logicalPosition_);
}

void TDataCursor::LastPhysical() {
    if (GetRecordCount() == 0) return ResetIndexPosition();
    atBeginning_ = atEnd_ = false;
    // The mirror of FirstPhysical: both positions start one past the end. With 5 visible records
    // the logical position goes from 6 to 5 as the step back finds the last bit.
    logicalPosition_ = GetRecordCount() + 1;
    physicalRecord_ = table_->DataFile().GetPhysicalRecordsUsed() + 1;
    navigation_->GetPreviousBitsSet(physicalRecord_, 1, logicalPosition_);
}

void TDataCursor::SkipPhysical(std::int32_t count) {
    if (GetRecordCount() == 0) return ResetIndexPosition();
    if (count > 0) {
        // Moving forward leaves the beginning even when the step then runs off the end; the
        // backward branch does the same with the flags exchanged. A count of 0 changes nothing.
        atBeginning_ = false;
        if (!navigation_->GetNextBitsSet(physicalRecord_, count, logicalPosition_)) atEnd_ = true;
    } else if (count < 0) {
        atEnd_ = false;
        if (!navigation_->GetPreviousBitsSet(physicalRecord_, -count, logicalPosition_))
            atBeginning_ = true;
    }
}

void TDataCursor::GotoLogicalRecordNumber(std::int32_t number) {
    if (!IsPhysicalNavigation()) {
        GotoLogicalByIndex(number);
        return RefreshCurrentRecord(kForward);
    }
    if (GetRecordCount() == 0) return ResetIndexPosition();
    atBeginning_ = atEnd_ = false;
    // Counting from 0, the n-th set bit is the record with logical number n. Fewer set bits than
    // that puts the cursor at the end.
    physicalRecord_ = 0;
    logicalPosition_ = 0;
    if (!navigation_->GetNextBitsSet(physicalRecord_, number, logicalPosition_)) atEnd_ = true;
    RefreshCurrentRecord(kForward);
}

void TDataCursor::GotoPhysicalRecordNumber(std::int32_t number) {
    atBeginning_ = atEnd_ = false;
    if (GetRecordCount() == 0 || number == 0) return ResetIndexPosition();
    // Starting one before the number makes the record itself the first candidate. For number 5
    // with bits 3 and 8 set, the search gives 8.
    std::int32_t position = number - 1;
    std::int32_t counter = 0;
    if (!navigation_->GetNextBitsSet(position, 1, counter)) {
        // Nothing visible at or after the number, so the search turns back: for number 5 with just
        // bit 3 set it gives 3. The position is set again because the failed search was given it
        // to change.
        position = number + 1;
        if (!navigation_->GetPreviousBitsSet(position, 1, counter)) return ResetIndexPosition();
    }
    physicalRecord_ = position;
    // The logical number is the count of set bits below the record plus 1, so record 8 after a
    // single set bit 3 is number 2.
    logicalPosition_ = navigation_->GetPreviousTotalBitsSet(position) + 1;
}

// Under index navigation the record of the current leaf entry, checked
// when the cursor landed on it.
std::int32_t TDataCursor::GetPhysicalRecordNumber() const {
    return GetRecordCount() == 0 ? 0 : physicalRecord_;
}

// A scan from either end reads the headers at its first step.
void TDataCursor::SetToBegin() {
    stepsBeforeHeaderRead_ = 0;
    GotoFirstIndexPosition();
    SkipIndexKeys(-1);
    RefreshCurrentRecord(kForward);
}

void TDataCursor::SetToEnd() {
    stepsBeforeHeaderRead_ = 0;
    GotoLastIndexPosition();
    SkipIndexKeys(1);
    RefreshCurrentRecord(kBackward);
}

std::uint16_t TDataCursor::GetNextRecord(std::uint8_t* record) {
    CheckForWindowChanges();
    TCursorReadUnlock unlock(*this);
    // From before the first record the next one is the first, so it is a positioning and not a
    // step. On an empty set the positioning sets both flags, and the test below then reports the
    // end.
    atBeginning_ ? GotoFirstIndexPosition() : SkipIndexKeys(1);
    if (atEnd_) {
        if (record != nullptr) ClearRecord(record);
        return ec::kEof;
    }
    // The stepping flag is passed on as the read-ahead request, which the single refreshes
    // elsewhere leave off.
    RefreshCurrentRecord(kForward, true);
    if (record != nullptr) std::memcpy(record, currentRecord_.data(), recordSize_);
    return 0;
}

std::uint16_t TDataCursor::GetPriorRecord(std::uint8_t* record) {
    CheckForWindowChanges();
    TCursorReadUnlock unlock(*this);
    // After the last record the prior one is the last itself; an empty set sets both flags and
    // reports the beginning.
    atEnd_ ? GotoLastIndexPosition() : SkipIndexKeys(-1);
    if (atBeginning_) {
        if (record != nullptr) ClearRecord(record);
        return ec::kBof;
    }
    RefreshCurrentRecord(kBackward, true);
    if (record != nullptr) std::memcpy(record, currentRecord_.data(), recordSize_);
    return 0;
}

// One record through the table's cache, inside one table operation so
// that a read lock taken on a cache miss ends with it; false when the fetch
// found the table changed (the cursor has re-positioned itself meanwhile).
bool TDataCursor::FetchRecord(std::int32_t number, int direction, bool readAhead,
                              std::vector<std::uint8_t>& out) {
    TDataFile& file = table_->DataFile();
    TTableOperation operation(*table_);
    TRecord* record = nullptr;
    if (!file.GetRecord(this, number, readAhead, true, direction, record)) return false;
    // The cursor's record and the stored one can differ in size, so the smaller size is copied and
    // the rest stays zero. The copy is made before the record goes back to the cache.
    out.assign(recordSize_, 0);
    std::memcpy(out.data(), record->GetRecordBufferPtr(),
                std::min<std::size_t>(recordSize_, file.GetRecordSize()));
    file.PutRecord(record);
    return true;
}

void TDataCursor::RefreshCurrentRecord(int direction, bool stepping) {
    // A fetch that found the table changed starts again at the position the
    // cursor moved to; after a few restarts the read lock keeps writers out.
    TTableOperation operation(*table_);
    std::int32_t number = GetPhysicalRecordNumber();
    while (number > 0 && !atBeginning_ && !atEnd_ &&
           !FetchRecord(number, direction, stepping, currentRecord_)) {
        operation.Restart();
        if (operation.GetRestarts() > kMaxOperationRestarts) Raise(ec::kRecordChanged);
        number = GetPhysicalRecordNumber();
    }
    // Off either end the buffer is blanked, so the last record read does not linger in it. The
    // expression fields are then computed over the blank record too.
    if (number <= 0 || atBeginning_ || atEnd_) currentRecord_.assign(recordSize_, 0);
    hasCurrentRecord_ = number > 0;
    CalculateExpressionFields(currentRecord_.data());
}

std::uint16_t TDataCursor::GetCurrentRecord(std::uint8_t* record, bool lock) {
    CheckForChangeDetection();
    TCursorReadUnlock unlock(*this);
    if (lock) {
        // The lock is taken before the read, so the comparison is made against data that another
        // writer can no longer change.
        const std::int32_t number = GetPhysicalRecordNumber();
        UserWriteLockRecord(number);
        RefreshCurrentRecord(kForward);
        // On entry `record` holds the caller's earlier copy. If the stored record differs from it,
        // the lock is given back before raising, so a failed call does not keep it. Exclusive use
        // has no other writers and skips the test.
        if (!exclusive_ && std::memcmp(record, currentRecord_.data(), recordSize_) != 0) {
            UserWriteUnlockRecord(number);
            Raise(ec::kRecordChanged);
        }
    }
    std::uint16_t code = 0;
    // The pair is tested first, since an empty set would otherwise be reported as the beginning.
    if (atBeginning_ && atEnd_) code = ec::kNoCurrentRecord;
    else if (atBeginning_) code = ec::kBof;
    else if (atEnd_) code = ec::kEof;
    if (code != 0) {
        ClearRecord(record);
        return code;
    }
    RefreshCurrentRecord(kForward);
    std::memcpy(record, currentRecord_.data(), recordSize_);
    return 0;
}

std::uint16_t TDataCursor::CloneCurrentRecord(std::uint8_t* record) {
    CheckForChangeDetection();
    TCursorReadUnlock unlock(*this);
    ClearRecord(record);
    if (atBeginning_ || atEnd_ || GetPhysicalRecordNumber() == 0) return ec::kNoCurrentRecord;
    RefreshCurrentRecord(kForward);
    std::array<std::uint8_t, kFieldValueBufferSize> value{};
    for (std::uint16_t position = 1; position <= fieldCount_; ++position) {
        const TFieldDefinition& field = GetFieldDefinition(position);
        bool blank = true;
        GetField(position, currentRecord_.data(), blank, value.data());
        // Blank fields are skipped because `record` was cleared above. Auto-increment fields are
        // also left blank, and BLOBs go through CopyBlobInto instead of the value buffer.
        if (blank) continue;
        if (field.GetType() == fldBlob) CopyBlobInto(position, record);
        else if (!field.IsAutoIncrement()) PutField(position, record, false, value.data());
    }
    if (suppressAutoIncValues_) PutRecordID(GetRecordID(currentRecord_.data()), record);
    return 0;
}

// The size follows the active index, so a bookmark fits only the navigation it was taken under.
std::uint16_t TDataCursor::GetBookmarkSize() const {
    return IsPhysicalNavigation() ? kPhysicalBookmarkSize : keySize_;
}

std::vector<std::uint8_t> TDataCursor::GetBookmark() const {
    std::vector<std::uint8_t> bookmark(GetBookmarkSize(), 0);
    if (IsPhysicalNavigation()) le::PutI32(bookmark.data(), 0, physicalRecord_);
    else if (!(atBeginning_ && atEnd_)) std::memcpy(bookmark.data(), CurrentIndexKey().data(), keySize_);
    return bookmark;
}

bool TDataCursor::SetToBookmark(const std::uint8_t* bookmark, bool nearest, bool skipCheck) {
    if (!skipCheck) CheckForChangeDetection();
    TCursorReadUnlock unlock(*this);
    if (IsPhysicalNavigation()) GotoPhysicalRecordNumber(le::GetI32(bookmark, 0));
    else GotoIndexBookmark(bookmark);
    RefreshCurrentRecord(kForward);
    // With `nearest` any landing place will do. Otherwise the bookmark is taken again at the new
    // position and must match byte for byte, as both moves may settle on a neighbour.
    if (nearest) return true;
    const std::vector<std::uint8_t> now = GetBookmark();
    return std::memcmp(now.data(), bookmark, now.size()) == 0 && !atBeginning_ && !atEnd_;
}

int TDataCursor::CompareBookmarks(const std::uint8_t* a, const std::uint8_t* b) const {
    if (!IsPhysicalNavigation()) return CompareKeys(a, b, keySize_);
    // Compared as numbers, since the stored little-endian bytes do not sort in numeric order: 256
    // begins with 0 and 1 begins with 1, which would put 256 first.
    const std::int32_t left = le::GetI32(a, 0);
    const std::int32_t right = le::GetI32(b, 0);
    return left < right ? -1 : (left > right ? 1 : 0);
}

std::uint16_t TDataCursor::SetToRecordBuffer(TDataCursor& other) {
    const std::int32_t number = other.GetPhysicalRecordNumber();
    if (!IsPhysicalNavigation()) {
        if (number <= 0 || other.GetAtBeginning() || other.GetAtEnd()) return ec::kRecordNotFound;
        std::vector<std::uint8_t> key(kKeyBufferSize, 0);
        // The key is built from the other cursor's record in this cursor's own index, so the two
        // may be ordered differently.
        GetKeyValues(other.GetCurrentRecordBuffer(), key.data());
        const bool found = FindExactIndexKey(key.data(), keySize_);
        RefreshCurrentRecord(kForward);
        return found ? 0 : ec::kRecordNotFound;
    }
    GotoPhysicalRecordNumber(number);
    RefreshCurrentRecord(kForward);
    // GotoPhysicalRecordNumber settles on a neighbour when the record is hidden here, so success
    // needs the very same number.
    return number > 0 && physicalRecord_ == number ? 0 : ec::kRecordNotFound;
}

std::unique_ptr<TDataCursor> TDataCursor::CloneCursor() {
    TDataSession& session = directory_->GetSession();
    const std::string password =
        table_->DataFile().GetEncrypted() ? table_->DataFile().GetPassword() : std::string();
    // The password is added when the session lacks it, so that opening the clone can succeed, and
    // is removed again on both ways out. One the session already had is left alone.
    const bool added = !password.empty() && !session.CheckForPassword(password);
    if (added) session.AddPassword(password);
    try {
        auto clone = std::make_unique<TDataCursor>(directory_);
        clone->tableName_ = tableName_;
        clone->exclusive_ = clone->overrideExclusive_ = exclusive_;
        clone->readOnly_ = readOnly_;
        clone->inMemory_ = inMemory_;
        clone->isSourceTable_ = isSourceTable_;
        clone->OpenCursor();
        clone->SetFieldMapping(fieldCount_, fields_.data());
        clone->SetIndexPos(indexPos_);
        // The range follows the index because its bounds are keys of that index. Positioning comes
        // last, as changing either one would move the clone again.
        if (rangeActive_)
            clone->SetRange(true, rangeLowKey_.data(), 0, rangeHighKey_.data(), 0);
        // When the record cannot be found in the clone, it starts before the first record instead
        // of failing.
        if (clone->SetToRecordBuffer(*this) != 0) clone->SetToBegin();
        if (added) session.DeletePassword(password);
        return clone;
    } catch (...) {
        if (added) session.DeletePassword(password);
        throw;
    }
}

}  // namespace veldor::engine
