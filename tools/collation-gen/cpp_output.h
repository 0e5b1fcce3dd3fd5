// Writes the generated C++ sources.
#pragma once

#include "collation_builder.h"
#include "format_builder.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace collation_gen {

// Several uses may name the same table, since tables with equal content are written once.
struct TTableUse {
    std::uint16_t language;
    std::uint16_t sort;
    std::size_t table;  // index into the written tables
};

// The table index of each use counts positions in tables, so both must come from the same run.
void WriteCollationSource(std::ostream& out, const std::vector<TGenTable>& tables,
                          const std::vector<TTableUse>& uses);

struct TFormatsUse {
    std::uint16_t language;
    TGenFormats formats;
};

void WriteFormatsSource(std::ostream& out, const std::vector<TFormatsUse>& formats);

}  // namespace collation_gen
