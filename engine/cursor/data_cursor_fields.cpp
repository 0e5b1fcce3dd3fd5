// TDataCursor: the logical field table and field access in record buffers.
#include "engine/cursor/cursor_field.h"
#include "engine/cursor/data_cursor.h"

#include "engine/storage/engine_error.h"
#include "engine/storage/field_types.h"
#include "engine/storage/little_endian.h"
#include "engine/text/collation.h"

#include <algorithm>
#include <cstring>

namespace veldor::engine {

namespace {

// The part of a BLOB slot that callers exchange as the value. It follows the flag byte; the
// signature from byte 5 on is neither read nor written through it.
constexpr std::size_t kBlobReferenceSize = 4;

// "data/orders.dat" gives "orders" and "a.b.dat" gives "a.b". Without a slash, npos + 1 wraps to 0
// and the whole name is taken.
std::string RootName(const std::string& tableName) {
    std::string root = tableName.substr(tableName.find_last_of('/') + 1);
    const std::size_t dot = root.find_last_of('.');
    return dot == std::string::npos ? root : root.substr(0, dot);
}

// The size test must come first: std::equal is given no end for b and would read past a shorter
// one.
bool CaseInsensitiveEqual(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

}  // namespace

// Counts the fields in the data file. fieldCount_ is the logical count and can differ once
// SetFieldMapping has run.
std::uint16_t TDataCursor::GetPhysicalFieldCount() const {
    return table_->DataFile().GetFieldCount();
}

std::uint16_t TDataCursor::GetPhysicalRecordSize() const {
    return table_->DataFile().GetRecordSize();
}

std::uint16_t TDataCursor::GetBlobFieldCount() const {
    return table_->DataFile().GetBlobFieldCount();
}

const TFieldDefinition& TDataCursor::GetPhysicalFieldDefinitionByPos(std::uint16_t position) const {
    if (position < 1 || position > GetPhysicalFieldCount()) Raise(ec::kInvalidField);
    return table_->DataFile().GetFieldDefinitionByPos(position);
}

// The flags let InitRecord and CheckRecordValidity return at once when no field needs them.
// SetFieldMapping does not recompute them, so they go on describing the physical fields, which are
// the ones those two methods walk.
void TDataCursor::ComputeSummaryFlags() {
    hasAutoIncField_ = hasValidityChecks_ = hasDefaults_ = false;
    for (const TFieldDefinition& field : fields_) {
        hasAutoIncField_ = hasAutoIncField_ || field.IsAutoIncrement();
        hasValidityChecks_ = hasValidityChecks_ || field.GetRequired() ||
                             !field.GetMinimum().empty() || !field.GetMaximum().empty();
        hasDefaults_ = hasDefaults_ || !field.GetDefault().empty();
    }
}

// Makes the logical fields a copy of the physical ones and recordSize_ the physical size.
// SetFieldMapping appends its extra fields at the current recordSize_, so this is the state it
// builds on.
void TDataCursor::ResetFieldMapping() {
    fields_.clear();
    recordSize_ = GetPhysicalRecordSize();
    fieldCount_ = GetPhysicalFieldCount();
    hasCalculatedFields_ = false;
    const std::string root = RootName(tableName_);
    for (std::uint16_t position = 1; position <= fieldCount_; ++position) {
        fields_.push_back(table_->DataFile().GetFieldDefinitionByPos(position));
        SetQualifiedName(fields_.back(), root + "." + fields_.back().GetName());
    }
    ComputeSummaryFlags();
    // Clearing before the resize drops the trees of the old layout; a resize alone would keep them
    // at their positions.
    calculatedTrees_.clear();
    calculatedTrees_.resize(fieldCount_);
    currentRecord_.resize(recordSize_, 0);
}

// The logical record size is counted in 32 bits: a mapping that would pass
// the 16-bit record size is refused instead of wrapping.
void TDataCursor::GrowRecordSize(std::uint32_t& size, const TFieldDefinition& field) const {
    // The extra byte is the blank flag ahead of the value. With a record of 40 bytes, a 4-byte
    // field takes offsets 40 to 44 and the next one starts at 45.
    size += static_cast<std::uint32_t>(field.GetStorageSize()) + 1;
    if (size > kMaxRecordSize) Raise(ec::kMaxRecordSize);
}

// Everything is built in locals and stored at the end, so a refused field leaves the cursor's
// present mapping as it was.
void TDataCursor::SetFieldMapping(std::uint16_t count, const TFieldDefinition* fields) {
    if (count > kMaxFieldCount) Raise(ec::kInvalidField);
    std::vector<TFieldDefinition> mapped;
    std::uint32_t size = recordSize_;
    bool calculated = false;
    const std::string root = RootName(tableName_);
    for (std::uint16_t i = 1; i <= count; ++i) {
        TFieldDefinition field = fields[i - 1];
        // Fields that are not stored, or lie past the physical count, get a place behind the
        // present record. The others keep the offset they came with and must fit the physical
        // record, except auto-increment fields, which skip that test.
        if (field.GetNotStored() || i > GetPhysicalFieldCount()) {
            calculated = calculated || field.GetNotStored();
            field.SetOffset(static_cast<std::uint16_t>(size));
            GrowRecordSize(size, field);
        } else if (field.GetOffset() + field.SlotSize() > GetPhysicalRecordSize() &&
                   !field.IsAutoIncrement()) {
            Raise(ec::kInvalidField, field.GetName());
        }
        SetQualifiedName(field, root + "." + field.GetName());
        mapped.push_back(field);
    }
    // From here on the new mapping takes effect; the checks that can refuse it are behind.
    fields_ = std::move(mapped);
    fieldCount_ = count;
    recordSize_ = size;
    hasCalculatedFields_ = calculated;
    calculatedTrees_.clear();
    calculatedTrees_.resize(fieldCount_);
    currentRecord_.resize(recordSize_, 0);
}

const TFieldDefinition& TDataCursor::GetFieldDefinitionByPos(std::uint16_t position) const {
    if (position < 1 || position > fieldCount_) Raise(ec::kInvalidField, std::to_string(position));
    return fields_[position - 1];
}

// The number belongs to the definition and need not equal its position, hence the search. An
// unknown number raises an error.
const TFieldDefinition& TDataCursor::GetFieldDefinitionByNumber(std::uint16_t number) const {
    for (const TFieldDefinition& field : fields_)
        if (field.GetNumber() == number) return field;
    Raise(ec::kInvalidField, std::to_string(number));
}

// Letter case is ignored and the first match wins if two fields share a name.
const TFieldDefinition& TDataCursor::GetFieldDefinitionByName(const std::string& name) const {
    for (const TFieldDefinition& field : fields_)
        if (CaseInsensitiveEqual(field.GetName(), name)) return field;
    Raise(ec::kInvalidField, name);
}

// While restructuring, callers' numbers are the fields' own numbers; otherwise they are positions
// from 1.
const TFieldDefinition& TDataCursor::GetFieldDefinition(std::uint16_t number) const {
    return restructuring_ ? GetFieldDefinitionByNumber(number) : GetFieldDefinitionByPos(number);
}

void TDataCursor::UpdateFieldDefinitionByPos(std::uint16_t position, const TFieldDefinition& field) {
    // Called for its range check alone; the result is not needed. The replacement does not move
    // other fields or change the record size.
    GetFieldDefinitionByPos(position);
    fields_[position - 1] = field;
}

// The physical path goes to the data file's definitions, past both the mapping and the
// restructuring switch.
const TFieldDefinition& TDataCursor::LookupField(std::uint16_t number, bool physical) const {
    return physical ? GetPhysicalFieldDefinitionByPos(number) : GetFieldDefinition(number);
}

void TDataCursor::GetField(std::uint16_t number, const std::uint8_t* record, bool& blank,
                           void* value) const {
    InternalGetField(LookupField(number, false), record, blank, value);
}

void TDataCursor::PutField(std::uint16_t number, std::uint8_t* record, bool evaluating,
                           const void* value) {
    InternalPutField(LookupField(number, false), record, evaluating, value);
}

void TDataCursor::GetPhysicalField(std::uint16_t number, const std::uint8_t* record, bool& blank,
                                   void* value) const {
    InternalGetField(LookupField(number, true), record, blank, value);
}

void TDataCursor::PutPhysicalField(std::uint16_t number, std::uint8_t* record, const void* value) {
    InternalPutField(LookupField(number, true), record, false, value);
}

// A slot is a flag byte (0 for blank) and then the value: an integer at offset 20 has its flag at
// 20 and its value at 21 to 24. An auto-increment field has no flag, so its value starts at 20 and
// it is not blank. A null value pointer asks for the blank state alone; otherwise the bytes are
// copied even for a blank field.
void TDataCursor::InternalGetField(const TFieldDefinition& field, const std::uint8_t* record,
                                   bool& blank, void* value) const {
    const std::uint16_t offset = field.GetOffset();
    const std::size_t size = field.GetStorageSize();
    if (field.IsAutoIncrement()) {
        blank = false;
        if (value != nullptr) std::memcpy(value, record + offset, size);
        return;
    }
    blank = record[offset] == 0;
    if (field.GetType() == fldBlob) {
        const std::int32_t reference = le::GetI32(record, offset + 1u);
        // A negative reference stands for an open BLOB, whose size may have changed since the flag
        // was stored, so its present size decides. If no open BLOB is found, the field reads as
        // not blank.
        if (reference < 0) {
            const TOpenBlob* blob = FindBlob(reference);
            blank = blob != nullptr && BlobSizeOf(*blob) == 0;
        }
        if (value != nullptr) std::memcpy(value, record + offset + 1, kBlobReferenceSize);
        return;
    }
    if (value != nullptr) std::memcpy(value, record + offset + 1, size);
}

// Reads the caller's text only up to its terminator (or the storage size),
// never past the end of a shorter string.
void TDataCursor::PutString(const TFieldDefinition& field, std::uint8_t* slot,
                            const void* value) const {
    const std::size_t size = field.GetStorageSize();
    std::array<char, kFieldValueBufferSize + 1> work{};
    const auto* source = static_cast<const char*>(value);
    const std::size_t limit = std::min(size, kFieldValueBufferSize);
    std::size_t length = 0;
    while (length < limit && source[length] != '\0') ++length;
    std::memcpy(work.data(), source, length);
    // The last byte is kept for the terminator, and the cut comes before the blanks are trimmed:
    // with a size of 6, "abc  def" is cut to "abc  " and stored as "abc".
    length = std::min(length, size > 0 ? size - 1 : 0);
    while (length > 0 && work[length - 1] == ' ') --length;
    work[length] = '\0';
    std::string text(work.data(), length);
    const auto language = static_cast<TLanguageID>(languageId_);
    if (field.GetCharCase() == fcLowerCase) text = LowerString(language, sortId_, text);
    if (field.GetCharCase() == fcUpperCase) text = UpperString(language, sortId_, text);
    // Cut again, because the case conversion's result is not assumed to have the same length.
    text.resize(std::min(text.size(), size > 0 ? size - 1 : 0));
    // The whole slot is cleared so that no tail of a longer old text remains;
    // CheckedRecordToDelete compares records byte by byte.
    std::memset(slot, 0, size + 1);
    std::memcpy(slot + 1, text.data(), text.size());
    // A text that is empty or all blanks is stored as a blank field.
    slot[0] = text.empty() ? 0 : 1;
}

// Fields that are not stored accept a value only during evaluation; other writes to them are
// silently ignored. A null value makes the field blank.
void TDataCursor::InternalPutField(const TFieldDefinition& field, std::uint8_t* record,
                                   bool evaluating, const void* value) {
    if (field.GetNotStored() && !evaluating) return;
    const std::uint16_t offset = field.GetOffset();
    const std::size_t size = field.GetStorageSize();
    std::uint8_t* slot = record + offset;
    if (value == nullptr) {
        // Without a flag byte there is no way to mark this field blank, so its number stays.
        if (field.IsAutoIncrement()) return;
        std::memset(slot, 0, 1 + (field.GetType() == fldBlob ? kBlobReferenceSize : size));
    } else if (field.IsAutoIncrement()) {
        std::memcpy(slot, value, size);
    } else if (field.GetType() == fldString) {
        PutString(field, slot, value);
    } else if (field.GetType() == fldBlob) {
        std::int32_t reference = 0;
        // Copied bytewise because the caller's pointer need not be aligned for a 32-bit read.
        std::memcpy(&reference, value, kBlobReferenceSize);
        le::PutI32(slot, 1, reference);
        const TOpenBlob* blob = reference < 0 ? FindBlob(reference) : nullptr;
        // A positive reference counts as a value, zero as blank, and a negative one as a value
        // only if its open BLOB already holds data. InternalGetField asks for the size again
        // because it can change later.
        slot[0] = reference > 0 || (blob != nullptr && BlobSizeOf(*blob) > 0) ? 1 : 0;
    } else if (field.GetType() == fldBoolean) {
        std::uint16_t flag = 0;
        std::memcpy(&flag, value, sizeof flag);
        // Any nonzero flag is stored as the one value kStoredTrue, so equal truth values have
        // equal bytes.
        le::PutU16(slot, 1, flag != 0 ? kStoredTrue : 0);
        slot[0] = 1;
    } else {
        slot[0] = 1;
        std::memcpy(slot + 1, value, size);
    }
    // Each write to a stored field brings the calculated ones up to date. Writes to fields that
    // are not stored skip this, so storing an evaluation's result does not start another
    // evaluation.
    if (!field.GetNotStored()) CalculateExpressionFields(record);
}

// Clears the logical size, calculated fields included, so the buffer must hold recordSize_ bytes
// and not just the physical record.
void TDataCursor::ClearRecord(std::uint8_t* record) const { std::memset(record, 0, recordSize_); }

// Read at a fixed offset and not through a field definition, so the mapping in force makes no
// difference.
std::int32_t TDataCursor::GetRecordID(const std::uint8_t* record) {
    return le::GetI32(record, rco::kRecordId);
}

void TDataCursor::PutRecordID(std::int32_t id, std::uint8_t* record) {
    le::PutI32(record, rco::kRecordId, id);
}

std::int32_t TDataCursor::GetBlobRecord(const std::uint8_t* record) {
    return le::GetI32(record, rco::kNumberOrLink);
}

}  // namespace veldor::engine
