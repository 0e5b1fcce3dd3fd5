// Data sources and data links: how one dataset follows another. A data
// source names a dataset; each link attached to the source hears the
// dataset's events (opened or closed, scrolled, record changed).
#pragma once

#include "platform/data/field_type.h"

#include <vector>

namespace veldor::platform {

class TDataSet;
class TDataLink;
class TField;

class TDataSource {
public:
    explicit TDataSource(TDataSet* dataSet = nullptr);
    ~TDataSource();
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;

    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);
    void NotifyLinks(TDataEvent event, TField* field);

    // For links and datasets.
    void AddLink(TDataLink* link);
    void RemoveLink(TDataLink* link);
    void DataSetGone() { dataSet_ = nullptr; }

private:
    TDataSet* dataSet_ = nullptr;
    std::vector<TDataLink*> links_;
};

class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return source_; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const { return source_ != nullptr ? source_->DataSet() : nullptr; }
    bool Active() const;

    // deActiveChanged when the dataset opens or closes; the other events as
    // the dataset raises them.
    virtual void DataEvent(TDataEvent event, TField* field) = 0;
    void SourceGone() { source_ = nullptr; }

private:
    TDataSource* source_ = nullptr;
};

}  // namespace veldor::platform
