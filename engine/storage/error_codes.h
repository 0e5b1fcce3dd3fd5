// Engine error codes and their message texts. The texts are the engine's
// own; "%s" places are filled from the error context in the listed order.
#pragma once

#include <cstdint>
#include <span>

namespace veldor::engine {

// The context names a message can draw on.
enum class ErrorName : std::uint8_t { Table, Field, Index, Message };

// One row of the message table. It holds the text by bare pointer and does not own it, so the
// characters must outlive the row, as string literals do.
struct ErrorMessage {
    std::uint16_t code;
    const char* text;
    // Counts the entries of names that are in use, at most 3. ErrorName::Table has the value 0, so
    // an initializer that lists fewer names leaves the rest reading as Table; only this count
    // tells an unused place from a real one.
    std::uint8_t nameCount;
    ErrorName names[3];
};

// Codes the lower layers and cursors use by name.
namespace ec {
// TFileHandler::CheckResult takes a negative result as a negated code and anything from 0 up as
// success, so 0 cannot signal a failure there. The constants below are in ascending order, like
// the table.
constexpr std::uint16_t kSuccess = 0;
constexpr std::uint16_t kBof = 8705;
constexpr std::uint16_t kEof = 8706;
constexpr std::uint16_t kRecordChanged = 8708;
constexpr std::uint16_t kNoCurrentRecord = 8709;
constexpr std::uint16_t kRecordNotFound = 8710;
constexpr std::uint16_t kEndOfBlob = 8711;
constexpr std::uint16_t kHeaderCorrupt = 8961;
constexpr std::uint16_t kRecordBuffersCorrupt = 8962;
constexpr std::uint16_t kBlobBuffersCorrupt = 8963;
constexpr std::uint16_t kIndexBuffersCorrupt = 8965;
// TFileHandler raises this for a failed read and for a short one the caller did not allow. ReadAt
// raises the caller's own code instead when the offset cannot be reached.
constexpr std::uint16_t kReadError = 9217;
// Covers a failed flush as well as a write that takes fewer bytes than asked.
constexpr std::uint16_t kWriteError = 9218;
constexpr std::uint16_t kCannotDelete = 9220;
constexpr std::uint16_t kHeaderAccess = 9221;
constexpr std::uint16_t kMaxRecordSize = 9477;
constexpr std::uint16_t kTableFull = 9479;
constexpr std::uint16_t kTooManyFilters = 9482;
constexpr std::uint16_t kIndexLimits = 9487;
constexpr std::uint16_t kFieldLimits = 9492;
constexpr std::uint16_t kTooManyBlobs = 9494;
constexpr std::uint16_t kBlobBlockSize = 9498;
constexpr std::uint16_t kDuplicateKey = 9729;
constexpr std::uint16_t kBelowMinimum = 9730;
constexpr std::uint16_t kAboveMaximum = 9731;
constexpr std::uint16_t kValueRequired = 9732;
constexpr std::uint16_t kInvalidField = 9985;
constexpr std::uint16_t kPrimaryExists = 9993;
constexpr std::uint16_t kInvalidBlobOffset = 9998;
constexpr std::uint16_t kInvalidFieldDefinition = 10000;
constexpr std::uint16_t kInvalidValidity = 10006;
constexpr std::uint16_t kIndexNameMissing = 10010;
constexpr std::uint16_t kInvalidPassword = 10015;
constexpr std::uint16_t kInvalidIndexName = 10022;
constexpr std::uint16_t kInvalidIndexField = 10023;
constexpr std::uint16_t kInvalidKeySize = 10026;
constexpr std::uint16_t kIndexExists = 10027;
constexpr std::uint16_t kInvalidBlobLength = 10029;
constexpr std::uint16_t kInvalidBlobHandle = 10030;
constexpr std::uint16_t kTableInUse = 10031;
constexpr std::uint16_t kInvalidFieldName = 10038;
constexpr std::uint16_t kInvalidFilterHandle = 10050;
constexpr std::uint16_t kFilterError = 10051;
constexpr std::uint16_t kPrimaryCannotBeRemoved = 10055;
constexpr std::uint16_t kTableLocked = 10241;
constexpr std::uint16_t kCannotUnlock = 10242;
constexpr std::uint16_t kLockFailure = 10249;
constexpr std::uint16_t kMustBeExclusive = 10253;
constexpr std::uint16_t kRecordInUse = 10258;
constexpr std::uint16_t kPasswordRequired = 10498;
constexpr std::uint16_t kInvalidBlobField = 10753;
constexpr std::uint16_t kNotInitialized = 10758;
// TFileHandler::OpenFile raises this before it asks the pool to open anything, when the pool does
// not find the file.
constexpr std::uint16_t kInvalidPath = 11010;
constexpr std::uint16_t kTooManyFiles = 11012;
constexpr std::uint16_t kAccessDenied = 11013;
// Raised by TFileHandler::OpenedFile when a read, write or flush is tried with no file held. Seek
// and the lock calls report that case through their return value instead.
constexpr std::uint16_t kInvalidFileHandle = 11014;
constexpr std::uint16_t kOutOfMemory = 11016;
constexpr std::uint16_t kInvalidMemoryLength = 11017;
constexpr std::uint16_t kDeviceAccessDenied = 11023;
constexpr std::uint16_t kTableMoved = 11025;
constexpr std::uint16_t kUnknownOsError = 11047;
constexpr std::uint16_t kSqlError = 11949;
constexpr std::uint16_t kWrongVersion = 12035;
constexpr std::uint16_t kInvalidIndexFieldType = 12292;
constexpr std::uint16_t kTableExists = 13060;
constexpr std::uint16_t kLanguageMissing = 15878;
}  // namespace ec

// The whole table, in code order.
std::span<const ErrorMessage> ErrorMessages();

// The entry for `code`, or the "unknown error" entry for a code not listed.
const ErrorMessage& FindErrorMessage(std::uint16_t code);

}  // namespace veldor::engine
