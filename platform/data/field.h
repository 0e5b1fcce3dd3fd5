// TField: one field of an open dataset. It owns no value: every read and
// write goes through its dataset, which answers from the active record
// buffer in the field's native form:
//   strings: Size + 1 bytes, zero-terminated; ftSmallint int16; ftWord and
//   ftBoolean 16 bits; ftInteger and ftAutoInc int32; ftLargeint int64;
//   ftFloat, ftCurrency and ftBCD double; ftDate int32 day number (1 =
//   1 January of year 1); ftTime int32 milliseconds since midnight;
//   ftDateTime double, day number x 86,400,000 + milliseconds; ftBytes and
//   ftVarBytes Size bytes. BLOB fields are read and written as streams.
// A field without a value reads as empty text, 0 or false.
#pragma once

#include "platform/data/field_defs.h"
#include "platform/data/field_type.h"

#include <array>
#include <cstdint>
#include <string>
#include <variant>

namespace veldor::platform {

class TDataSet;
class TStream;

// A value handed to and from fields (locates, key searches, lookups).
using TVariant = std::variant<std::monostate, bool, std::int64_t, double, std::string>;

// Days between 1 January of year 1 (day 1) and 30 December 1899, the zero of
// date-time values.
constexpr std::int32_t kDateDelta = 693594;
constexpr double kMillisecondsPerDay = 86400000.0;
// Largest native value of any field that is not a BLOB.
constexpr std::size_t kMaxNativeSize = 264;

class TField {
public:
    TField(TDataSet& dataSet, const TFieldDef& definition);
    virtual ~TField() = default;
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    TDataSet& DataSet() const { return dataSet_; }
    const std::string& FieldName() const { return name_; }
    TFieldType DataType() const { return type_; }
    int Size() const { return size_; }
    int FieldNo() const { return fieldNo_; }
    TFieldKind FieldKind() const { return kind_; }
    bool Calculated() const { return kind_ == fkCalculated; }
    // A calculated field's place in the dataset's calculated-field area.
    std::size_t Offset() const { return offset_; }
    void SetOffset(std::size_t offset) { offset_ = offset; }
    // Bytes of the native value (a string's size plus one).
    int DataSize() const;
    int DisplayWidth() const;
    bool IsBlob() const { return IsBlobFieldType(type_); }
    const std::string& DisplayLabel() const { return displayLabel_.empty() ? name_ : displayLabel_; }
    void SetDisplayLabel(const std::string& label) { displayLabel_ = label; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) { readOnly_ = value; }
    bool Required() const { return required_; }
    bool IsIndexField() const { return isIndexField_; }
    void SetIsIndexField(bool value) { isIndexField_ = value; }

    // Native value; false when the field has none.
    bool GetData(void* buffer) const;
    // nullptr makes the field null.
    void SetData(const void* buffer);
    bool IsNull() const;
    void Clear() { SetData(nullptr); }

    std::string AsString() const;
    void SetAsString(const std::string& text);
    std::int32_t AsInteger() const;
    void SetAsInteger(std::int32_t value) { SetAsLargeInt(value); }
    std::int64_t AsLargeInt() const;
    void SetAsLargeInt(std::int64_t value);
    double AsFloat() const;
    void SetAsFloat(double value);
    bool AsBoolean() const;
    void SetAsBoolean(bool value);
    // Days since 30 December 1899 with the time as the fraction.
    double AsDateTime() const;
    void SetAsDateTime(double value);
    TVariant Value() const;
    void SetValue(const TVariant& value);

    // BLOB fields: the whole value.
    void SaveToStream(TStream& stream) const;
    void LoadFromStream(TStream& stream);

private:
    using Native = std::array<std::uint8_t, kMaxNativeSize>;
    bool ReadNative(Native& value) const;
    std::int64_t NativeInteger(const Native& value) const;
    double NativeFloat(const Native& value) const;
    void WriteInteger(std::int64_t value);
    void WriteText(const std::string& text);
    std::string BlobText() const;
    [[noreturn]] void RaiseAccess(const char* as) const;

    TDataSet& dataSet_;
    std::string name_;
    TFieldType type_;
    int size_;
    int fieldNo_;
    TFieldKind kind_;
    std::size_t offset_ = 0;
    std::string displayLabel_;
    bool readOnly_ = false;
    bool required_;
    bool isIndexField_ = false;
};

// Day numbers and calendar dates (1 = 1 January of year 1).
std::int32_t DayNumberFromDate(int year, int month, int day);
void DateFromDayNumber(std::int32_t dayNumber, int& year, int& month, int& day);
std::string DayNumberToText(std::int32_t dayNumber);
std::string MillisecondsToText(std::int64_t milliseconds);
bool TextToDayNumber(const std::string& text, std::int32_t& dayNumber);
bool TextToMilliseconds(const std::string& text, std::int32_t& milliseconds);

}  // namespace veldor::platform
