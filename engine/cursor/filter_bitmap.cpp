// TDataCursor: building the filters' bitmaps and the navigation bitmap, and
// reading records for record-by-record evaluation. A build that sees the
// table changed starts again from the live bitmap; after a few restarts it
// holds the table's read lock, so another writer cannot keep it spinning.
#include "engine/cursor/data_cursor.h"

#include "engine/expr/exp_evaluate.h"
#include "engine/storage/data_file.h"
#include "engine/storage/engine_error.h"

#include <algorithm>
#include <cstring>

namespace veldor::engine {

namespace {

constexpr int kForward = 1;

class TFlagScope {
public:
    explicit TFlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~TFlagScope() { flag_ = false; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& flag_;
};

}  // namespace

// Range and live records: where every filter starts.
void TDataCursor::StartingBitmap(TRecordsBitmap& bitmap) const {
    bitmap.SetNumOfBits(navigation_->GetNumOfBits());
    bitmap.Assign(*live_);
    if (rangeActive_) bitmap.AndBits(*range_);
}

bool TDataCursor::UpdateAllFilterBitmaps() {
    SizeNavigationBitmap();
    if (navigation_->GetNumOfBits() == 0) {
        range_->SetNumOfBits(0);
        ForgetLiveRecords();
        for (const auto& filter : filters_) filter->Bitmap().SetNumOfBits(0);
        return true;
    }
    if (rangeActive_) MarkRangeRecords();
    else range_->SetNumOfBits(0);
    UpdateDeletedBitmap();
    for (const auto& filter : filters_) {
        if (!filter->GetActive()) continue;
        StartingBitmap(filter->Bitmap());
        if (!filter->Update()) return false;
    }
    return true;
}

bool TDataCursor::UpdateFilter(TFilter& filter) {
    if (!filter.GetActive()) return true;
    if (navigation_->GetNumOfBits() == 0) return UpdateAllFilterBitmaps();
    StartingBitmap(filter.Bitmap());
    if (filter.GetOptimizeLevel() != olFull && filter.GetOptions().narrowByEarlierFilters) {
        for (const auto& earlier : filters_) {
            if (earlier.get() == &filter) break;
            if (earlier->GetActive()) filter.Bitmap().AndBits(earlier->Bitmap());
        }
    }
    return filter.Update();
}

// One filter (or all) again; a table change rebuilds everything.
void TDataCursor::RebuildFilters(bool all, TFilter* one) {
    const TCursorPlace place = GetPlace();
    if (bitmapNavigation_ && !updatingRange_ && !updatingFilters_) {
        TFlagScope guard(updatingFilters_);
        TTableOperation operation(*table_);
        bool done = all || one == nullptr ? UpdateAllFilterBitmaps() : UpdateFilter(*one);
        while (!done) {
            operation.Restart();
            if (operation.GetRestarts() > kMaxOperationRestarts) Raise(ec::kRecordChanged);
            done = UpdateAllFilterBitmaps();
        }
    }
    RebuildFilterBitmap();
    ReturnToBookmark(place);
}

void TDataCursor::RebuildAndReposition() {
    const TCursorPlace place = GetPlace();
    RebuildFilterBitmap();
    ReturnToBookmark(place);
}

bool TDataCursor::ReadFilterRecord(std::int32_t number, std::vector<std::uint8_t>& buffer,
                                   bool& deleted) {
    TDataFile& file = table_->DataFile();
    TRecord* record = nullptr;
    // The build walks the records in number order: read ahead by the file's
    // own window, not by the cursor's position.
    if (!file.GetRecord(this, number, true, false, kForward, record)) return false;
    deleted = record->GetIsDeleted();
    buffer.assign(std::max<std::size_t>(recordSize_, file.GetRecordSize()), 0);
    std::memcpy(buffer.data(), record->GetRecordBufferPtr(), file.GetRecordSize());
    file.PutRecord(record);
    return true;
}

bool TDataCursor::EvaluateFilterForRecord(const TExpToken* tree, const std::uint8_t* record,
                                          TExpConditionScratch* scratch) {
    const TExpEvaluateContext context{record, this, &TDataCursor::EvaluateFilterFieldData,
                                      static_cast<TLanguageID>(languageId_), sortId_};
    if (scratch != nullptr) return EvaluateCondition(tree, context, *scratch);
    return IsTrue(*EvaluateExpressionToken(tree, context));
}

}  // namespace veldor::engine
