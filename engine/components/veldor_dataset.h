// TVELDORDataSet: the platform dataset over one TDataCursor. Every
// record-level operation of the platform maps onto one cursor call; field
// values move between the cursor's record encoding and the platform's
// native forms here. Subclasses open the cursor (CreateHandle).
//
// Record buffer of a row: the cursor's logical record, then the calculated-
// field area, then the record-info block (32-bit record number, one-byte
// bookmark flag), then the bookmark.
// Six key buffers (TKeyIndex) hold field values for key searches and ranges.
// A dataset is used by one thread at a time, like its session.
#pragma once

#include "engine/components/veldor_database.h"
#include "engine/cursor/data_cursor.h"
#include "platform/data/data_set.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace veldor::engine {

enum TFilterOptimizeLevel : int { foNone, foPartial, foFull };
enum TKeyIndex : int { kiLookup, kiRangeStart, kiRangeEnd, kiCurRangeStart, kiCurRangeEnd, kiSave };
constexpr std::size_t kKeyBufferCount = 6;

// Bookmark flags of the record-info block.
enum TBookmarkFlag : std::uint8_t { bfCurrent = 0, bfBOF = 1, bfEOF = 2, bfInserted = 3 };

struct TKeyBuffer {
    bool modified = false;
    std::int32_t fieldCount = 0;
    std::vector<std::uint8_t> record;
};

// The platform type of an engine field (type, subtype); ftUnknown for
// fields a dataset does not expose.
platform::TFieldType PlatformFieldType(const TFieldDefinition& field);

class TVELDORDataSet : public platform::TDataSet, public TVELDORDatabaseClient {
public:
    ~TVELDORDataSet() override;

    bool GetAutoCalcFields() const { return autoCalcFields_; }
    void SetAutoCalcFields(bool value) { autoCalcFields_ = value; }
    bool GetAutoDisplayLabels() const { return autoDisplayLabels_; }
    void SetAutoDisplayLabels(bool value) { autoDisplayLabels_ = value; }
    bool GetCopyOnAppend() const { return copyOnAppend_; }
    void SetCopyOnAppend(bool value) { copyOnAppend_ = value; }

    // The open cursor, nullptr while closed.
    TDataCursor* Handle() const { return cursor_.get(); }
    TFilterOptimizeLevel FilterOptimizeLevel() const;
    void SetSuppressAutoIncValues(bool value);
    void FlushBuffers();

    bool GetFieldData(const platform::TField& field, void* buffer) override;
    // The field's value as the record holds it (little-endian, BCD as
    // stored, a BLOB's reference) into `raw` (kMaxNativeSize bytes); false
    // when it has none. For readers that need the exact stored form.
    bool GetRecordFieldData(const platform::TField& field, std::uint8_t* raw);
    const TFieldDefinition& FieldDefinition(const platform::TField& field) const;
    void SetFieldData(platform::TField& field, const void* buffer) override;
    std::unique_ptr<platform::TStream> CreateBlobStream(platform::TField& field,
                                                        platform::TBlobStreamMode mode) override;
    bool BookmarkValid(const platform::TBookmark& bookmark) override;
    int CompareBookmarks(const platform::TBookmark& a, const platform::TBookmark& b) override;

    bool Locate(const std::string& keyFields, const std::vector<platform::TVariant>& values,
                platform::TLocateOptions options) override;
    std::vector<platform::TVariant> Lookup(const std::string& keyFields,
                                           const std::vector<platform::TVariant>& values,
                                           const std::string& resultFields) override;

    void SetFiltered(bool value) override;
    void SetFilterOptions(platform::TFilterOptions options) override;
    void SetOnFilterRecord(TFilterRecordEvent event) override;

    // Text between the client's UTF-8 ("ANSI") and the table's code page
    // ("native", the code page of the table's language); unconvertible text
    // raises. The Buf forms write at most size - 1 bytes of whole characters
    // and a terminating zero, and answer the bytes written. Comparisons use
    // the table's collation, over at most `length` characters when given.
    std::string AnsiToNative(const std::string& text) const;
    std::size_t AnsiToNativeBuf(const char* source, char* dest, std::size_t size) const;
    std::string NativeToAnsi(const std::string& text) const;
    std::size_t NativeToAnsiBuf(const char* source, char* dest, std::size_t size) const;
    int NativeCompareStr(const std::string& a, const std::string& b, std::size_t length = 0) const;
    int NativeCompareText(const std::string& a, const std::string& b, std::size_t length = 0) const;

    // Key buffers and ranges.
    void SetKeyBuffer(TKeyIndex index, bool clear);
    void PostKeyBuffer(bool commit);
    void SetKeyFields(TKeyIndex index, const std::vector<platform::TVariant>& values);
    std::int32_t GetKeyFieldCount() const;
    void SetKeyFieldCount(std::int32_t count);
    // False when the range did not change.
    bool SetCursorRange();
    void ResetCursorRange();
    // Both range buffers from the master's fields, one per key field.
    bool SetLinkRanges(const std::vector<platform::TField*>& masterFields);
    // The fields of the current index, in key order.
    const std::vector<platform::TField*>& IndexFields() const { return indexFields_; }

    // Closing the database closes its datasets.
    void CloseForDatabase() override { Close(); }

protected:
    friend class TVELDORBlobStream;
    // Opens the subclass's cursor; nullptr when it could not be made.
    virtual std::unique_ptr<TDataCursor> CreateHandle() = 0;
    // A result-set cursor belongs to the query engine.
    virtual bool HandleIsResultSet() const { return false; }
    // Called before the first change of a record (edit, insert, delete).
    virtual void BeforeChange() {}

    void InternalOpen() override;
    void InternalClose() override;
    platform::TGetResult GetRecord(std::uint8_t* buffer, platform::TGetMode mode,
                                   bool doCheck) override;
    void InternalFirst() override;
    void InternalLast() override;
    void InternalInitRecord(std::uint8_t* buffer) override;
    void ClearCalcFields(std::uint8_t* buffer) override;
    void InternalEdit() override;
    void InternalPost() override;
    void InternalCancel() override;
    void InternalDelete() override;
    void InternalRefresh() override;
    void InternalSetToRecord(const std::uint8_t* buffer) override;
    platform::TBookmark GetBookmarkData(const std::uint8_t* buffer) override;
    void InternalGotoBookmark(const platform::TBookmark& bookmark) override;
    int GetRecordCount() override;
    int GetRecNo() override;
    void SetRecNoTo(int number) override;
    bool FindRecord(bool restart, bool goForward) override;
    void SetFilterText(const std::string& text) override;

    // After the cursor switched index: range dropped, key fields re-read.
    void SwitchedIndex();
    void ReadIndexFields();
    bool IndexCaseInsensitive() const { return indexCaseInsensitive_; }
    TKeyBuffer& KeyBuffer(TKeyIndex index) { return keyBuffers_[index]; }
    TKeyIndex CurrentKeyIndex() const { return keyIndex_; }
    // The record buffer field access works on in the current state.
    std::uint8_t* RecordBuffer();
    std::uint16_t FieldNumber(const platform::TField& field) const;
    // Fills a cleared record from values for the named fields.
    std::vector<std::uint16_t> FieldNumbers(const std::string& names) const;
    void DropLookupCursor() { lookupCursor_.reset(); }
    // A new cursor on the same table after the table was replaced under the
    // old one; the dataset's filters are made again, range and key buffers go.
    void ReplaceHandle();
    void CloseHandle();

    std::unique_ptr<TDataCursor> cursor_;

private:
    void BuildFieldDefs();
    // Where the record-info block starts: after the record and the
    // calculated-field area.
    std::size_t InfoOffset() const { return recordSize_ + CalcFieldsSize(); }
    void CopyFieldValues(const std::uint8_t* from, std::uint8_t* to);
    // The row buffer whose calculated-field area field access uses.
    std::uint8_t* CalcRow();
    bool GetCalcFieldData(const platform::TField& field, void* buffer);
    void SetCalcFieldData(platform::TField& field, const void* buffer);
    std::uint16_t NativeCodePage() const;
    void CreateFilters();
    void DropFilters();
    void ActivateFilters(bool on);
    void ReplaceExpressionFilter();
    void ReplaceCallbackFilter();
    static bool FilterCallback(void* context, const std::uint8_t* record, std::int32_t number);
    void CheckCanWrite(platform::TField& field) const;
    void RecordFieldValues(std::uint8_t* record, const std::vector<std::uint16_t>& numbers,
                           const std::vector<platform::TVariant>& values,
                           platform::TLocateOptions options, std::uint16_t& partial);
    bool LocateRecord(const std::string& keyFields, const std::vector<platform::TVariant>& values,
                      platform::TLocateOptions options, bool moveDataSet, TDataCursor*& foundOn);
    bool LocateByIndex(TDataCursor& cursor, const std::string& keyFields,
                       const std::vector<platform::TVariant>& values,
                       platform::TLocateOptions options);
    bool LocateByFilter(const std::string& keyFields, const std::vector<platform::TVariant>& values,
                        platform::TLocateOptions options);
    TDataCursor* LookupCursorFor(const std::string& keyFields, bool caseInsensitive);
    bool MapsToIndex(const std::string& keyFields, bool caseInsensitive) const;

    std::uint32_t recordSize_ = 0;
    std::uint16_t bookmarkSize_ = 0;
    std::array<TKeyBuffer, kKeyBufferCount> keyBuffers_;
    TKeyIndex keyIndex_ = kiLookup;
    std::vector<platform::TField*> indexFields_;
    bool indexCaseInsensitive_ = false;
    std::vector<std::uint8_t> filterRecord_;
    TFilter* expressionFilter_ = nullptr;
    TFilter* callbackFilter_ = nullptr;
    std::unique_ptr<TDataCursor> lookupCursor_;
    std::string lookupFields_;
    bool lookupCaseInsensitive_ = false;
    bool autoCalcFields_ = true;
    bool autoDisplayLabels_ = false;
    bool copyOnAppend_ = false;
};

}  // namespace veldor::engine
