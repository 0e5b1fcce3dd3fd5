/*
 * Runs the generic dataset's state machine. A typical call settles any pending edit, fires its
 * before event, has the concrete dataset move or change the record, then updates the active buffer
 * and flags, fires the after event and notifies the data sources. The buffer, hasRecord_, Bof and
 * Eof together describe the record on view. Errors travel as exceptions, so a throwing handler
 * stops the operation where it stands.
 */
#include "platform/data/data_set.h"

#include "platform/data/stream.h"

#include <algorithm>

namespace veldor::platform {

namespace {
constexpr char kDataSetClosed[] = "Cannot perform this operation on a closed dataset";
constexpr char kDataSetOpen[] = "Cannot perform this operation on an open dataset";
constexpr char kNotEditing[] = "Dataset not in edit or insert mode";
constexpr char kEmptyDataSet[] = "Cannot perform this operation on an empty dataset";
}  // namespace

TDataSet::~TDataSet() {
    // Only the sources' pointers are cleared; no event goes out. The derived part is already
    // destroyed here, so its Internal* calls are out of reach and a derived destructor must do its
    // own closing.
    for (TDataSource* source : sources_) source->DataSetGone();
}

void TDataSet::CheckActive() const {
    if (!GetActive()) throw EDatabaseError(kDataSetClosed);
}

void TDataSet::CheckInactive() const {
    if (GetActive()) throw EDatabaseError(kDataSetOpen);
}

// Tells the links only about a real change. Open, Close and CalculateFields write state_ directly,
// so those transitions raise no deUpdateState.
void TDataSet::SetState(TDataSetState state) {
    if (state == state_) return;
    state_ = state;
    DataEvent(deUpdateState, nullptr);
}

void TDataSet::Open() {
    if (GetActive()) return;
    Fire(BeforeOpen);
    try {
        InternalOpen();
    } catch (...) {
        DestroyFields();
        throw;
    }
    state_ = dsBrowse;
    MoveToEnd(true);
    Fire(AfterOpen);
    DataEvent(deActiveChanged, nullptr);
}

void TDataSet::Close() {
    if (!GetActive()) return;
    Fire(BeforeClose);
    // Closing discards a pending edit or insert; it does not post it.
    if (state_ == dsEdit || state_ == dsInsert) InternalCancel();
    state_ = dsInactive;
    hasRecord_ = false;
    bof_ = eof_ = true;
    InternalClose();
    DestroyFields();
    Fire(AfterClose);
    DataEvent(deActiveChanged, nullptr);
}

void TDataSet::CreateFields() {
    fields_.clear();
    for (std::size_t i = 0; i < fieldDefs_.Count(); ++i)
        fields_.push_back(std::make_unique<TField>(*this, fieldDefs_.Items(i)));
    calcFieldsSize_ = 0;
    for (std::size_t i = 0; i < calcFieldDefs_.Count(); ++i) {
        TFieldDef definition = calcFieldDefs_.Items(i);
        // fields_ already holds the data fields and the earlier calculated ones, so a clash with
        // either is caught.
        if (FindField(definition.Name) != nullptr) throw EDatabaseError("Duplicate field name '" + definition.Name + "'");
        if (IsBlobFieldType(definition.DataType) || definition.DataType == ftUnknown)
            throw EDatabaseError("Field '" + definition.Name + "' cannot be a calculated field");
        definition.Kind = fkCalculated;
        definition.FieldNo = 0;
        auto field = std::make_unique<TField>(*this, definition);
        field->SetOffset(calcFieldsSize_);
        // Each field takes one flag byte plus its value: an ftInteger placed first has offset 0
        // and takes 5 bytes, an ftSmallint after it has offset 5 and takes 3, making 8 in all.
        calcFieldsSize_ += 1 + static_cast<std::size_t>(field->DataSize());
        fields_.push_back(std::move(field));
    }
}

void TDataSet::CalculateFields(std::uint8_t* buffer) {
    // Done even when no handler is set, so the concrete dataset can wipe values left from the
    // buffer's previous record.
    ClearCalcFields(buffer);
    if (!OnCalcFields || calcFieldsSize_ == 0) return;
    const TDataSetState saved = state_;
    // Keeping the outer buffer and state lets a nested calculation hand back to the one it
    // interrupted.
    std::uint8_t* const savedBuffer = calcBuffer_;
    state_ = dsCalcFields;
    calcBuffer_ = buffer;
    try {
        OnCalcFields(*this);
    } catch (...) {
        state_ = saved;
        calcBuffer_ = savedBuffer;
        throw;
    }
    state_ = saved;
    calcBuffer_ = savedBuffer;
}

void TDataSet::DestroyFields() {
    fields_.clear();
}

void TDataSet::SetRecordBufferSize(std::size_t size) {
    // Both buffers need the same size because Step swaps them.
    active_.assign(size, 0);
    scratch_.assign(size, 0);
}

TField* TDataSet::FindField(const std::string& name) const {
    for (const auto& field : fields_)
        if (SameText(field->FieldName(), name)) return field.get();
    return nullptr;
}

TField& TDataSet::FieldByName(const std::string& name) const {
    TField* field = FindField(name);
    if (field == nullptr) throw EDatabaseError("Field '" + name + "' not found");
    return *field;
}

void TDataSet::CheckBrowseMode() {
    CheckActive();
    DataEvent(deCheckBrowseMode, nullptr);
    if (state_ == dsEdit || state_ == dsInsert) {
        // An untouched insert is cancelled, so moving off a freshly appended record stores
        // nothing. Post may throw, and the calling method then stops before it has moved.
        if (modified_) Post();
        else Cancel();
    } else if (state_ == dsSetKey) {
        SetState(dsBrowse);
    }
}

void TDataSet::MoveToEnd(bool first) {
    // The cursor is parked outside the records and the read steps onto the first or last one. With
    // a single record, First gives Bof true and Eof false; with none, both are true.
    first ? InternalFirst() : InternalLast();
    hasRecord_ = GetRecord(active_.data(), first ? gmNext : gmPrior, true) == grOK;
    bof_ = first || !hasRecord_;
    eof_ = !first || !hasRecord_;
}

void TDataSet::First() {
    CheckBrowseMode();
    Fire(BeforeScroll);
    MoveToEnd(true);
    Fire(AfterScroll);
    DataEvent(deDataSetChange, nullptr);
}

void TDataSet::Last() {
    CheckBrowseMode();
    Fire(BeforeScroll);
    MoveToEnd(false);
    Fire(AfterScroll);
    DataEvent(deDataSetChange, nullptr);
}

// One record on; false (and the cursor back on the active record) at an end.
bool TDataSet::Step(TGetMode mode) {
    if (!hasRecord_) return false;
    if (GetRecord(scratch_.data(), mode, true) != grOK) {
        ReturnToActive();
        return false;
    }
    // The swap saves a copy but changes what ActiveBuffer() returns, so do not hold that pointer
    // across a move.
    active_.swap(scratch_);
    return true;
}

void TDataSet::Next() {
    CheckBrowseMode();
    if (eof_) return;
    Fire(BeforeScroll);
    // Arriving on the last record leaves Eof false; the next call fails to step and sets it, while
    // that record stays on view.
    if (Step(gmNext)) bof_ = false;
    else eof_ = true;
    Fire(AfterScroll);
    DataEvent(deDataSetScroll, nullptr);
}

void TDataSet::Prior() {
    CheckBrowseMode();
    if (bof_) return;
    Fire(BeforeScroll);
    if (Step(gmPrior)) eof_ = false;
    else bof_ = true;
    Fire(AfterScroll);
    DataEvent(deDataSetScroll, nullptr);
}

int TDataSet::MoveBy(int distance) {
    int moved = 0;
    for (; distance > 0 && !Eof(); --distance) {
        Next();
        // The step that only hits the end is not counted: from record 8 of 10, MoveBy(5) reaches 9
        // and 10, fails on the third Next and returns 2. Backward moves count as negative.
        if (!Eof()) ++moved;
    }
    for (; distance < 0 && !Bof(); ++distance) {
        Prior();
        if (!Bof()) --moved;
    }
    return moved;
}

int TDataSet::RecordCount() {
    CheckActive();
    return GetRecordCount();
}

int TDataSet::RecNo() {
    CheckActive();
    return GetRecNo();
}

void TDataSet::SetRecNo(int number) {
    CheckBrowseMode();
    Fire(BeforeScroll);
    SetRecNoTo(number);
    Resync();
    bof_ = eof_ = false;
    Fire(AfterScroll);
    DataEvent(deDataSetScroll, nullptr);
}

void TDataSet::ReturnToActive() {
    if (hasRecord_) InternalSetToRecord(active_.data());
}

void TDataSet::Resync() {
    // The order matters: the same record if it is still there, else the next, else the prior one,
    // so deleting the last record shows the one before it. Unless nothing is left, Bof and Eof
    // stay for the caller to set.
    hasRecord_ = GetRecord(active_.data(), gmCurrent, false) == grOK ||
                 GetRecord(active_.data(), gmNext, false) == grOK ||
                 GetRecord(active_.data(), gmPrior, false) == grOK;
    if (!hasRecord_) bof_ = eof_ = true;
}

void TDataSet::CursorMoved() {
    Resync();
    bof_ = eof_ = !hasRecord_;
    Fire(AfterScroll);
    DataEvent(deDataSetChange, nullptr);
}

void TDataSet::Append() {
    CheckBrowseMode();
    Fire(BeforeInsert);
    // Taken before InternalInitRecord overwrites the buffer, so that Cancel can find the way back.
    // An empty bookmark means no record was on view.
    beforeInsert_ = hasRecord_ ? GetBookmarkData(active_.data()) : TBookmark{};
    InternalInitRecord(active_.data());
    SetState(dsInsert);
    modified_ = false;
    Fire(OnNewRecord);
    Fire(AfterInsert);
    DataEvent(deDataSetChange, nullptr);
}

void TDataSet::Edit() {
    if (state_ == dsEdit || state_ == dsInsert) return;
    CheckBrowseMode();
    // With no record to edit, the call turns into an insert.
    if (!hasRecord_) return Append();
    Fire(BeforeEdit);
    RunWithErrorEvent(OnEditError, [this] { InternalEdit(); });
    SetState(dsEdit);
    modified_ = false;
    Fire(AfterEdit);
    DataEvent(deRecordChange, nullptr);
}

void TDataSet::Post() {
    CheckActive();
    DataEvent(deUpdateRecord, nullptr);
    if (state_ != dsEdit && state_ != dsInsert) {
        if (state_ == dsSetKey) return SetState(dsBrowse);
        throw EDatabaseError(kNotEditing);
    }
    Fire(BeforePost);
    // If this throws, the state stays edit or insert and modified_ is kept, so the caller can
    // correct the record and post again, or cancel.
    RunWithErrorEvent(OnPostError, [this] { InternalPost(); });
    SetState(dsBrowse);
    modified_ = false;
    Resync();
    bof_ = eof_ = !hasRecord_;
    Fire(AfterPost);
    DataEvent(deDataSetChange, nullptr);
}

void TDataSet::Cancel() {
    if (state_ != dsEdit && state_ != dsInsert) {
        if (state_ == dsSetKey) SetState(dsBrowse);
        return;
    }
    Fire(BeforeCancel);
    const bool inserting = state_ == dsInsert;
    InternalCancel();
    SetState(dsBrowse);
    modified_ = false;
    // A cancelled insert returns to the record on view before it; if there was none, Resync
    // searches from the start.
    if (inserting && !beforeInsert_.empty()) InternalGotoBookmark(beforeInsert_);
    if (inserting && beforeInsert_.empty()) InternalFirst();
    Resync();
    Fire(AfterCancel);
    DataEvent(deDataSetChange, nullptr);
}

void TDataSet::Delete() {
    CheckActive();
    // The new record has not been posted yet, so dropping it is a cancel and fires the cancel
    // events, not the delete ones.
    if (state_ == dsInsert) return Cancel();
    if (state_ == dsSetKey) SetState(dsBrowse);
    if (!hasRecord_) throw EDatabaseError(kEmptyDataSet);
    Fire(BeforeDelete);
    RunWithErrorEvent(OnDeleteError, [this] { DoDelete(); });
    Fire(AfterDelete);
    DataEvent(deDataSetChange, nullptr);
}

void TDataSet::DoDelete() {
    InternalDelete();
    SetState(dsBrowse);
    Resync();
    bof_ = eof_ = !hasRecord_;
}

void TDataSet::Refresh() {
    CheckBrowseMode();
    InternalRefresh();
    Resync();
    DataEvent(deDataSetChange, nullptr);
}

void TDataSet::RunWithErrorEvent(const TErrorEvent& event, const std::function<void()>& work) {
    // Repeats the work for as long as the handler asks for daRetry. The action starts as daFail,
    // so without a handler the first error is rethrown. Exceptions of other types pass straight
    // through.
    for (;;) {
        try {
            work();
            return;
        } catch (const EDatabaseError& error) {
            TDataAction action = daFail;
            if (event) event(*this, error, action);
            if (action != daRetry) throw;
        }
    }
}

TBookmark TDataSet::GetBookmark() {
    CheckActive();
    return hasRecord_ ? GetBookmarkData(active_.data()) : TBookmark{};
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
    if (bookmark.empty()) return;
    CheckBrowseMode();
    Fire(BeforeScroll);
    InternalGotoBookmark(bookmark);
    CursorMoved();
}

bool TDataSet::BookmarkValid(const TBookmark&) {
    return false;
}

int TDataSet::CompareBookmarks(const TBookmark&, const TBookmark&) {
    return 0;
}

bool TDataSet::Locate(const std::string&, const std::vector<TVariant>&, TLocateOptions) {
    return false;
}

std::vector<TVariant> TDataSet::Lookup(const std::string&, const std::vector<TVariant>&,
                                       const std::string& resultFields) {
    // One default value per requested name, so the result has the expected length even without a
    // match.
    return std::vector<TVariant>(SplitFieldNames(resultFields).size());
}

bool TDataSet::FindRecord(bool, bool) {
    return false;
}

bool TDataSet::FindFirst() {
    CheckBrowseMode();
    Fire(BeforeScroll);
    // The search may have moved the cursor, so a miss puts it back on the active record; the
    // buffer and flags were not touched.
    if (!FindRecord(true, true)) return ReturnToActive(), false;
    CursorMoved();
    return true;
}

bool TDataSet::FindLast() {
    CheckBrowseMode();
    Fire(BeforeScroll);
    if (!FindRecord(true, false)) return ReturnToActive(), false;
    CursorMoved();
    return true;
}

bool TDataSet::FindNext() {
    CheckBrowseMode();
    Fire(BeforeScroll);
    // A relative search has to start from the record on view, wherever earlier reads left the
    // cursor.
    ReturnToActive();
    if (!FindRecord(false, true)) return ReturnToActive(), false;
    CursorMoved();
    return true;
}

bool TDataSet::FindPrior() {
    CheckBrowseMode();
    Fire(BeforeScroll);
    ReturnToActive();
    if (!FindRecord(false, false)) return ReturnToActive(), false;
    CursorMoved();
    return true;
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField&, TBlobStreamMode) {
    return std::make_unique<TMemoryStream>();
}

void TDataSet::AddDataSource(TDataSource* source) {
    if (std::find(sources_.begin(), sources_.end(), source) == sources_.end())
        sources_.push_back(source);
}

void TDataSet::RemoveDataSource(TDataSource* source) {
    std::erase(sources_, source);
}

void TDataSet::DataEvent(TDataEvent event, TField* field) {
    // CheckBrowseMode reads this flag to choose between Post and Cancel.
    if (event == deFieldChange) modified_ = true;
    const std::vector<TDataSource*> sources = sources_;
    for (TDataSource* source : sources) source->NotifyLinks(event, field);
}

}  // namespace veldor::platform
