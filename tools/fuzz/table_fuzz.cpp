// libFuzzer targets: every input is one file of a small table, the data
// file (table-data-fuzz), index file (table-index-fuzz) or BLOB file
// (table-blob-fuzz), chosen at build time.
#include "tools/fuzz/table_fuzz_entry.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    veldor::fuzz::RunTableFuzzInput(static_cast<veldor::fuzz::TTableFileKind>(VELDOR_TABLE_FUZZ_KIND),
                                    data, size);
    return 0;
}
