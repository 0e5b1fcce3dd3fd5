// Writes the orders ICU itself gives to a word list and to the 256 bytes of
// a table's code page, with the comparison flags the engine uses: the
// engine's tests check its tables against these expectations.
#pragma once

#include "code_page.h"
#include "collation_builder.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace collation_gen {

// uses: the (language, sort) pairs the table serves.
void WriteGoldenOrders(std::ostream& out,
                       const std::vector<std::pair<std::uint16_t, std::uint16_t>>& uses,
                       const TCodePage& codePage, const TGenTable& table);

}  // namespace collation_gen
