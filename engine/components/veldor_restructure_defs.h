// The definitions a restructure works from: the table's fields and indexes
// as editable lists. A kept field carries its existing number, so the
// engine carries its data over; a new field has number 0.
#pragma once

#include "engine/storage/field_definition.h"
#include "engine/storage/index_header.h"
#include "platform/data/field_type.h"

#include <cstdint>
#include <string>
#include <vector>

namespace veldor::engine {

struct TRestructureFieldDef {
    std::uint16_t FieldNo = 0;
    std::string Name;
    platform::TFieldType DataType = platform::ftUnknown;
    int Size = 0;
    bool Required = false;
    std::uint8_t CharCase = 0;  // TFieldCharCase
    std::string Description, Minimum, Maximum, Default;
};

class TRestructureFieldDefs {
public:
    void Clear() { items_.clear(); }
    TRestructureFieldDef& Add(const TRestructureFieldDef& definition);
    TRestructureFieldDef& Insert(std::size_t index, const TRestructureFieldDef& definition);
    void Delete(std::size_t index);
    void Move(std::size_t from, std::size_t to);
    int IndexOf(const std::string& name) const;
    TRestructureFieldDef* Find(const std::string& name);
    std::size_t Count() const { return items_.size(); }
    const TRestructureFieldDef& Items(std::size_t index) const { return items_.at(index); }

private:
    void Check(const TRestructureFieldDef& definition) const;
    std::vector<TRestructureFieldDef> items_;
};

struct TRestructureIndexDef {
    std::string Name;
    std::string Fields;
    platform::TIndexOptions Options = 0;
    TIndexCompression Compression = icNone;
};

class TRestructureIndexDefs {
public:
    void Clear() { items_.clear(); }
    TRestructureIndexDef& Add(const TRestructureIndexDef& definition);
    TRestructureIndexDef& Insert(std::size_t index, const TRestructureIndexDef& definition);
    void Delete(std::size_t index);
    void Move(std::size_t from, std::size_t to);
    int IndexOf(const std::string& name) const;
    TRestructureIndexDef* Find(const std::string& name);
    // The first index whose leading fields are `fields`; nullptr when none
    // (FindIndexForFields raises instead).
    const TRestructureIndexDef* GetIndexForFields(const std::string& fields, bool caseInsensitive) const;
    const TRestructureIndexDef& FindIndexForFields(const std::string& fields) const;
    std::size_t Count() const { return items_.size(); }
    const TRestructureIndexDef& Items(std::size_t index) const { return items_.at(index); }

private:
    std::vector<TRestructureIndexDef> items_;
};

// The engine records of a restructure (compression included).
TFieldDefinition EncodeRestructureFieldDefinition(const TRestructureFieldDef& definition);
TIndexDefinition EncodeRestructureIndexDefinition(const TRestructureIndexDef& definition,
                                                  const std::vector<std::uint16_t>& fieldNumbers);

}  // namespace veldor::engine
