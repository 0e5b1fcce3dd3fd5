// The parameter list of a query: one parameter per marker of its SQL text,
// in order of appearance. A parameter has a name (empty for "?"), a data
// type and a kind; until it is given a type it has no value.
#pragma once

#include "platform/data/field_type.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace veldor::engine {

enum TVELDORParamType : std::uint8_t { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TVELDORParam {
public:
    TVELDORParam(std::string name, platform::TFieldType dataType, TVELDORParamType paramType)
        : Name(std::move(name)), DataType(dataType), ParamType(paramType) {}

    std::string Name;
    platform::TFieldType DataType;
    TVELDORParamType ParamType;
    bool IsNull = true;
    bool Bound = false;
};

class TVELDORParams {
public:
    std::size_t Count() const { return items_.size(); }
    TVELDORParam& Items(std::size_t index) const { return *items_.at(index); }
    TVELDORParam& CreateParam(platform::TFieldType dataType, const std::string& name,
                              TVELDORParamType paramType);
    void Clear() { items_.clear(); }
    // Case-insensitive; an unknown name raises "Parameter '%s' not found".
    TVELDORParam& ParamByName(const std::string& name) const;
    TVELDORParam* FindParam(const std::string& name) const;
    // For each own parameter, what the first parameter of `other` with
    // exactly the same name holds.
    void AssignValues(const TVELDORParams& other);

private:
    std::vector<std::unique_ptr<TVELDORParam>> items_;
};

}  // namespace veldor::engine
