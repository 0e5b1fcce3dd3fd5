// TVELDORTable: the master/detail link. The detail's range follows the
// master's record whenever one of the linked fields changes.
#include "engine/components/veldor_table.h"

namespace veldor::engine {

void TVELDORMasterDataLink::SetFieldNames(const std::string& names) {
    fieldNames_ = names;
    ReadFields();
    // Forgetting the old values makes the next comparison differ, so an active link with fields
    // moves the detail even when the new fields hold the same values as the old ones.
    lastValues_.clear();
    if (Active()) RecordChanged();
}

void TVELDORMasterDataLink::ReadFields() {
    fields_.clear();
    platform::TDataSet* master = DataSet();
    // Without an open master the list stays empty, which RecordChanged and MasterChanged both take
    // as nothing to follow.
    if (master == nullptr || !master->GetActive()) return;
    for (const std::string& name : platform::SplitFieldNames(fieldNames_))
        fields_.push_back(&master->FieldByName(name));
}

void TVELDORMasterDataLink::DataEvent(platform::TDataEvent event, platform::TField*) {
    const platform::TDataSet* master = DataSet();
    switch (event) {
    case platform::deActiveChanged:
        ReadFields();
        lastValues_.clear();
        if (Active()) RecordChanged();
        else detail_.MasterDisabled();
        break;
    case platform::deDataSetChange:
    case platform::deDataSetScroll:
    case platform::deRecordChange:
        // In dsSetKey the master's fields hold search values being entered, not a record, so the
        // detail must not follow them.
        if (master != nullptr && master->GetActive() && master->State() != platform::dsSetKey) RecordChanged();
        break;
    default:
        break;
    }
}

// Only a change of a linked value moves the detail.
void TVELDORMasterDataLink::RecordChanged() {
    if (fields_.empty()) return;
    std::vector<platform::TVariant> values;
    for (platform::TField* field : fields_) values.push_back(field->Value());
    // With one linked field, scrolling from a record holding 10 to another holding 10 stops here;
    // going from 10 to 11 stores 11 and calls MasterChanged.
    if (values == lastValues_) return;
    lastValues_ = values;
    detail_.MasterChanged();
}

void TVELDORTable::SetMasterSource(platform::TDataSource* source) {
    masterLink_.SetDataSource(source);
}

void TVELDORTable::SetMasterFields(const std::string& names) {
    masterLink_.SetFieldNames(names);
}

void TVELDORTable::MasterChanged() {
    if (!GetActive() || masterLink_.Fields().empty()) return;
    CheckBrowseMode();
    SetLinkRanges(masterLink_.Fields());
    First();
}

void TVELDORTable::MasterDisabled() {
    if (!GetActive()) return;
    CheckBrowseMode();
    // No master record limits the detail now, so its range is lifted before it returns to the
    // first record.
    ResetCursorRange();
    First();
}

}  // namespace veldor::engine
