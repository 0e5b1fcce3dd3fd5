// Whether the process's standard error or output is a terminal (progress display).
#pragma once

namespace veldor::platform {

bool StandardErrorIsTerminal();
bool StandardOutputIsTerminal();

}  // namespace veldor::platform
