// Values of a result row in the client's terms: each field of the dataset's
// current record becomes a column value (text in UTF-8 from the code page of
// the table the column came from, BCD as its exact text, dates as parts).
#pragma once

#include "driver/value_conversion.h"

#include <cstdint>

namespace veldor::platform {
class TField;
}
namespace veldor::engine {
class TVELDORDataSet;
}

namespace veldor::odbc {

// Trailing blanks of string fields are padding, not data: they are cut, so
// the length a client sees is the value's own.
TColumnValue ReadColumnValue(engine::TVELDORDataSet& dataSet, const platform::TField& field,
                             std::uint16_t codePage);

}  // namespace veldor::odbc
