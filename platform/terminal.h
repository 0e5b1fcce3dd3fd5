// Whether the process's standard error is a terminal (progress display).
#pragma once

namespace veldor::platform {

bool StandardErrorIsTerminal();

}  // namespace veldor::platform
