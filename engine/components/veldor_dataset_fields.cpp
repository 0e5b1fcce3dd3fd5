// TVELDORDataSet: the field table and values between the cursor's record
// encoding and the platform's native forms.
#include "engine/components/veldor_dataset.h"

#include "engine/storage/field_types.h"
#include "engine/storage/field_values.h"
#include "engine/storage/little_endian.h"

#include <array>
#include <cstring>

namespace veldor::engine {

using namespace veldor::platform;

namespace {

// Fields the SQL engine adds for its own use carry this prefix.
constexpr char kHiddenFieldPrefix[] = "Sys__";
// Reported as the precision of each BCD field definition, whatever number of decimals the column
// has.
constexpr int kBcdPrecision = 20;
// Largest value an unsigned 32-bit field can store, 4294967295. It is a signed 64-bit constant so
// that it compares directly with the native ftLargeint value, negative ones included.
constexpr std::int64_t kMaxUnsigned32 = 0xFFFFFFFFLL;

// An unlisted subtype still becomes ftBlob, not ftUnknown, because BuildFieldDefs leaves ftUnknown
// fields out of the dataset.
TFieldType BlobFieldType(std::uint8_t subtype) {
    switch (subtype) {
    case fsbMemo: return ftMemo;
    case fsbFormattedMemo: return ftFmtMemo;
    case fsbGraphic: return ftGraphic;
    case fsbTypedBinary: return ftTypedBinary;
    default: return ftBlob;
    }
}

// rfind with position 0 can match only at the start, so this is a case-sensitive prefix test:
// "Sys__Row" is hidden, "MySys__Row" is not.
bool IsHidden(const TFieldDefinition& field) {
    return field.GetName().rfind(kHiddenFieldPrefix, 0) == 0;
}

// Writes exactly sizeof(T) bytes, so the type of the argument decides the native width. memcpy is
// used because a byte buffer need not be aligned for T.
template <class T>
void CopyOut(std::uint8_t* out, T value) {
    std::memcpy(out, &value, sizeof value);
}

// The counterpart of CopyOut: T has to be the native type of the field, since that many bytes are
// read from the caller's buffer.
template <class T>
T CopyIn(const std::uint8_t* in) {
    T value{};
    std::memcpy(&value, in, sizeof value);
    return value;
}

// A value in the record's encoding (little-endian, BCD as stored) into the
// native form TField reads.
void RecordToNative(const TFieldDefinition& field, const std::uint8_t* raw, std::uint8_t* out,
                    std::size_t nativeSize) {
    switch (field.GetType()) {
    case fldSmallInt: return CopyOut(out, le::GetI16(raw, 0));
    case fldWord:
    case fldBoolean: return CopyOut(out, le::GetU16(raw, 0));
    case fldInteger:
    case fldDate:
    case fldTime: return CopyOut(out, le::GetI32(raw, 0));
    // Widened to 64 bits because the field is exposed as ftLargeint; 4000000000 would turn
    // negative in a signed 32-bit value.
    case fldUnsignedInteger: return CopyOut(out, static_cast<std::int64_t>(le::GetU32(raw, 0)));
    case fldFloat:
    case fldTimeStamp: return CopyOut(out, le::GetF64(raw, 0));
    // The stored 64-bit value has a meaning only together with the storage decimals, so
    // NativeToRecord must encode with the same definition property.
    case fldBCD: return CopyOut(out, DecodeBcd(le::GetI64(raw, 0), field.GetStorageDecimals()));
    // Strings, bytes and other types without a case are copied unchanged; nativeSize must not
    // exceed the kMaxNativeSize bytes behind raw.
    default: std::memcpy(out, raw, nativeSize);
    }
}

// The reverse; values the record cannot hold are refused.
void NativeToRecord(const TFieldDefinition& definition, const TField& field, const std::uint8_t* in,
                    std::uint8_t* raw) {
    switch (definition.GetType()) {
    case fldSmallInt: return le::PutI16(raw, 0, CopyIn<std::int16_t>(in));
    case fldWord:
    case fldBoolean: return le::PutU16(raw, 0, CopyIn<std::uint16_t>(in));
    case fldInteger:
    case fldDate:
    case fldTime: return le::PutI32(raw, 0, CopyIn<std::int32_t>(in));
    case fldUnsignedInteger: {
        const auto value = CopyIn<std::int64_t>(in);
        // The cast below would wrap silently: 4294967296 would be stored as 0 and -1 as
        // 4294967295. Both raise here instead.
        if (value < 0 || value > kMaxUnsigned32)
            throw EDatabaseError(std::to_string(value) + " is not a valid value for field '" + field.FieldName() + "'");
        return le::PutU32(raw, 0, static_cast<std::uint32_t>(value));
    }
    case fldFloat:
    case fldTimeStamp: return le::PutF64(raw, 0, CopyIn<double>(in));
    case fldBCD: {
        const auto stored = EncodeBcd(CopyIn<double>(in), definition.GetStorageDecimals());
        // An empty result means the value cannot be encoded. Raising here leaves the record
        // untouched, because SetFieldData calls PutField only after the conversion.
        if (!stored) throw EDatabaseError("Value out of range for field '" + field.FieldName() + "'");
        return le::PutI64(raw, 0, *stored);
    }
    default: std::memcpy(raw, in, static_cast<std::size_t>(field.DataSize()));
    }
}

}  // namespace

// The type chosen here fixes the native width that RecordToNative writes and NativeToRecord reads,
// so a changed mapping needs matching changes in both.
TFieldType PlatformFieldType(const TFieldDefinition& field) {
    switch (field.GetType()) {
    case fldString: return ftString;
    case fldDate: return ftDate;
    case fldBlob: return BlobFieldType(field.GetSubtype());
    case fldBoolean: return ftBoolean;
    case fldSmallInt: return ftSmallint;
    case fldInteger: return field.GetSubtype() == fsbAutoInc ? ftAutoInc : ftInteger;
    case fldFloat: return field.GetSubtype() == fsbMoney ? ftCurrency : ftFloat;
    case fldBCD: return ftBCD;
    case fldBytes: return ftBytes;
    case fldTime: return ftTime;
    case fldTimeStamp: return ftDateTime;
    case fldWord: return ftWord;
    // Unsigned 32-bit values do not fit a signed 32-bit field.
    case fldUnsignedInteger: return ftLargeint;
    case fldVarBytes: return ftVarBytes;
    default: return ftUnknown;
    }
}

// Definitions of the exposed logical fields; a repeated name gets "%s_%d".
void TVELDORDataSet::BuildFieldDefs() {
    FieldDefs().Clear();
    // Positions are 1-based and count skipped fields too. If the second of three fields is hidden,
    // the exposed ones get FieldNo 1 and 3, so FieldNo is not an index into FieldDefs.
    for (std::uint16_t position = 1; position <= cursor_->GetFieldCount(); ++position) {
        const TFieldDefinition& field = cursor_->GetFieldDefinitionByPos(position);
        const TFieldType type = PlatformFieldType(field);
        if (type == ftUnknown || IsHidden(field)) continue;
        std::string name = field.GetName();
        // Each candidate is built from the original name: a third "Name" tries "Name_1", finds it
        // taken and becomes "Name_2", not "Name_1_1".
        for (int counter = 1; FieldDefs().IndexOf(name) >= 0; ++counter)
            name = field.GetName() + "_" + std::to_string(counter);
        const bool sized = type == ftString || type == ftBytes || type == ftVarBytes;
        // The size argument has two uses: the length for strings and byte fields, the number of
        // decimals for BCD. Other types pass 0.
        TFieldDef& definition = FieldDefs().Add(name, type, sized ? field.GetSize() : (type == ftBCD ? field.GetDecimals() : 0),
                                                field.GetRequired());
        definition.FieldNo = position;
        if (type == ftBCD) definition.Precision = kBcdPrecision;
    }
}

// The state decides which record a field reads or writes, so code that wants fields to work on
// another buffer switches the state first and restores it afterwards. A null result means there is
// no record, as in an empty dataset being browsed.
std::uint8_t* TVELDORDataSet::RecordBuffer() {
    switch (State()) {
    case dsSetKey: return keyBuffers_[keyIndex_].record.data();
    case dsFilter: return filterRecord_.data();
    case dsCalcFields: return CalcBuffer();
    case dsBrowse: return HasRecord() ? ActiveBuffer() : nullptr;
    case dsInactive: return nullptr;
    default: return ActiveBuffer();
    }
}

// Fetches the raw value from the current record buffer, then converts it. A null buffer only asks
// whether the field has a value. BLOB fields answer false here; their contents go through
// CreateBlobStream.
bool TVELDORDataSet::GetFieldData(const TField& field, void* buffer) {
    if (field.Calculated()) return GetCalcFieldData(field, buffer);
    const std::uint8_t* record = RecordBuffer();
    if (record == nullptr || field.IsBlob()) return false;
    std::array<std::uint8_t, kMaxNativeSize> raw{};
    bool blank = true;
    cursor_->GetField(FieldNumber(field), record, blank, raw.data());
    if (blank || buffer == nullptr) return !blank;
    RecordToNative(cursor_->GetFieldDefinition(FieldNumber(field)), raw.data(),
                   static_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(field.DataSize()));
    return true;
}

// Unlike GetFieldData, this neither converts the value nor turns BLOB fields away, and raw must
// always be a real buffer because the cursor writes straight into it.
bool TVELDORDataSet::GetRecordFieldData(const TField& field, std::uint8_t* raw) {
    const std::uint8_t* record = RecordBuffer();
    if (record == nullptr) return false;
    bool blank = true;
    cursor_->GetField(FieldNumber(field), record, blank, raw);
    return !blank;
}

const TFieldDefinition& TVELDORDataSet::FieldDefinition(const TField& field) const {
    return cursor_->GetFieldDefinition(FieldNumber(field));
}

// Decides by state whether a write may go ahead, before SetFieldData touches a buffer. Leaving the
// switch with break still runs the read-only check at the end.
void TVELDORDataSet::CheckCanWrite(TField& field) const {
    switch (State()) {
    case dsEdit: case dsInsert: case dsFilter: case dsNewValue: break;
    case dsSetKey:
        if (!field.IsIndexField())
            throw EDatabaseError("Field '" + field.FieldName() + "' is not indexed and cannot be modified");
        // Returns past the read-only check: a key buffer holds search values, so a read-only index
        // field may be filled there.
        return;
    case dsCalcFields:
        // While calculating, only calculated fields can be set; a stored field would change the
        // row behind the user's back.
        if (field.Calculated()) break;
        throw EDatabaseError("Dataset not in edit or insert mode");
    default: throw EDatabaseError("Dataset not in edit or insert mode");
    }
    if (field.ReadOnly()) throw EDatabaseError("Field '" + field.FieldName() + "' cannot be modified");
}

// Converts the native value into a scratch buffer and puts it in the record of the current state.
// A null buffer clears the field, passed on to the cursor as a null value.
void TVELDORDataSet::SetFieldData(TField& field, const void* buffer) {
    CheckCanWrite(field);
    if (field.Calculated()) return SetCalcFieldData(field, buffer);
    std::array<std::uint8_t, kMaxNativeSize> raw{};
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    if (in != nullptr)
        NativeToRecord(cursor_->GetFieldDefinition(FieldNumber(field)), field, in, raw.data());
    cursor_->PutField(FieldNumber(field), RecordBuffer(), false, in != nullptr ? raw.data() : nullptr);
    // SetCursorRange passes a bound to the cursor only when its buffer is marked as modified.
    if (State() == dsSetKey) keyBuffers_[keyIndex_].modified = true;
    DataEvent(deFieldChange, &field);
    // Runs after PutField so that the calculation sees the new value. Key and filter buffers are
    // left out because they have no calculated-field area.
    if (autoCalcFields_ && (State() == dsEdit || State() == dsInsert)) CalculateFields(ActiveBuffer());
}

// Key and filter buffers hold the bare record, so those states give null: reading a calculated
// field then finds no value, and setting one raises.
std::uint8_t* TVELDORDataSet::CalcRow() {
    switch (State()) {
    case dsCalcFields: return CalcBuffer();
    case dsBrowse: return HasRecord() ? ActiveBuffer() : nullptr;
    case dsEdit: case dsInsert: return ActiveBuffer();
    default: return nullptr;
    }
}

// A calculated field: a has-a-value byte, then the native value.
bool TVELDORDataSet::GetCalcFieldData(const TField& field, void* buffer) {
    const std::uint8_t* row = CalcRow();
    if (row == nullptr) return false;
    // With a record size of 100 and a field offset of 9, the has-a-value byte is at 109 and the
    // value starts at 110.
    const std::uint8_t* area = row + recordSize_ + field.Offset();
    if (area[0] == 0) return false;
    if (buffer != nullptr) std::memcpy(buffer, area + 1, static_cast<std::size_t>(field.DataSize()));
    return true;
}

// Setting one while calculating is the calculation itself, not a change.
void TVELDORDataSet::SetCalcFieldData(TField& field, const void* buffer) {
    std::uint8_t* row = CalcRow();
    if (row == nullptr) throw EDatabaseError("Dataset not in edit or insert mode");
    std::uint8_t* area = row + recordSize_ + field.Offset();
    const auto size = static_cast<std::size_t>(field.DataSize());
    area[0] = buffer != nullptr ? 1 : 0;
    // A cleared field is also zeroed, so the old value does not stay behind the zero flag byte.
    if (buffer != nullptr) std::memcpy(area + 1, buffer, size);
    else std::memset(area + 1, 0, size);
    if (State() != dsCalcFields) DataEvent(deFieldChange, &field);
}

// Keeps the order of the names, and repeated names too. LookupCursorFor and RecordFieldValues pair
// entry i with index field i and value i.
std::vector<std::uint16_t> TVELDORDataSet::FieldNumbers(const std::string& names) const {
    std::vector<std::uint16_t> numbers;
    for (const std::string& name : SplitFieldNames(names)) numbers.push_back(FieldNumber(FieldByName(name)));
    return numbers;
}

}  // namespace veldor::engine

#include "engine/components/veldor_blob_stream.h"

namespace veldor::engine {

// The caller owns the stream. It works on this dataset, which therefore has to stay alive while
// the stream is in use.
std::unique_ptr<platform::TStream> TVELDORDataSet::CreateBlobStream(platform::TField& field,
                                                                    platform::TBlobStreamMode mode) {
    return std::make_unique<TVELDORBlobStream>(*this, field, mode);
}

}  // namespace veldor::engine
