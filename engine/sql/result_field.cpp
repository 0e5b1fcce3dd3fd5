// The naming of a select-list item.
#include "engine/sql/result_field.h"

#include "engine/text/text_util.h"

namespace veldor::engine {

void TResultField::SetFieldName(std::string_view name) {
    FieldName.assign(name);
    if (ColumnName.empty() && name != "*") SetColumnName(name);
}

void TResultField::SetColumnName(std::string_view name) {
    ColumnName = CutText(std::string(name), kMaxColumnName);
}

}  // namespace veldor::engine
