// Whether the process's standard error (progress display) or standard
// output (listings) is a terminal.
#pragma once

namespace veldor::platform {

bool StandardErrorIsTerminal();
bool StandardOutputIsTerminal();

}  // namespace veldor::platform
