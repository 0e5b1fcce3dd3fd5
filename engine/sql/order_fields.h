// The items of ORDER BY and GROUP BY as parsed: a column by name (with an
// optional table correlation name) or by its 1-based place in the select
// list. Preparation resolves them to result columns.
#pragma once

#include <cstdint>
#include <string>

namespace veldor::engine {

struct TGroupByField {
    std::string FieldName;
    std::string TableName;
    std::uint16_t ColumnNumber = 0;  // 0 when given by name
};

struct TOrderByField {
    std::string FieldName;
    std::string TableName;
    std::uint16_t ColumnNumber = 0;  // 0 when given by name
    bool Descending = false;
};

}  // namespace veldor::engine
