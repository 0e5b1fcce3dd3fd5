// TVELDORDataSet: Locate and Lookup (through an index when one fits, else
// through a temporary filter) and the find-first/last/next/prior moves.
#include "engine/components/veldor_dataset.h"

#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_types.h"
#include "engine/storage/index_file.h"

#include <algorithm>
#include <cctype>

namespace veldor::engine {

using platform::TField;
using platform::TLocateOptions;
using platform::TVariant;

namespace {

std::string Upper(std::string text) {
    // toupper is undefined for negative values, which a plain char can hold for bytes above 127,
    // hence the cast.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Compares one field of the current filter record with one wanted value. An empty wanted value
// matches only a null field, and a null field matches nothing else.
bool ValueMatches(const TField& field, const TVariant& wanted, TLocateOptions options, bool last) {
    if (std::holds_alternative<std::monostate>(wanted)) return field.IsNull();
    if (field.IsNull()) return false;
    if (platform::IsStringFieldType(field.DataType()) || field.IsBlob()) {
        std::string have = field.AsString();
        std::string want = std::holds_alternative<std::string>(wanted) ? std::get<std::string>(wanted) : "";
        if (options & platform::loCaseInsensitive) have = Upper(have), want = Upper(want);
        // Only the last key field may match by its beginning: "Smi" finds "Smith", but a stored
        // "Sm" is shorter than the wanted text and does not match.
        if (last && (options & platform::loPartialKey)) return have.compare(0, want.size(), want) == 0;
        return have == want;
    }
    if (const auto* flag = std::get_if<bool>(&wanted)) return field.AsBoolean() == *flag;
    // Numbers are compared as floating point, so an integer value also matches a float or BCD
    // field.
    if (const auto* number = std::get_if<std::int64_t>(&wanted)) return field.AsFloat() == static_cast<double>(*number);
    if (const auto* real = std::get_if<double>(&wanted)) return field.AsFloat() == *real;
    return field.AsString() == std::get<std::string>(wanted);
}

}  // namespace

// True when the names are the leading fields of the current index in the same order. With an index
// on LastName and FirstName, "LastName" fits but "FirstName" does not.
bool TVELDORDataSet::MapsToIndex(const std::string& keyFields, bool caseInsensitive) const {
    const std::vector<std::string> names = platform::SplitFieldNames(keyFields);
    if (names.empty() || names.size() > indexFields_.size()) return false;
    bool hasText = false;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!platform::SameText(indexFields_[i]->FieldName(), names[i])) return false;
        hasText = hasText || platform::IsStringFieldType(indexFields_[i]->DataType());
    }
    // Case sensitivity counts only when a text field takes part; a purely numeric key fits an
    // index of either kind.
    return !hasText || caseInsensitive == indexCaseInsensitive_;
}

// A clone of the cursor on the index made of exactly these fields; none
// while a range is set.
TDataCursor* TVELDORDataSet::LookupCursorFor(const std::string& keyFields, bool caseInsensitive) {
    // With a range set, the caller falls back to reading through the dataset's own cursor, which
    // keeps to that range.
    if (cursor_->GetRangeActive()) return nullptr;
    if (lookupCursor_ && platform::SameText(lookupFields_, keyFields) && lookupCaseInsensitive_ == caseInsensitive)
        return lookupCursor_.get();
    const std::vector<std::uint16_t> numbers = FieldNumbers(keyFields);
    TIndexFile& file = cursor_->GetTable()->IndexFile();
    if (!file.GetIsOpen()) return nullptr;
    // Slot 0 is the primary index and is passed over when the table has none. The other indexes
    // follow up to and including the index count.
    for (std::uint8_t slot = file.GetNoPrimaryIndex() ? 1 : 0; slot <= file.GetIndexCount(); ++slot) {
        const TIndexDefinition index = file.GetIndexDefinition(slot);
        // Requires the same number of fields, unlike MapsToIndex, which accepts a leading part of
        // the index.
        if (index.GetFieldCount() != numbers.size()) continue;
        bool same = true, hasText = false;
        for (std::size_t i = 0; i < numbers.size() && same; ++i) {
            same = index.GetField(i) == numbers[i];
            hasText = hasText || cursor_->GetFieldDefinition(numbers[i]).GetType() == fldString;
        }
        if (!same || (hasText && index.GetCaseInsensitive() != caseInsensitive)) continue;
        // Searching on a clone leaves the index order and position of the dataset's own cursor
        // alone.
        lookupCursor_ = cursor_->CloneCursor();
        lookupCursor_->SetIndexPos(slot);
        lookupFields_ = keyFields;
        lookupCaseInsensitive_ = caseInsensitive;
        return lookupCursor_.get();
    }
    return nullptr;
}

// The values go into a cleared record; a partial last string matches by
// its length.
void TVELDORDataSet::RecordFieldValues(std::uint8_t* record, const std::vector<std::uint16_t>& numbers,
                                       const std::vector<TVariant>& values, TLocateOptions options,
                                       std::uint16_t& partial) {
    cursor_->ClearRecord(record);
    partial = 0;
    filterRecord_.assign(record, record + recordSize_);
    const platform::TDataSetState saved = State();
    // Filter state sends the SetValue calls below to filterRecord_, so the values get the same
    // conversion and checks as ordinary field writes without touching a row.
    SetState(platform::dsFilter);
    try {
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            TField* field = nullptr;
            for (std::size_t f = 0; f < FieldCount() && field == nullptr; ++f)
                if (FieldNumber(Fields(f)) == numbers[i]) field = &Fields(f);
            const bool readOnly = field->ReadOnly();
            // CheckCanWrite refuses read-only fields in filter state too, yet such a field is a
            // valid search key.
            field->SetReadOnly(false);
            field->SetValue(values[i]);
            field->SetReadOnly(readOnly);
            const bool last = i + 1 == numbers.size();
            if (last && (options & platform::loPartialKey) && platform::IsStringFieldType(field->DataType()) &&
                std::holds_alternative<std::string>(values[i]))
                partial = static_cast<std::uint16_t>(std::get<std::string>(values[i]).size());
        }
    } catch (...) {
        SetState(saved);
        throw;
    }
    SetState(saved);
    // The caller's buffer is filled only once all the values have been converted.
    std::copy(filterRecord_.begin(), filterRecord_.end(), record);
}

bool TVELDORDataSet::LocateByIndex(TDataCursor& cursor, const std::string& keyFields,
                                   const std::vector<TVariant>& values, TLocateOptions options) {
    const std::vector<std::uint16_t> numbers = FieldNumbers(keyFields);
    std::vector<std::uint8_t> record(recordSize_, 0);
    std::uint16_t partial = 0;
    RecordFieldValues(record.data(), numbers, values, options, partial);
    // A partly matched last field is not counted as a full one. For LastName and FirstName with
    // "Smith" and a partial "Jo", Find gets one full field and a partial length of 2; without
    // partial matching it gets two full fields and 0.
    const auto full = static_cast<std::uint16_t>(partial > 0 ? numbers.size() - 1 : numbers.size());
    return cursor.Find(false, record.data(), full, false, partial, nullptr);
}

// No index fits: the records are read in the dataset's order (its range and
// filters apply) until one matches.
bool TVELDORDataSet::LocateByFilter(const std::string& keyFields, const std::vector<TVariant>& values,
                                    TLocateOptions options) {
    std::vector<TField*> fields;
    for (const std::string& name : platform::SplitFieldNames(keyFields)) fields.push_back(&FieldByName(name));
    const platform::TDataSetState saved = State();
    filterRecord_.assign(recordSize_, 0);
    // Starts at the beginning whatever the current position, so the first match in the dataset's
    // order is found. The cost grows with the number of records read.
    cursor_->SetToBegin();
    bool found = false;
    // ValueMatches reads through the field objects, which see filterRecord_ only in this state.
    SetState(platform::dsFilter);
    try {
        while (!found && cursor_->GetNextRecord(filterRecord_.data()) == ec::kSuccess) {
            found = true;
            // Stops at the first field that differs, so all the key fields must match.
            for (std::size_t i = 0; i < fields.size() && found; ++i)
                found = ValueMatches(*fields[i], values[i], options, i + 1 == fields.size());
        }
    } catch (...) {
        SetState(saved);
        throw;
    }
    SetState(saved);
    return found;
}

// Tries the current index, then another index through a clone, then a record-by-record search.
// foundOn tells which cursor stands on the match. The first and last ways move the dataset's own
// cursor even when moveDataSet is false, so callers have to bring it back.
bool TVELDORDataSet::LocateRecord(const std::string& keyFields, const std::vector<TVariant>& values,
                                  TLocateOptions options, bool moveDataSet, TDataCursor*& foundOn) {
    CheckBrowseMode();
    if (values.size() != platform::SplitFieldNames(keyFields).size())
        throw platform::EDatabaseError("Locate needs one value per field");
    const bool caseInsensitive = (options & platform::loCaseInsensitive) != 0;
    lookupFields_ = keyFields;
    foundOn = cursor_.get();
    if (MapsToIndex(keyFields, caseInsensitive))
        return LocateByIndex(*cursor_, keyFields, values, options);
    if (TDataCursor* lookup = LookupCursorFor(keyFields, caseInsensitive)) {
        foundOn = lookup;
        if (!LocateByIndex(*lookup, keyFields, values, options)) return false;
        // The match was made on the clone, so the dataset's cursor is moved to the same record.
        // Lookup skips this and reads from the clone directly.
        if (moveDataSet) Check(cursor_->SetToRecordBuffer(*lookup));
        return true;
    }
    return LocateByFilter(keyFields, values, options);
}

bool TVELDORDataSet::Locate(const std::string& keyFields, const std::vector<TVariant>& values,
                            TLocateOptions options) {
    TDataCursor* foundOn = nullptr;
    if (!LocateRecord(keyFields, values, options, true, foundOn)) {
        // A failed search may have left the cursor somewhere else; this brings it back to the
        // active record.
        ReturnToActive();
        return false;
    }
    CursorMoved();
    return true;
}

std::vector<TVariant> TVELDORDataSet::Lookup(const std::string& keyFields, const std::vector<TVariant>& values,
                                             const std::string& resultFields) {
    // Sized before the search, so a failed lookup still returns one default value for each result
    // field.
    std::vector<TVariant> result(platform::SplitFieldNames(resultFields).size());
    TDataCursor* source = nullptr;
    if (!LocateRecord(keyFields, values, 0, false, source)) return ReturnToActive(), result;
    filterRecord_.assign(recordSize_, 0);
    // Read from the cursor that made the match, which can be the clone. The record goes to
    // filterRecord_, so the active row buffer is not disturbed.
    Check(source->GetCurrentRecord(filterRecord_.data(), false));
    const platform::TDataSetState saved = State();
    // Needed for FieldByName(...).Value() to read the found record instead of the active row.
    SetState(platform::dsFilter);
    const std::vector<std::string> names = platform::SplitFieldNames(resultFields);
    for (std::size_t i = 0; i < names.size(); ++i) result[i] = FieldByName(names[i]).Value();
    SetState(saved);
    // The search may have moved the dataset's own cursor, and a lookup must not change the current
    // record.
    ReturnToActive();
    return result;
}

// Moves the cursor to the first, last, next or prior record that passes the filters, even while
// Filtered is off. The filters are then active for this one move only and are switched off again
// on success and on failure alike.
bool TVELDORDataSet::FindRecord(bool restart, bool goForward) {
    const bool temporary = !GetFiltered();
    if (temporary) ActivateFilters(true);
    // The cursor needs somewhere to put the record; only its new position and the result code
    // matter here.
    std::vector<std::uint8_t> record(recordSize_, 0);
    std::uint16_t code = 0;
    try {
        // Without a restart the search goes on from where the cursor stands.
        if (restart) goForward ? cursor_->SetToBegin() : cursor_->SetToEnd();
        code = goForward ? cursor_->GetNextRecord(record.data()) : cursor_->GetPriorRecord(record.data());
    } catch (...) {
        if (temporary) ActivateFilters(false);
        throw;
    }
    if (temporary) ActivateFilters(false);
    return code == ec::kSuccess;
}

}  // namespace veldor::engine
