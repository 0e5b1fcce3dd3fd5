/*
 * Connects datasets to the links that follow them: an event goes from a dataset to its sources and
 * from each source to its links. Neither side owns the other, so each destructor clears the
 * pointers its partners hold.
 */
#include "platform/data/data_link.h"

#include "platform/data/data_set.h"

#include <algorithm>

namespace veldor::platform {

TDataSource::TDataSource(TDataSet* dataSet) {
    SetDataSet(dataSet);
}

TDataSource::~TDataSource() {
    SetDataSet(nullptr);
    // Without this, a link's own destructor would later call RemoveLink on a destroyed source.
    for (TDataLink* link : links_) link->SourceGone();
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_) return;
    if (dataSet_ != nullptr) dataSet_->RemoveDataSource(this);
    dataSet_ = dataSet;
    if (dataSet_ != nullptr) dataSet_->AddDataSource(this);
    NotifyLinks(deActiveChanged, nullptr);
}

// A link may detach itself while it is told: the list is copied first.
void TDataSource::NotifyLinks(TDataEvent event, TField* field) {
    const std::vector<TDataLink*> links = links_;
    // The live list is checked again before each call, because an earlier link may have detached
    // or destroyed this one.
    for (TDataLink* link : links)
        if (std::find(links_.begin(), links_.end(), link) != links_.end()) link->DataEvent(event, field);
}

void TDataSource::AddLink(TDataLink* link) {
    if (std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(link);
}

void TDataSource::RemoveLink(TDataLink* link) {
    std::erase(links_, link);
}

TDataLink::~TDataLink() {
    if (source_ != nullptr) source_->RemoveLink(this);
}

void TDataLink::SetDataSource(TDataSource* source) {
    if (source == source_) return;
    if (source_ != nullptr) source_->RemoveLink(this);
    source_ = source;
    if (source_ != nullptr) source_->AddLink(this);
    DataEvent(deActiveChanged, nullptr);
}

bool TDataLink::Active() const {
    return DataSet() != nullptr && DataSet()->GetActive();
}

}  // namespace veldor::platform
