// TVELDORDataSet: the expression filter (Filter, FilterOptions) and the
// callback filter (OnFilterRecord) on the cursor.
#include "engine/components/veldor_dataset.h"

#include "engine/storage/error_codes.h"

namespace veldor::engine {

namespace {

// Levels other than full and partial count as no optimization.
TFilterOptimizeLevel FromOptimizeLevel(TOptimizeLevel level) {
    switch (level) {
    case olFull: return foFull;
    case olPartial: return foPartial;
    default: return foNone;
    }
}

}  // namespace

// A closed dataset has no cursor to ask and answers foNone.
TFilterOptimizeLevel TVELDORDataSet::FilterOptimizeLevel() const {
    return cursor_ ? FromOptimizeLevel(cursor_->GetFilterOptimizeLevel()) : foNone;
}

void TVELDORDataSet::CreateFilters() {
    ReplaceExpressionFilter();
    ReplaceCallbackFilter();
}

// Works without a cursor too: the pointers are then just forgotten. They must not outlive the
// cursor's filters, because the Replace methods would drop them a second time.
void TVELDORDataSet::DropFilters() {
    if (cursor_) {
        if (expressionFilter_ != nullptr) cursor_->DropFilter(expressionFilter_);
        if (callbackFilter_ != nullptr) cursor_->DropFilter(callbackFilter_);
    }
    expressionFilter_ = callbackFilter_ = nullptr;
}

// Either pointer is null when the dataset has no filter text or no handler.
void TVELDORDataSet::ActivateFilters(bool on) {
    for (TFilter* filter : {expressionFilter_, callbackFilter_}) {
        if (filter == nullptr) continue;
        on ? cursor_->ActivateFilter(filter) : cursor_->DeactivateFilter(filter);
    }
}

void TVELDORDataSet::ReplaceExpressionFilter() {
    if (expressionFilter_ != nullptr) cursor_->DropFilter(expressionFilter_);
    // Cleared before AddFilter, which can raise on a bad expression. The member then holds null
    // rather than a dropped filter, and SetFilterText can call this method again to restore the
    // old text.
    expressionFilter_ = nullptr;
    if (GetFilter().empty()) return;
    TFilterOptions options;
    options.countFirst = true;
    const platform::TFilterOptions set = GetFilterOptions();
    expressionFilter_ = cursor_->AddFilter(this, GetFilter(), nullptr, true, nullptr, options,
                                           (set & platform::foCaseInsensitive) != 0,
                                           (set & platform::foNoPartialCompare) != 0);
    // While Filtered is off the filter exists but stays inactive; SetFiltered and FindRecord
    // switch it on later without building it again.
    if (GetFiltered()) cursor_->ActivateFilter(expressionFilter_);
}

void TVELDORDataSet::ReplaceCallbackFilter() {
    if (callbackFilter_ != nullptr) cursor_->DropFilter(callbackFilter_);
    callbackFilter_ = nullptr;
    if (!GetOnFilterRecord()) return;
    // The dataset is handed over as the context that FilterCallback casts back, so the filter must
    // be dropped before the dataset goes away.
    callbackFilter_ = cursor_->AddFilter(this, "", nullptr, false, &TVELDORDataSet::FilterCallback, {}, false, false);
    if (GetFiltered()) cursor_->ActivateFilter(callbackFilter_);
}

// The event sees the record in filter state. An exception it raises is the
// application's to show; the record then counts as accepted.
bool TVELDORDataSet::FilterCallback(void* context, const std::uint8_t* record, std::int32_t) {
    auto& self = *static_cast<TVELDORDataSet*>(context);
    // The handler reads fields through RecordBuffer, which gives filterRecord_ in filter state.
    // Only the logical record is copied, so calculated fields have no value in the handler.
    self.filterRecord_.assign(record, record + self.recordSize_);
    const platform::TDataSetState saved = self.State();
    self.SetState(platform::dsFilter);
    bool accept = true;
    try {
        self.GetOnFilterRecord()(self, accept);
    } catch (const std::exception&) {
        accept = true;
    }
    self.SetState(saved);
    return accept;
}

// A closed dataset only stores the text; the filter is made later. On an open one the new text
// either takes effect or is rolled back and the exception passed on.
void TVELDORDataSet::SetFilterText(const std::string& text) {
    if (!GetActive()) return TDataSet::SetFilterText(text);
    CheckBrowseMode();
    if (text == GetFilter()) return;
    const std::string old = GetFilter();
    TDataSet::SetFilterText(text);
    try {
        ReplaceExpressionFilter();
    } catch (...) {
        // The text goes back first, because ReplaceExpressionFilter reads it through GetFilter.
        TDataSet::SetFilterText(old);
        ReplaceExpressionFilter();
        throw;
    }
    // The current record may not pass the new filter, so the dataset restarts at the first one
    // that does.
    if (GetFiltered()) First();
}

void TVELDORDataSet::SetFilterOptions(platform::TFilterOptions options) {
    if (!GetActive()) return TDataSet::SetFilterOptions(options);
    CheckBrowseMode();
    if (options == GetFilterOptions()) return;
    TDataSet::SetFilterOptions(options);
    ReplaceExpressionFilter();
    if (GetFiltered()) First();
}

void TVELDORDataSet::SetOnFilterRecord(TFilterRecordEvent event) {
    TDataSet::SetOnFilterRecord(std::move(event));
    if (!GetActive()) return;
    ReplaceCallbackFilter();
    if (GetFiltered()) First();
}

void TVELDORDataSet::SetFiltered(bool value) {
    if (!GetActive()) return TDataSet::SetFiltered(value);
    CheckBrowseMode();
    if (value == GetFiltered()) return;
    // The flag is stored before First reads any records, and the existing filters are only
    // switched, not rebuilt.
    TDataSet::SetFiltered(value);
    ActivateFilters(value);
    First();
}

}  // namespace veldor::engine
