// One item of a SELECT list: its tree, whether it is a plain column (or an
// aggregate of one) or an expression, and the name the result column will
// carry. Preparation adds the source and result column data.
#pragma once

#include "engine/expr/exp_token.h"

#include <string>
#include <string_view>

namespace veldor::engine {

class TSourceTable;

enum TResultCalculation : std::uint8_t { rcNone, rcSum, rcMin, rcMax, rcAvg, rcCount };

// The calculation an aggregate operator (eoSUM ... eoCOUNT) asks for; rcNone
// for any other operator.
TResultCalculation CalculationOf(std::uint8_t op);

class TResultField {
public:
    // Longest result column name kept.
    static constexpr std::size_t kMaxColumnName = 255;

    // Also names the column after the field when it has no name yet ("*"
    // names nothing: it stands for every field).
    void SetFieldName(std::string_view name);
    void SetColumnName(std::string_view name);

    TExpTokenPtr Expression;
    bool IsExpression = false;
    std::string FieldName;
    std::string TableName;
    std::string ColumnName;
    bool DefaultName = true;
    TResultCalculation Calculation = rcNone;
    std::string ExpressionText;

    // Set by preparation: where a plain column comes from (physical field
    // position), its place and type in the result.
    TSourceTable* SourceTable = nullptr;
    std::uint16_t SourceFieldNumber = 0;
    std::uint16_t ResultFieldNumber = 0;
    std::uint8_t ResultType = 0;
    std::uint8_t ResultSubType = 0;
    std::uint16_t ResultSize = 0;
    std::uint8_t ResultScale = 0;
    bool CountStar = false;
    std::uint16_t AverageCountField = 0;
};

}  // namespace veldor::engine
