// The naming of a select-list item.
#include "engine/sql/result_field.h"

#include "engine/text/text_util.h"

namespace veldor::engine {

void TResultField::SetFieldName(std::string_view name) {
    FieldName.assign(name);
    // A column name set earlier is kept, while a later SetColumnName still replaces this one.
    // After "A", a second call with "B" changes FieldName to "B" but leaves ColumnName at "A".
    if (ColumnName.empty() && name != "*") SetColumnName(name);
}

void TResultField::SetColumnName(std::string_view name) {
    ColumnName = CutText(std::string(name), kMaxColumnName);
}

TResultCalculation CalculationOf(std::uint8_t op) {
    switch (op) {
    case eoSUM:
        return rcSum;
    case eoMIN:
        return rcMin;
    case eoMAX:
        return rcMax;
    case eoAVG:
        return rcAvg;
    case eoCOUNT:
        return rcCount;
    default:
        return rcNone;
    }
}

}  // namespace veldor::engine
