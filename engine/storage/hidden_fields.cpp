/*
 * Recognises a hidden count column by its name: the prefix in either case, then at least one
 * digit, so the bare prefix does not count.
 */
#include "engine/storage/hidden_fields.h"

#include "engine/text/text_util.h"

namespace veldor::engine {

bool IsHiddenFieldName(std::string_view name) {
    const std::size_t prefix = kHiddenAverageCountName.size();
    if (name.size() <= prefix || !SameText(name.substr(0, prefix), kHiddenAverageCountName))
        return false;
    for (char c : name.substr(prefix))
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace veldor::engine
