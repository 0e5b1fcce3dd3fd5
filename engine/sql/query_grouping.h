// The running totals of one aggregate result column over the group being
// folded. Sums of whole numbers run in 64 bits and money in currency units,
// so a total is checked against the result type only when the group ends.
#pragma once

#include "engine/expr/exp_token.h"
#include "engine/sql/result_field.h"

#include <cstdint>

namespace veldor::engine {

struct TGroupState {
    TResultCalculation Calculation = rcNone;
    std::uint16_t Position = 0;
    bool CountStar = false;
    std::int64_t Count = 0;  // values folded (rows for COUNT(*))
    std::int64_t IntegerSum = 0;
    double FloatSum = 0;
    std::int64_t CurrencySum = 0;
    TExpTokenPtr Best;  // MIN and MAX
};

}  // namespace veldor::engine
