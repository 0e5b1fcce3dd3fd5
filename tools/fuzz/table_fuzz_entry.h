// One fuzz input as one file of a small table (its data, index or BLOB
// file; the other two sound): the table is opened, verified and repaired.
// Engine errors are the expected outcome of bad files; a repair that
// succeeds must leave a table that opens and verifies clean. Any other
// exception, a crash or a sanitizer report is a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace veldor::fuzz {

enum class TTableFileKind { Data, Index, Blob };

// Returns true when the repair succeeded (the table was then checked).
bool RunTableFuzzInput(TTableFileKind kind, const std::uint8_t* data, std::size_t size);

// The sound file of that kind, as a seed.
std::string SoundTableFile(TTableFileKind kind);

}  // namespace veldor::fuzz
