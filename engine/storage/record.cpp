/*
 * Keeps one record as a plain, unscrambled byte image and converts it on the way from and to disk
 * bytes. Reading copies, then unscrambles; writing copies, then scrambles the copy. Changes to the
 * image set modified_, while Initialize, Read and Write clear it. The stack at the end hands out
 * used records again, resetting them at that moment and not when they come back.
 */
#include "engine/storage/record.h"

#include "engine/storage/data_file.h"
#include "engine/storage/little_endian.h"
#include "engine/storage/scramble.h"

#include <algorithm>
#include <cstring>

namespace veldor::engine {

namespace {

constexpr std::size_t kRecordGranularity = 510;
constexpr std::size_t kSortKeyGranularity = 127;

// Rounds up to a multiple: with a granularity of 510, 511 becomes 1020 and 510 stays 510.
std::size_t RoundUp(std::size_t size, std::size_t granularity) {
    return (size + granularity - 1) / granularity * granularity;
}

}  // namespace

TRecord::TRecord(TDataFile* owner) : owner_(owner) {
    SetRecordSize(owner->GetRecordSize());
}

// Growing in whole steps lets small increases in record size reuse the buffer. Existing bytes are
// kept and the new ones are zero.
void TRecord::GrowBuffer(std::uint16_t size) {
    buffer_.resize(RoundUp(size, kRecordGranularity), 0);
}

void TRecord::SetSortKeySize(std::uint32_t size) {
    if (sortKey_.size() < size) sortKey_.resize(RoundUp(size, kSortKeyGranularity), 0);
}

void TRecord::Initialize(bool newId) {
    SetRecordSize(owner_->GetRecordSize());
    std::fill_n(buffer_.begin(), recordSize_, 0);
    // The ID and number are stored after the fill, which would otherwise wipe them out.
    if (newId) le::PutI32(buffer_.data(), rco::kRecordId, owner_->GetNextFreeRecordID());
    le::PutI32(buffer_.data(), rco::kNumberOrLink, recordNumber_);
    modified_ = false;
}

void TRecord::Read(const std::uint8_t* bytes) {
    Read(bytes, owner_->GetRecordSize(), owner_->GetEncrypted());
}

void TRecord::Read(const std::uint8_t* bytes, std::uint16_t size, bool encrypted) {
    SetRecordSize(size);
    std::memcpy(buffer_.data(), bytes, recordSize_);
    // Unscrambling must come before the deleted test below, because the flag is itself one of the
    // scrambled bytes.
    if (encrypted) DecryptBuffer(buffer_.data(), recordSize_, GetScrambleSettings().data);
    // An active record's number is its position, whatever the bytes say.
    if (!GetIsDeleted()) le::PutI32(buffer_.data(), rco::kNumberOrLink, recordNumber_);
    modified_ = false;
}

void TRecord::Write(std::uint8_t* bytes) {
    std::memcpy(bytes, buffer_.data(), recordSize_);
    // Only the output copy is scrambled, so the cached image stays readable.
    if (owner_->GetEncrypted()) EncryptBuffer(bytes, recordSize_, GetScrambleSettings().data);
    modified_ = false;
}

void TRecord::SetIsDeleted(bool deleted) {
    buffer_[rco::kDeleted] = deleted ? 1 : 0;
    modified_ = true;
}

// Bytes 1-4 are a chain link only in a deleted record; an active one keeps its own number there,
// so 0 is returned instead.
std::int32_t TRecord::GetNextFreeRecord() const {
    return GetIsDeleted() ? le::GetI32(buffer_.data(), rco::kNumberOrLink) : 0;
}

void TRecord::SetNextFreeRecord(std::int32_t record) {
    le::PutI32(buffer_.data(), rco::kNumberOrLink, record);
    modified_ = true;
}

void TRecord::SetRecordID(std::int32_t id) {
    le::PutI32(buffer_.data(), rco::kRecordId, id);
    modified_ = true;
}

// Takes over the number as well as the bytes, but not the use count, list links or sort key.
void TRecord::Copy(const TRecord& other) {
    SetRecordSize(other.recordSize_);
    std::memcpy(buffer_.data(), other.buffer_.data(), other.recordSize_);
    recordNumber_ = other.recordNumber_;
    modified_ = true;
}

bool TRecord::IsEqualTo(const TRecord& other) const {
    return recordSize_ == other.recordSize_ &&
           std::memcmp(buffer_.data(), other.buffer_.data(), recordSize_) == 0;
}

// Skips the 9 header bytes, so deleted flag, number and ID do not count: a 100-byte record
// compares 91 bytes. `buffer` must hold a whole record image.
bool TRecord::IsEqualToRecordBuffer(const std::uint8_t* buffer) const {
    return std::memcmp(buffer_.data() + rco::kFirstField, buffer + rco::kFirstField,
                       recordSize_ - rco::kFirstField) == 0;
}

void TRecord::CopyRecordBuffer(const std::uint8_t* buffer) {
    std::memcpy(buffer_.data() + rco::kFirstField, buffer + rco::kFirstField,
                recordSize_ - rco::kFirstField);
    modified_ = true;
}

TRecordStack::TRecordStack(TDataFile* owner) : owner_(owner) {
    spares_.reserve(kInitialCapacity);
}

std::unique_ptr<TRecord> TRecordStack::GetNewRecordInstance() {
    if (spares_.empty()) return std::make_unique<TRecord>(owner_);
    std::unique_ptr<TRecord> record = std::move(spares_.back());
    spares_.pop_back();
    // Resizes the spare to the file's current record size and zeroes old data. Its former record
    // number survives this, so the caller has to set the new one.
    record->Initialize(false);
    record->ClearUseCount();
    return record;
}

void TRecordStack::ReturnRecordInstance(std::unique_ptr<TRecord>& record) {
    if (record == nullptr) return;
    record->previous = record->next = nullptr;
    spares_.push_back(std::move(record));
}

}  // namespace veldor::engine
