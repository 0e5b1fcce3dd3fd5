/*
 * Translates field and index definitions from the platform's terms into the engine's records, and
 * index options back again. Field types go through one lookup table; the resulting engine type
 * then decides whether a given size is stored as a length, as decimals or not at all. Limits are
 * checked before values are narrowed to the records' 8-bit members.
 */
#include "engine/components/veldor_field_mapping.h"

#include "engine/storage/field_types.h"
#include "platform/data/database_error.h"

namespace veldor::engine {

using namespace veldor::platform;

namespace {

// Engine codes the dataset layer knows beyond the stored types.
constexpr std::uint8_t kCursorType = 17;
constexpr std::uint8_t kLargeintType = 18;
// The three types after this one are numbered from it in the table: ftArray is 21, ftReference 22
// and ftDataSet 23.
constexpr std::uint8_t kADTType = 20;

struct TTypeMapping {
    TFieldType platform;
    std::uint8_t type;
    std::uint8_t subtype;
};

// Read only from platform to engine type. Several platform types share an engine type, so the way
// back would be ambiguous: ftString, ftFixedChar, ftWideString and ftGuid all give fldString.
constexpr TTypeMapping kTypeMappings[] = {
    {ftString, fldString, 0},       {ftFixedChar, fldString, 0},      {ftWideString, fldString, 0},
    {ftGuid, fldString, 0},         {ftSmallint, fldSmallInt, 0},     {ftInteger, fldInteger, 0},
    {ftWord, fldWord, 0},           {ftBoolean, fldBoolean, 0},       {ftFloat, fldFloat, 0},
    {ftCurrency, fldFloat, fsbMoney}, {ftBCD, fldBCD, 0},             {ftDate, fldDate, 0},
    {ftTime, fldTime, 0},           {ftDateTime, fldTimeStamp, 0},    {ftBytes, fldBytes, 0},
    {ftVarBytes, fldVarBytes, 0},   {ftAutoInc, fldInteger, fsbAutoInc}, {ftBlob, fldBlob, 0},
    {ftMemo, fldBlob, fsbMemo},     {ftGraphic, fldBlob, fsbGraphic}, {ftFmtMemo, fldBlob, fsbFormattedMemo},
    {ftTypedBinary, fldBlob, fsbTypedBinary}, {ftParadoxOle, fldBlob, 0}, {ftDBaseOle, fldBlob, 0},
    {ftOraBlob, fldBlob, 0},        {ftOraClob, fldBlob, 0},          {ftCursor, kCursorType, 0},
    {ftLargeint, kLargeintType, 0}, {ftADT, kADTType, 0},             {ftArray, kADTType + 1, 0},
    {ftReference, kADTType + 2, 0}, {ftDataSet, kADTType + 3, 0},
};

bool IsSized(std::uint8_t type) {
    return type == fldString || type == fldBytes || type == fldVarBytes;
}

}  // namespace

void EngineFieldType(TFieldType type, std::uint8_t& engineType, std::uint8_t& subtype) {
    // Cleared first, so a type missing from the table comes back as 0, 0. ftCurrency, for example,
    // gives fldFloat with subtype fsbMoney.
    engineType = subtype = 0;
    for (const TTypeMapping& mapping : kTypeMappings) {
        if (mapping.platform != type) continue;
        engineType = mapping.type;
        subtype = mapping.subtype;
        return;
    }
}

TFieldDefinition EncodeFieldDefinition(const std::string& name, int size, TFieldType type) {
    TFieldDefinition field;
    field.SetName(name.substr(0, kMaxFieldNameLength));
    std::uint8_t engineType = 0, subtype = 0;
    EngineFieldType(type, engineType, subtype);
    field.SetType(engineType);
    field.SetSubtype(subtype);
    // The engine type decides, not the platform type: ftGuid maps to fldString and so needs a size
    // too. For types in neither branch, such as ftInteger, the size is ignored without an error.
    if (IsSized(engineType)) {
        if (size < 1 || size > kMaxFieldSize) throw EDatabaseError("Invalid field size");
        field.SetSize(static_cast<std::uint8_t>(size));
    } else if (engineType == fldBCD) {
        // Unlike a length, 0 is valid here: a BCD field may have no decimals.
        if (size < 0 || size > kMaxFieldSize) throw EDatabaseError("Invalid field size");
        field.SetDecimals(static_cast<std::uint8_t>(size));
    }
    return field;
}

TIndexDefinition EncodeIndexDefinition(const std::string& name, TIndexOptions options,
                                       const std::vector<std::uint16_t>& fieldNumbers) {
    TIndexDefinition index;
    index.SetName(name.substr(0, kMaxFieldNameLength));
    const bool descending = (options & ixDescending) != 0;
    index.SetDescending(descending);
    // One option covers the whole index, so every key slot gets the direction, including slots
    // beyond the fields in use.
    for (std::size_t i = 0; i < kMaxKeyFields; ++i) index.SetFieldDescending(i, descending);
    index.SetCaseInsensitive((options & ixCaseInsensitive) != 0);
    index.SetUnique((options & ixUnique) != 0);
    index.SetCompression(icNone);
    // Must come before the count is narrowed and the slots are filled, since both rely on at most
    // kMaxKeyFields entries.
    if (fieldNumbers.size() > kMaxKeyFields) throw EDatabaseError("Too many fields in index '" + name + "'");
    index.SetFieldCount(static_cast<std::uint8_t>(fieldNumbers.size()));
    for (std::size_t i = 0; i < fieldNumbers.size(); ++i) index.SetField(i, fieldNumbers[i]);
    return index;
}

// The caller has to say whether the index is primary, because EncodeIndexDefinition does not
// record ixPrimary. A unique, descending index passed with primary true gives ixPrimary,
// ixDescending and ixUnique together.
TIndexOptions DecodeIndexOptions(const TIndexDefinition& index, bool primary) {
    TIndexOptions options = 0;
    if (primary) options |= ixPrimary;
    if (index.GetDescending()) options |= ixDescending;
    if (index.GetCaseInsensitive()) options |= ixCaseInsensitive;
    if (index.GetUnique()) options |= ixUnique;
    return options;
}

}  // namespace veldor::engine
