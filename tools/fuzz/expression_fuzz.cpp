// libFuzzer target: every input goes through RunExpressionFuzzInput.
#include "tools/fuzz/expression_fuzz_entry.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    veldor::fuzz::RunExpressionFuzzInput(data, size);
    return 0;
}
