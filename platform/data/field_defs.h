// Definition collections of the data-access layer: the fields and indexes a
// dataset describes (read from an open table, or filled before a table is
// created).
#pragma once

#include "platform/data/field_type.h"

#include <string>
#include <vector>

namespace veldor::platform {

struct TFieldDef {
    std::string Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    bool Required = false;
    int FieldNo = 0;  // position in the record, from 1
    int Precision = 0;
    TFieldKind Kind = fkData;
};

class TFieldDefs {
public:
    void Clear() { items_.clear(); }
    TFieldDef& Add(const std::string& name, TFieldType type, int size = 0, bool required = false);
    std::size_t Count() const { return items_.size(); }
    const TFieldDef& Items(std::size_t index) const { return items_.at(index); }
    TFieldDef& Items(std::size_t index) { return items_.at(index); }
    // -1 when no definition has the name (letter case ignored).
    int IndexOf(const std::string& name) const;

private:
    std::vector<TFieldDef> items_;
};

struct TIndexDef {
    std::string Name;
    std::string Fields;  // names separated by ";"
    TIndexOptions Options = 0;
};

class TIndexDefs {
public:
    void Clear() { items_.clear(); }
    TIndexDef& Add(const std::string& name, const std::string& fields, TIndexOptions options);
    std::size_t Count() const { return items_.size(); }
    const TIndexDef& Items(std::size_t index) const { return items_.at(index); }
    int IndexOf(const std::string& name) const;
    // The first index whose fields begin with `fields` (letter case ignored).
    const TIndexDef* GetIndexForFields(const std::string& fields, bool caseInsensitive) const;

private:
    std::vector<TIndexDef> items_;
};

// Names compare ignoring letter case in this layer.
bool SameText(const std::string& a, const std::string& b);
// The names of a ";"-separated list, trimmed, empty names dropped.
std::vector<std::string> SplitFieldNames(const std::string& list);

}  // namespace veldor::platform
