/*
 * Keeps a query's parameters in marker order, each in its own allocation, so a reference handed
 * out stays good while more are appended, until the list is cleared or destroyed.
 */
#include "engine/components/veldor_query_params.h"

#include "engine/text/text_util.h"
#include "platform/data/database_error.h"

namespace veldor::engine {

TVELDORParam& TVELDORParams::CreateParam(platform::TFieldType dataType, const std::string& name,
                                         TVELDORParamType paramType) {
    items_.push_back(std::make_unique<TVELDORParam>(name, dataType, paramType));
    return *items_.back();
}

TVELDORParam* TVELDORParams::FindParam(const std::string& name) const {
    for (const auto& param : items_) {
        if (SameText(param->Name, name)) return param.get();
    }
    return nullptr;
}

TVELDORParam& TVELDORParams::ParamByName(const std::string& name) const {
    TVELDORParam* param = FindParam(name);
    if (param == nullptr) throw platform::EDatabaseError("Parameter '" + name + "' not found");
    return *param;
}

void TVELDORParams::AssignValues(const TVELDORParams& other) {
    for (const auto& own : items_) {
        for (const auto& theirs : other.items_) {
            // Exact comparison here, unlike FindParam. The first match wins and the kind is not
            // copied; an own parameter without a match keeps its type and state.
            if (theirs->Name != own->Name) continue;
            own->DataType = theirs->DataType;
            own->IsNull = theirs->IsNull;
            own->Bound = theirs->Bound;
            break;
        }
    }
}

}  // namespace veldor::engine
