/*
 * Reads and writes the fields of a data file's header directly in its byte image. Getters decode
 * the bytes at a named offset and setters encode at the same offset, so the array is the only
 * state and a change shows at once through Bytes(). Nothing here touches the disk or marks the
 * header as changed: a caller that alters a field sets that flag itself, as the end of a sort
 * does.
 */
#include "engine/storage/data_header.h"

#include "engine/storage/little_endian.h"
#include "engine/storage/short_string.h"

namespace veldor::engine {

namespace {

constexpr std::size_t kDescriptionCapacity = 50;
constexpr std::uint16_t kDefaultBlobBlockSize = 512;

}  // namespace

std::int32_t TDataHeader::GetUpdateStamp() const {
    return le::GetI32(bytes_.data(), dho::kUpdateStamp);
}
void TDataHeader::SetUpdateStamp(std::int32_t value) {
    le::PutI32(bytes_.data(), dho::kUpdateStamp, value);
}

// The end of a sort stores 0 here, once no deleted record is left to reuse.
std::int32_t TDataHeader::GetFirstFreeRecord() const {
    return le::GetI32(bytes_.data(), dho::kFirstFreeRecord);
}
void TDataHeader::SetFirstFreeRecord(std::int32_t value) {
    le::PutI32(bytes_.data(), dho::kFirstFreeRecord, value);
}

// One past the highest record number in use: 91 after a sort that wrote 90 records.
std::int32_t TDataHeader::GetNextRecord() const {
    return le::GetI32(bytes_.data(), dho::kNextRecord);
}
void TDataHeader::SetNextRecord(std::int32_t value) {
    le::PutI32(bytes_.data(), dho::kNextRecord, value);
}

std::int32_t TDataHeader::GetLastRecordId() const {
    return le::GetI32(bytes_.data(), dho::kLastRecordId);
}
void TDataHeader::SetLastRecordId(std::int32_t value) {
    le::PutI32(bytes_.data(), dho::kLastRecordId, value);
}

std::uint16_t TDataHeader::GetRecordSize() const {
    return le::GetU16(bytes_.data(), dho::kRecordSize);
}
void TDataHeader::SetRecordSize(std::uint16_t value) {
    le::PutU16(bytes_.data(), dho::kRecordSize, value);
}

std::uint16_t TDataHeader::GetFieldCount() const {
    return le::GetU16(bytes_.data(), dho::kFieldCount);
}
void TDataHeader::SetFieldCount(std::uint16_t value) {
    le::PutU16(bytes_.data(), dho::kFieldCount, value);
}

std::uint16_t TDataHeader::GetBlobFieldCount() const {
    return le::GetU16(bytes_.data(), dho::kBlobFieldCount);
}
void TDataHeader::SetBlobFieldCount(std::uint16_t value) {
    le::PutU16(bytes_.data(), dho::kBlobFieldCount, value);
}

// Signed in the header, while the sort casts it to an unsigned 16-bit id before it picks a
// collation.
std::int16_t TDataHeader::GetLanguageId() const {
    return le::GetI16(bytes_.data(), dho::kLanguageId);
}
void TDataHeader::SetLanguageId(std::int16_t value) {
    le::PutI16(bytes_.data(), dho::kLanguageId, value);
}

std::uint16_t TDataHeader::GetSortId() const {
    return le::GetU16(bytes_.data(), dho::kSortId);
}
void TDataHeader::SetSortId(std::uint16_t value) {
    le::PutU16(bytes_.data(), dho::kSortId, value);
}

std::uint16_t TDataHeader::GetUserMajorVersion() const {
    return le::GetU16(bytes_.data(), dho::kUserMajorVersion);
}
void TDataHeader::SetUserMajorVersion(std::uint16_t value) {
    le::PutU16(bytes_.data(), dho::kUserMajorVersion, value);
}

std::uint16_t TDataHeader::GetUserMinorVersion() const {
    return le::GetU16(bytes_.data(), dho::kUserMinorVersion);
}
void TDataHeader::SetUserMinorVersion(std::uint16_t value) {
    le::PutU16(bytes_.data(), dho::kUserMinorVersion, value);
}

std::int32_t TDataHeader::GetLastBlobSignature() const {
    return le::GetI32(bytes_.data(), dho::kLastBlobSignature);
}
void TDataHeader::SetLastBlobSignature(std::int32_t value) {
    le::PutI32(bytes_.data(), dho::kLastBlobSignature, value);
}

std::int64_t TDataHeader::GetEngineBuild() const {
    return le::GetI64(bytes_.data(), dho::kEngineBuild);
}
void TDataHeader::SetEngineBuild(std::int64_t value) {
    le::PutI64(bytes_.data(), dho::kEngineBuild, value);
}

std::uint16_t TDataHeader::GetBlobBlockSize() const {
    // Reads the first two of the four bytes that the setter writes. A stored 1024 comes back as
    // 1024, but 65536 has a low half of 0 and comes back as 512.
    const std::uint16_t size = le::GetU16(bytes_.data(), dho::kBlobBlockSize);
    return size == 0 ? kDefaultBlobBlockSize : size;
}
void TDataHeader::SetBlobBlockSize(std::uint32_t size) {
    le::PutU32(bytes_.data(), dho::kBlobBlockSize, size);
}

double TDataHeader::GetLastUpdated() const {
    // Undoes the shift made by the setter: 45000.5 is stored as -648593.5 and read back as
    // 45000.5. A cleared header therefore reads as 693594, not 0.
    return le::GetF64(bytes_.data(), dho::kLastUpdated) + kLastUpdatedBias;
}
void TDataHeader::SetLastUpdated(double dateTime) {
    le::PutF64(bytes_.data(), dho::kLastUpdated, dateTime - kLastUpdatedBias);
}

// The encrypted flag is not consulted for either text field, so callers scramble before setting
// and unscramble after getting.
std::string TDataHeader::GetRawDescription() const {
    return GetShortString(bytes_.data(), dho::kDescription, kDescriptionCapacity);
}
void TDataHeader::SetRawDescription(const std::string& text) {
    PutShortString(bytes_.data(), dho::kDescription, kDescriptionCapacity, text);
}
// Getter and setter share one capacity, which keeps the password clear of the language id stored
// behind it.
std::string TDataHeader::GetRawPassword() const {
    return GetShortString(bytes_.data(), dho::kPassword, kMaxTablePasswordLength);
}
void TDataHeader::SetRawPassword(const std::string& text) {
    PutShortString(bytes_.data(), dho::kPassword, kMaxTablePasswordLength, text);
}

}  // namespace veldor::engine
