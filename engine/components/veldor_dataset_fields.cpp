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
constexpr int kBcdPrecision = 20;

TFieldType BlobFieldType(std::uint8_t subtype) {
    switch (subtype) {
    case fsbMemo: return ftMemo;
    case fsbFormattedMemo: return ftFmtMemo;
    case fsbGraphic: return ftGraphic;
    case fsbTypedBinary: return ftTypedBinary;
    default: return ftBlob;
    }
}

bool IsHidden(const TFieldDefinition& field) {
    return field.GetName().rfind(kHiddenFieldPrefix, 0) == 0;
}

}  // namespace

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
    for (std::uint16_t position = 1; position <= cursor_->GetFieldCount(); ++position) {
        const TFieldDefinition& field = cursor_->GetFieldDefinitionByPos(position);
        const TFieldType type = PlatformFieldType(field);
        if (type == ftUnknown || IsHidden(field)) continue;
        std::string name = field.GetName();
        for (int counter = 1; FieldDefs().IndexOf(name) >= 0; ++counter)
            name = field.GetName() + "_" + std::to_string(counter);
        const bool sized = type == ftString || type == ftBytes || type == ftVarBytes;
        TFieldDef& definition = FieldDefs().Add(name, type, sized ? field.GetSize() : (type == ftBCD ? field.GetDecimals() : 0),
                                                field.GetRequired());
        definition.FieldNo = position;
        if (type == ftBCD) definition.Precision = kBcdPrecision;
    }
}

std::uint8_t* TVELDORDataSet::RecordBuffer() {
    switch (State()) {
    case dsSetKey: return keyBuffers_[keyIndex_].record.data();
    case dsFilter: return filterRecord_.data();
    case dsBrowse: return HasRecord() ? ActiveBuffer() : nullptr;
    case dsInactive: return nullptr;
    default: return ActiveBuffer();
    }
}

bool TVELDORDataSet::GetFieldData(const TField& field, void* buffer) {
    const std::uint8_t* record = RecordBuffer();
    if (record == nullptr || field.IsBlob()) return false;
    const TFieldDefinition& definition = cursor_->GetFieldDefinition(FieldNumber(field));
    std::array<std::uint8_t, kMaxNativeSize> raw{};
    bool blank = true;
    cursor_->GetField(FieldNumber(field), record, blank, raw.data());
    if (blank || buffer == nullptr) return !blank;
    auto* out = static_cast<std::uint8_t*>(buffer);
    switch (definition.GetType()) {
    case fldSmallInt: { const std::int16_t v = le::GetI16(raw.data(), 0); std::memcpy(out, &v, sizeof v); break; }
    case fldWord:
    case fldBoolean: { const std::uint16_t v = le::GetU16(raw.data(), 0); std::memcpy(out, &v, sizeof v); break; }
    case fldInteger:
    case fldDate:
    case fldTime: { const std::int32_t v = le::GetI32(raw.data(), 0); std::memcpy(out, &v, sizeof v); break; }
    case fldUnsignedInteger: { const std::int64_t v = le::GetU32(raw.data(), 0); std::memcpy(out, &v, sizeof v); break; }
    case fldFloat:
    case fldTimeStamp: { const double v = le::GetF64(raw.data(), 0); std::memcpy(out, &v, sizeof v); break; }
    case fldBCD: {
        const double v = DecodeBcd(le::GetI64(raw.data(), 0), definition.GetStorageDecimals());
        std::memcpy(out, &v, sizeof v);
        break;
    }
    default: std::memcpy(out, raw.data(), static_cast<std::size_t>(field.DataSize())); break;
    }
    return true;
}

void TVELDORDataSet::CheckCanWrite(TField& field) const {
    switch (State()) {
    case dsEdit: case dsInsert: case dsCalcFields: case dsFilter: case dsNewValue: break;
    case dsSetKey:
        if (!field.IsIndexField())
            throw EDatabaseError("Field '" + field.FieldName() + "' is not indexed and cannot be modified");
        return;
    default: throw EDatabaseError("Dataset not in edit or insert mode");
    }
    if (field.ReadOnly()) throw EDatabaseError("Field '" + field.FieldName() + "' cannot be modified");
}

void TVELDORDataSet::SetFieldData(TField& field, const void* buffer) {
    CheckCanWrite(field);
    const TFieldDefinition& definition = cursor_->GetFieldDefinition(FieldNumber(field));
    std::array<std::uint8_t, kMaxNativeSize> raw{};
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    if (in != nullptr) {
        switch (definition.GetType()) {
        case fldSmallInt: { std::int16_t v; std::memcpy(&v, in, sizeof v); le::PutI16(raw.data(), 0, v); break; }
        case fldWord:
        case fldBoolean: { std::uint16_t v; std::memcpy(&v, in, sizeof v); le::PutU16(raw.data(), 0, v); break; }
        case fldInteger:
        case fldDate:
        case fldTime: { std::int32_t v; std::memcpy(&v, in, sizeof v); le::PutI32(raw.data(), 0, v); break; }
        case fldUnsignedInteger: {
            std::int64_t v;
            std::memcpy(&v, in, sizeof v);
            if (v < 0 || v > 0xFFFFFFFFLL)
                throw EDatabaseError(std::to_string(v) + " is not a valid value for field '" + field.FieldName() + "'");
            le::PutU32(raw.data(), 0, static_cast<std::uint32_t>(v));
            break;
        }
        case fldFloat:
        case fldTimeStamp: { double v; std::memcpy(&v, in, sizeof v); le::PutF64(raw.data(), 0, v); break; }
        case fldBCD: {
            double v;
            std::memcpy(&v, in, sizeof v);
            const auto stored = EncodeBcd(v, definition.GetStorageDecimals());
            if (!stored) throw EDatabaseError("Value out of range for field '" + field.FieldName() + "'");
            le::PutI64(raw.data(), 0, *stored);
            break;
        }
        default: std::memcpy(raw.data(), in, static_cast<std::size_t>(field.DataSize())); break;
        }
    }
    std::uint8_t* record = RecordBuffer();
    cursor_->PutField(FieldNumber(field), record, false, in != nullptr ? raw.data() : nullptr);
    if (State() == dsSetKey) keyBuffers_[keyIndex_].modified = true;
    DataEvent(deFieldChange, &field);
}

std::vector<std::uint16_t> TVELDORDataSet::FieldNumbers(const std::string& names) const {
    std::vector<std::uint16_t> numbers;
    for (const std::string& name : SplitFieldNames(names)) numbers.push_back(FieldNumber(FieldByName(name)));
    return numbers;
}

}  // namespace veldor::engine

#include "engine/components/veldor_blob_stream.h"

namespace veldor::engine {

std::unique_ptr<platform::TStream> TVELDORDataSet::CreateBlobStream(platform::TField& field,
                                                                    platform::TBlobStreamMode mode) {
    return std::make_unique<TVELDORBlobStream>(*this, field, mode);
}

}  // namespace veldor::engine
