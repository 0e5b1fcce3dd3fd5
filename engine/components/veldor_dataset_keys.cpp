// TVELDORDataSet: key buffers (values for key searches and ranges) and the
// cursor range built from them.
#include "engine/components/veldor_dataset.h"

#include <algorithm>

namespace veldor::engine {

namespace {

// The field count matters as well as the bytes: the same record used with one key field or with
// two describes different ranges.
bool SameKey(const TKeyBuffer& a, const TKeyBuffer& b) {
    return a.modified == b.modified && a.fieldCount == b.fieldCount && a.record == b.record;
}

}  // namespace

// Starts filling a key buffer: until PostKeyBuffer, field writes go into the chosen buffer instead
// of a row.
void TVELDORDataSet::SetKeyBuffer(TKeyIndex index, bool clear) {
    CheckBrowseMode();
    keyIndex_ = index;
    // Saved before the clearing below, so that PostKeyBuffer(false) can bring the old values back.
    // There is one save slot, so each call must be finished before the next.
    keyBuffers_[kiSave] = keyBuffers_[index];
    if (clear) {
        cursor_->ClearRecord(keyBuffers_[index].record.data());
        keyBuffers_[index].modified = false;
        keyBuffers_[index].fieldCount = 0;
    }
    SetState(platform::dsSetKey);
    DataEvent(platform::deDataSetChange, nullptr);
}

void TVELDORDataSet::PostKeyBuffer(bool commit) {
    DataEvent(platform::deCheckBrowseMode, nullptr);
    if (!commit) keyBuffers_[keyIndex_] = keyBuffers_[kiSave];
    SetState(platform::dsBrowse);
    DataEvent(platform::deDataSetChange, nullptr);
}

// One value per leading field of the current index.
void TVELDORDataSet::SetKeyFields(TKeyIndex index, const std::vector<platform::TVariant>& values) {
    if (values.size() > indexFields_.size())
        throw platform::EDatabaseError("Too many key values for the index");
    SetKeyBuffer(index, true);
    try {
        // In dsSetKey state SetValue ends up in SetFieldData, which writes to this key buffer.
        for (std::size_t i = 0; i < values.size(); ++i) indexFields_[i]->SetValue(values[i]);
        keyBuffers_[index].fieldCount = static_cast<std::int32_t>(values.size());
        // Set explicitly because an empty value list never reaches SetFieldData, which would
        // otherwise set the mark.
        keyBuffers_[index].modified = true;
    } catch (...) {
        PostKeyBuffer(false);
        throw;
    }
    PostKeyBuffer(true);
}

// Refers to the buffer last chosen by SetKeyBuffer, also after it was posted.
std::int32_t TVELDORDataSet::GetKeyFieldCount() const {
    return keyBuffers_[keyIndex_].fieldCount;
}

void TVELDORDataSet::SetKeyFieldCount(std::int32_t count) {
    // With an index of three fields, 5 becomes 3 and -1 becomes 0.
    keyBuffers_[keyIndex_].fieldCount =
        std::clamp<std::int32_t>(count, 0, static_cast<std::int32_t>(indexFields_.size()));
}

bool TVELDORDataSet::SetCursorRange() {
    TKeyBuffer& start = keyBuffers_[kiRangeStart];
    TKeyBuffer& end = keyBuffers_[kiRangeEnd];
    // Comparing the requested bounds with those in force saves resetting the cursor when nothing
    // changed.
    if (SameKey(start, keyBuffers_[kiCurRangeStart]) && SameKey(end, keyBuffers_[kiCurRangeEnd]))
        return false;
    // A bound that was not modified is passed as null, not as a cleared record, which would be a
    // key of blank values.
    cursor_->SetRange(false, start.modified ? start.record.data() : nullptr,
                      static_cast<std::uint16_t>(start.fieldCount),
                      end.modified ? end.record.data() : nullptr, static_cast<std::uint16_t>(end.fieldCount));
    keyBuffers_[kiCurRangeStart] = start;
    keyBuffers_[kiCurRangeEnd] = end;
    lookupCursor_.reset();
    return true;
}

void TVELDORDataSet::ResetCursorRange() {
    cursor_->ResetRange();
    // Only the record of the bounds in force is cleared. The requested bounds stay, so
    // SetCursorRange can apply them again.
    for (TKeyIndex index : {kiCurRangeStart, kiCurRangeEnd}) {
        cursor_->ClearRecord(keyBuffers_[index].record.data());
        keyBuffers_[index].modified = false;
        keyBuffers_[index].fieldCount = 0;
    }
    lookupCursor_.reset();
}

// Start and end get the same values, so the range holds just the details of one master record: for
// a master value of 1204 both buffers hold 1204 with a field count of 1.
bool TVELDORDataSet::SetLinkRanges(const std::vector<platform::TField*>& masterFields) {
    if (masterFields.size() > indexFields_.size())
        throw platform::EDatabaseError("Too many master fields for the detail index");
    for (TKeyIndex index : {kiRangeStart, kiRangeEnd}) {
        SetKeyBuffer(index, true);
        try {
            for (std::size_t i = 0; i < masterFields.size(); ++i)
                indexFields_[i]->SetValue(masterFields[i]->Value());
        } catch (...) {
            // Restores this buffer and leaves dsSetKey state before the exception goes on; the
            // cursor's range is not touched yet.
            PostKeyBuffer(false);
            throw;
        }
        keyBuffers_[index].fieldCount = static_cast<std::int32_t>(masterFields.size());
        keyBuffers_[index].modified = true;
        PostKeyBuffer(true);
    }
    // False when the master's values equal those of the range in force.
    return SetCursorRange();
}

}  // namespace veldor::engine
