// TDataCursor: checking the definitions of a new or restructured table
// before any file is touched, and telling which definitions changed.
#include "engine/cursor/data_cursor.h"

#include "engine/storage/data_file.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/engine_state.h"
#include "engine/storage/field_types.h"
#include "engine/storage/file_names.h"
#include "engine/text/language_list.h"

#include <algorithm>
#include <set>

namespace veldor::engine {

namespace {

// Checks a table's definitions, tidies them in place and works out the values derived from them.
// VerifyStructureInformation tests the table-wide settings, then the fields, then the indexes;
// that order matters because key lengths are summed from the storage sizes of fields already
// brought up to date. Failures leave through Raise or RaiseError, so definitions handled before
// the failing one keep their changes. The two comparison methods tell whether a field or an index
// differs between two sets of definitions, and ResetFieldNumbers renumbers fields by position
// while keeping index keys pointing at the same fields.
constexpr std::uint32_t kMaxKeyLength = 524;
constexpr std::uint32_t kRecordIDKeyBytes = 4;
constexpr std::uint32_t kMinBlobBlockSize = 64;
// Ordinary fields start right after the four bytes at kRecordIDOffset: 5 + 4 = 9.
constexpr std::uint16_t kFirstFieldOffset = 9;
constexpr std::uint16_t kRecordIDOffset = 5;
// The primary index and 30 secondary ones fill the index file's slots.
constexpr std::size_t kMaxIndexDefinitions = 31;

// Bytes from 0x80 up count as letters, so names may begin with a non-ASCII character. The cast is
// needed because a plain char may be signed, and such bytes would then compare as negative.
bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool SizedType(std::uint8_t type) {
    return type == fldString || type == fldBytes || type == fldVarBytes;
}

// Used only for comparing, never for storing. The lambda takes an unsigned char because
// std::toupper is undefined for negative values other than EOF.
std::string Folded(const std::string& name) {
    std::string folded = name;
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return folded;
}

// The result points into the vector, so it is valid only until the vector is resized or destroyed.
// Null means that no field has the number.
const TFieldDefinition* FieldByNumber(const std::vector<TFieldDefinition>& fields,
                                      std::uint16_t number) {
    for (const TFieldDefinition& field : fields)
        if (field.GetNumber() == number) return &field;
    return nullptr;
}

}  // namespace

void TDataCursor::VerifyStructureInformation(TTableStructure& structure) {
    if (structure.encrypted) {
        const std::string password = TrimName(structure.password);
        if (password.empty() || password.size() > kMaxTablePasswordLength)
            Raise(ec::kInvalidPassword);
    }
    // Language 0 is accepted without a lookup.
    if (structure.languageId != 0 &&
        GetIndexFromLanguageID(static_cast<TLanguageID>(structure.languageId)) < 0)
        Raise(ec::kLanguageMissing);
    if (structure.fields.size() > kMaxFieldCount || structure.lastRecordId < kKeepLastRecordID)
        Raise(ec::kFieldLimits);
    if (structure.indexes.size() > kMaxIndexDefinitions) Raise(ec::kIndexLimits);
    if (structure.blobBlockSize < kMinBlobBlockSize) Raise(ec::kBlobBlockSize);
    VerifyFieldInformation(structure.languageId, structure.sortId, structure.fields, true);
    // An empty primary definition leaves the table without a primary index.
    VerifyIndexInformation(true, structure.indexes, structure.fields);
}

void TDataCursor::VerifyFieldInformation(std::uint16_t /*languageId*/, std::uint16_t /*sortId*/,
                                         std::vector<TFieldDefinition>& fields,
                                         bool assignOffsets) {
    std::set<std::string> names;
    std::set<std::uint16_t> numbers;
    std::uint32_t offset = kFirstFieldOffset;
    TFieldExpressionVerifier* verifier = GetFieldExpressionVerifier();
    for (TFieldDefinition& field : fields) {
        // The name is cut before the duplicate test, so two long names that differ only past
        // kMaxFieldNameLength collide.
        std::string name = TrimName(field.GetName()).substr(0, kMaxFieldNameLength);
        field.SetName(name);
        // The empty test comes first so that name[0] is read only when there is a character. Names
        // differing only in case, such as "Total" and "TOTAL", are duplicates.
        if (name.empty() || !IsLetter(name[0]) || !names.insert(Folded(name)).second)
            Raise(ec::kInvalidFieldName, name);
        // Number 0 is exempt, so several fields may carry it; other numbers must be unique because
        // index keys find their fields by number.
        if (field.GetNumber() != 0 && !numbers.insert(field.GetNumber()).second)
            Raise(ec::kInvalidFieldDefinition, name);
        if (field.GetType() == fldUnknown || field.GetType() > fldVarBytes)
            Raise(ec::kInvalidFieldDefinition, name);
        if (!SizedType(field.GetType())) field.SetSize(0);
        else if (field.GetSize() > kMaxFieldSize || field.GetSize() == 0)
            Raise(ec::kInvalidFieldDefinition, name);
        if (field.GetType() != fldBCD) field.SetDecimals(0);
        // With no verifier set, the expressions are accepted unchecked.
        for (const std::string& text : {field.GetDefault(), field.GetMinimum(), field.GetMaximum()})
            if (!text.empty() && verifier != nullptr && !verifier->VerifyFieldExpression(field, text))
                RaiseError(ec::kInvalidValidity, tableName_, name);
        field.UpdateFieldSize();
        // A field that isn't stored takes no room in the record and keeps whatever offset it had.
        if (!assignOffsets || field.GetNotStored()) continue;
        // An auto-increment field is laid over the record ID at offset 5 and doesn't advance the
        // running offset.
        if (field.IsAutoIncrement()) {
            field.SetOffset(kRecordIDOffset);
            continue;
        }
        // The running offset is 32 bits wide so that a sum past 65535 is caught here instead of
        // wrapping in the 16-bit cast below.
        if (offset > UINT16_MAX) Raise(ec::kMaxRecordSize);
        field.SetOffset(static_cast<std::uint16_t>(offset));
        offset += field.SlotSize();
    }
}

// Position 0 is always the primary index, so a table without one still needs an empty definition
// there if it has secondary indexes.
void TDataCursor::VerifyIndexInformation(bool noPrimaryIndex,
                                         std::vector<TIndexDefinition>& indexes,
                                         const std::vector<TFieldDefinition>& fields) {
    std::set<std::string> names;
    for (std::size_t position = 0; position < indexes.size(); ++position) {
        TIndexDefinition& index = indexes[position];
        const bool primary = position == 0;
        const std::string name = primary ? std::string() : TrimName(index.GetName());
        const std::string shown = primary ? kPrimaryIndexName : name;
        if (primary) {
            index.SetName("");
            index.SetUnique(true);
        } else {
            if (name.empty() || !IsLetter(name[0]))
                RaiseError(ec::kInvalidIndexName, tableName_, "", name);
            if (!names.insert(Folded(name)).second)
                RaiseError(ec::kIndexExists, tableName_, "", name);
            index.SetName(name);
        }
        std::uint32_t length = 0;
        std::uint8_t count = 0;
        // A key ends at its first zero field number or after kMaxKeyFields; entries behind a zero
        // are ignored.
        for (; count < kMaxKeyFields && index.GetField(count) != 0; ++count) {
            const std::uint16_t number = index.GetField(count);
            const TFieldDefinition* field = FieldByNumber(fields, number);
            if (field == nullptr) {
                // The key then consists of the fields before the unknown one, since count is not
                // raised for it.
                if (primary && noPrimaryIndex) break;
                RaiseError(ec::kInvalidIndexField, tableName_, std::to_string(number), shown);
            }
            if (field->GetType() == fldBlob)
                RaiseError(ec::kInvalidIndexFieldType, tableName_, "", shown);
            // Each field costs one byte beyond its storage size: fields of 4 and 20 bytes give 5 +
            // 21 = 26.
            length += field->GetStorageSize() + 1u;
        }
        // Only a primary index that may be absent can have length 0; it ends with key size 0.
        const bool required = !primary || !noPrimaryIndex;
        if (length > kMaxKeyLength || (length == 0 && required))
            RaiseError(ec::kInvalidKeySize, tableName_, "", shown);
        // Non-unique keys get four more bytes, so the 26 above becomes 30. The limit was tested
        // before this addition and covers the field part alone.
        if (!index.GetUnique() && length > 0) length += kRecordIDKeyBytes;
        index.SetFieldCount(count);
        index.SetKeySize(static_cast<std::uint16_t>(length));
        index.SetRootPage(0);
        index.SetFreePage(0);
    }
}

// Name and offset are not compared, so a field that was only renamed or moved counts as unchanged.
bool TDataCursor::FieldDefinitionHasChanged(const TFieldDefinition& before,
                                            const TFieldDefinition& after) {
    return before.GetNumber() != after.GetNumber() || before.GetType() != after.GetType() ||
           before.GetSubtype() != after.GetSubtype() ||
           before.GetStorageSize() != after.GetStorageSize() ||
           before.GetStorageDecimals() != after.GetStorageDecimals() ||
           before.GetRequired() != after.GetRequired() ||
           before.GetCharCase() != after.GetCharCase() ||
           Folded(before.GetDefault()) != Folded(after.GetDefault()) ||
           Folded(before.GetMinimum()) != Folded(after.GetMinimum()) ||
           Folded(before.GetMaximum()) != Folded(after.GetMaximum());
}

// Key sizes and field counts are compared first, so both definitions need them filled in, as
// VerifyIndexInformation does. An index also counts as changed when a field in its key changed,
// even if its own settings are the same.
bool TDataCursor::IndexDefinitionHasChanged(const TIndexDefinition& before,
                                            const TIndexDefinition& after,
                                            const std::vector<TFieldDefinition>& beforeFields,
                                            const std::vector<TFieldDefinition>& afterFields) const {
    if (before.GetKeySize() != after.GetKeySize() ||
        before.GetFieldCount() != after.GetFieldCount() ||
        before.GetDescending() != after.GetDescending() ||
        before.GetCaseInsensitive() != after.GetCaseInsensitive() ||
        before.GetUnique() != after.GetUnique() ||
        before.GetCompression() != after.GetCompression())
        return true;
    for (std::uint8_t i = 0; i < after.GetFieldCount() && i < kMaxKeyFields; ++i) {
        const TFieldDefinition* now = FieldByNumber(afterFields, after.GetField(i));
        // A key field missing from the new fields is an error, while one missing from the old
        // fields just means a change.
        if (now == nullptr) RaiseError(ec::kInvalidField, tableName_);
        if (before.GetField(i) != after.GetField(i) ||
            before.GetFieldDescending(i) != after.GetFieldDescending(i))
            return true;
        const TFieldDefinition* old = FieldByNumber(beforeFields, before.GetField(i));
        if (old == nullptr || FieldDefinitionHasChanged(*old, *now)) return true;
    }
    return false;
}

// Index key fields become field positions, then every field's number
// becomes its position.
void TDataCursor::ResetFieldNumbers(std::vector<TFieldDefinition>& fields,
                                    std::vector<TIndexDefinition>& indexes) {
    // Keys are translated while the fields still have their old numbers. With fields numbered 7
    // and 3, a key on 3 becomes 2; had the fields been renumbered first, 3 would match nothing.
    for (TIndexDefinition& index : indexes) {
        for (std::uint8_t i = 0; i < index.GetFieldCount() && i < kMaxKeyFields; ++i) {
            for (std::size_t position = 0; position < fields.size(); ++position) {
                if (fields[position].GetNumber() != index.GetField(i)) continue;
                index.SetField(i, static_cast<std::uint16_t>(position + 1));
                // Stopping here keeps the new number from being matched again: with fields
                // numbered 2 and 1, a key on 2 becomes 1, and the next pass would turn it into 2.
                break;
            }
        }
    }
    for (std::size_t position = 0; position < fields.size(); ++position)
        fields[position].SetNumber(static_cast<std::uint16_t>(position + 1));
}

}  // namespace veldor::engine
