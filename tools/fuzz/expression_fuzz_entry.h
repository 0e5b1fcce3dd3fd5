// One fuzz input through the whole expression layer. The first byte picks
// the language (0, German, Hungarian, English), the parse options (SQL or
// filter) and the filter flags; the rest is the expression text. The text
// is parsed, verified against a fixed record of every column type, copied
// and compared, evaluated, rewritten for filtering and evaluated again.
// Engine and conversion errors are the expected outcome of bad text; any
// other exception, crash or sanitizer report is a fault.
#pragma once

#include <cstddef>
#include <cstdint>

namespace veldor::fuzz {

// Returns true when the text verified and evaluated.
bool RunExpressionFuzzInput(const std::uint8_t* data, std::size_t size);

}  // namespace veldor::fuzz
