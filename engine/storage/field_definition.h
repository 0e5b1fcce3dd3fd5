// One field definition as stored after the data-file header: 768 bytes that
// cursors, table components and the SQL engine also pass around when they
// create, describe or restructure tables.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veldor::engine {

constexpr std::size_t kFieldDefinitionSize = 768;
constexpr std::size_t kMaxFieldNameLength = 30;
constexpr std::size_t kMaxDescriptionLength = 50;
constexpr std::size_t kMaxExpressionLength = 50;

// Byte offsets inside a definition.
namespace fdo {
constexpr std::size_t kNumber = 0;
constexpr std::size_t kName = 2;
constexpr std::size_t kDescription = 33;
constexpr std::size_t kType = 84;
constexpr std::size_t kSubtype = 85;
constexpr std::size_t kSize = 86;
constexpr std::size_t kDecimals = 87;
constexpr std::size_t kStorageSize = 88;
constexpr std::size_t kStorageDecimals = 89;
constexpr std::size_t kOffset = 90;
constexpr std::size_t kRequired = 92;
constexpr std::size_t kCharCase = 93;
constexpr std::size_t kMinimum = 94;
constexpr std::size_t kMaximum = 145;
constexpr std::size_t kDefault = 196;
constexpr std::size_t kNotStored = 247;
}  // namespace fdo

class TFieldDefinition {
public:
    TFieldDefinition() { bytes_.fill(0); }

    std::uint8_t* Bytes() { return bytes_.data(); }
    const std::uint8_t* Bytes() const { return bytes_.data(); }

    std::uint16_t GetNumber() const;
    void SetNumber(std::uint16_t number);
    std::string GetName() const;
    void SetName(std::string_view name);
    std::string GetDescription() const;
    void SetDescription(std::string_view text);
    std::uint8_t GetType() const { return bytes_[fdo::kType]; }
    void SetType(std::uint8_t type) { bytes_[fdo::kType] = type; }
    std::uint8_t GetSubtype() const { return bytes_[fdo::kSubtype]; }
    void SetSubtype(std::uint8_t subtype) { bytes_[fdo::kSubtype] = subtype; }
    std::uint8_t GetSize() const { return bytes_[fdo::kSize]; }
    void SetSize(std::uint8_t size) { bytes_[fdo::kSize] = size; }
    std::uint8_t GetDecimals() const { return bytes_[fdo::kDecimals]; }
    void SetDecimals(std::uint8_t decimals) { bytes_[fdo::kDecimals] = decimals; }
    std::uint8_t GetStorageSize() const { return bytes_[fdo::kStorageSize]; }
    std::uint8_t GetStorageDecimals() const { return bytes_[fdo::kStorageDecimals]; }
    std::uint16_t GetOffset() const;
    void SetOffset(std::uint16_t offset);
    bool GetRequired() const { return bytes_[fdo::kRequired] != 0; }
    void SetRequired(bool required) { bytes_[fdo::kRequired] = required ? 1 : 0; }
    std::uint8_t GetCharCase() const { return bytes_[fdo::kCharCase]; }
    void SetCharCase(std::uint8_t charCase) { bytes_[fdo::kCharCase] = charCase; }
    std::string GetMinimum() const;
    void SetMinimum(std::string_view text);
    std::string GetMaximum() const;
    void SetMaximum(std::string_view text);
    std::string GetDefault() const;
    void SetDefault(std::string_view text);
    bool GetNotStored() const { return bytes_[fdo::kNotStored] != 0; }
    void SetNotStored(bool notStored) { bytes_[fdo::kNotStored] = notStored ? 1 : 0; }

    bool IsAutoIncrement() const;
    // Recomputes storage size and storage decimals from type, size and decimals.
    void UpdateFieldSize();
    // Bytes the field takes in a record: storage size + 1, or 0 for fields
    // without a slot (auto-increment, not stored).
    std::uint32_t SlotSize() const;

private:
    std::array<std::uint8_t, kFieldDefinitionSize> bytes_;
};

// Numbers the fields by position, recomputes their storage sizes and gives
// each its slot: auto-increment fields sit at the record ID (offset 5), every
// other field follows the previous one from offset 9. Returns the record size.
std::uint32_t LayOutFields(std::vector<TFieldDefinition>& fields);

}  // namespace veldor::engine
