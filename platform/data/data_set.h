// TDataSet: the data-access layer's generic dataset. It keeps the state
// (inactive, browse, edit, insert, set-key, ...), one active record buffer
// with the Bof/Eof flags, the field objects and the definition collections,
// the filter settings and the events, and runs every operation through the
// Internal* and record-level calls a concrete dataset supplies. Field values
// are read and written by the concrete dataset in the active buffer.
#pragma once

#include "platform/data/data_link.h"
#include "platform/data/database_error.h"
#include "platform/data/field.h"
#include "platform/data/field_defs.h"
#include "platform/data/field_type.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace veldor::platform {

class TStream;

using TBookmark = std::vector<std::uint8_t>;

class TDataSet {
public:
    using TNotifyEvent = std::function<void(TDataSet& dataSet)>;
    using TFilterRecordEvent = std::function<void(TDataSet& dataSet, bool& accept)>;
    using TErrorEvent = std::function<void(TDataSet& dataSet, const EDatabaseError& error,
                                           TDataAction& action)>;

    TDataSet() = default;
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    bool GetActive() const { return state_ != dsInactive; }
    void SetActive(bool value) { value ? Open() : Close(); }
    void Open();
    void Close();
    TDataSetState State() const { return state_; }

    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    bool IsEmpty() const { return !hasRecord_ && state_ != dsInsert; }
    int RecordCount();
    int RecNo();
    void SetRecNo(int number);

    std::size_t FieldCount() const { return fields_.size(); }
    TField& Fields(std::size_t index) const { return *fields_.at(index); }
    TField& FieldByName(const std::string& name) const;
    TField* FindField(const std::string& name) const;
    TFieldDefs& FieldDefs() { return fieldDefs_; }
    // Calculated fields, defined while the dataset is closed; at open they
    // follow the data fields. Each takes a has-a-value byte and its native
    // value in the calculated-field area of every record buffer.
    TFieldDefs& CalcFieldDefs() { return calcFieldDefs_; }
    std::size_t CalcFieldsSize() const { return calcFieldsSize_; }
    TIndexDefs& IndexDefs() { return indexDefs_; }

    void Append();
    void Insert() { Append(); }
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    void Refresh();
    // Posts a pending change; raises on a closed dataset.
    void CheckBrowseMode();
    bool Modified() const { return modified_; }

    TBookmark GetBookmark();
    void GotoBookmark(const TBookmark& bookmark);
    virtual bool BookmarkValid(const TBookmark& bookmark);
    virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b);

    virtual bool Locate(const std::string& keyFields, const std::vector<TVariant>& values,
                        TLocateOptions options);
    // The result fields' values of the first matching record (nulls when none).
    virtual std::vector<TVariant> Lookup(const std::string& keyFields,
                                         const std::vector<TVariant>& values,
                                         const std::string& resultFields);
    bool FindFirst();
    bool FindLast();
    bool FindNext();
    bool FindPrior();

    const std::string& GetFilter() const { return filterText_; }
    void SetFilter(const std::string& text) { SetFilterText(text); }
    bool GetFiltered() const { return filtered_; }
    virtual void SetFiltered(bool value) { filtered_ = value; }
    TFilterOptions GetFilterOptions() const { return filterOptions_; }
    virtual void SetFilterOptions(TFilterOptions options) { filterOptions_ = options; }
    const TFilterRecordEvent& GetOnFilterRecord() const { return onFilterRecord_; }
    virtual void SetOnFilterRecord(TFilterRecordEvent event) { onFilterRecord_ = std::move(event); }

    TNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert,
        BeforeEdit, AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete,
        AfterDelete, BeforeScroll, AfterScroll, OnCalcFields, OnNewRecord;
    TErrorEvent OnPostError, OnEditError, OnDeleteError;

    // Field values in the native forms TField describes.
    virtual bool GetFieldData(const TField& field, void* buffer) = 0;
    virtual void SetFieldData(TField& field, const void* buffer) = 0;
    virtual std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode);

    // For data sources.
    void AddDataSource(TDataSource* source);
    void RemoveDataSource(TDataSource* source);
    void DataEvent(TDataEvent event, TField* field);

protected:
    // Opens the handle, fills FieldDefs, creates the fields and sizes the buffer.
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual TGetResult GetRecord(std::uint8_t* buffer, TGetMode mode, bool doCheck) = 0;
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    virtual void InternalInitRecord(std::uint8_t* buffer) = 0;
    virtual void InternalEdit() {}
    virtual void InternalPost() = 0;
    virtual void InternalCancel() {}
    virtual void InternalDelete() = 0;
    virtual void InternalRefresh() {}
    // Puts the cursor back on the record the buffer holds.
    virtual void InternalSetToRecord(const std::uint8_t* buffer) = 0;
    virtual TBookmark GetBookmarkData(const std::uint8_t* buffer) = 0;
    virtual void InternalGotoBookmark(const TBookmark& bookmark) = 0;
    virtual int GetRecordCount() { return -1; }
    virtual int GetRecNo() { return -1; }
    virtual void SetRecNoTo(int) {}
    virtual bool FindRecord(bool restart, bool goForward);
    virtual void SetFilterText(const std::string& text) { filterText_ = text; }

    void SetState(TDataSetState state);
    void CheckActive() const;
    void CheckInactive() const;
    void CreateFields();
    void DestroyFields();
    // Clears the calculated fields of `buffer` and runs OnCalcFields on it in
    // the calculate state; the state before comes back, also on an error.
    void CalculateFields(std::uint8_t* buffer);
    virtual void ClearCalcFields(std::uint8_t*) {}
    // The buffer being calculated (calculate state only).
    std::uint8_t* CalcBuffer() { return calcBuffer_; }
    void SetRecordBufferSize(std::size_t size);
    std::uint8_t* ActiveBuffer() { return active_.data(); }
    const std::uint8_t* ActiveBuffer() const { return active_.data(); }
    bool HasRecord() const { return hasRecord_; }
    void SetModified(bool value) { modified_ = value; }
    // Re-reads the record under the cursor into the active buffer, or the
    // next or prior one when it went away.
    void Resync();
    // Shows the record the cursor was moved to (a search or a key move).
    void CursorMoved();
    // Back to the record on view after a move that found nothing.
    void ReturnToActive();
    // Runs `work`, asking `event` what to do when it fails.
    void RunWithErrorEvent(const TErrorEvent& event, const std::function<void()>& work);

private:
    void Fire(const TNotifyEvent& event) {
        if (event) event(*this);
    }
    void MoveToEnd(bool first);
    bool Step(TGetMode mode);
    void DoDelete();

    TDataSetState state_ = dsInactive;
    TFieldDefs fieldDefs_;
    TFieldDefs calcFieldDefs_;
    std::size_t calcFieldsSize_ = 0;
    std::uint8_t* calcBuffer_ = nullptr;
    TIndexDefs indexDefs_;
    std::vector<std::unique_ptr<TField>> fields_;
    std::vector<std::uint8_t> active_;
    std::vector<std::uint8_t> scratch_;
    bool hasRecord_ = false;
    bool bof_ = true;
    bool eof_ = true;
    bool modified_ = false;
    TBookmark beforeInsert_;
    std::string filterText_;
    bool filtered_ = false;
    TFilterOptions filterOptions_ = 0;
    TFilterRecordEvent onFilterRecord_;
    std::vector<TDataSource*> sources_;
};

}  // namespace veldor::platform
