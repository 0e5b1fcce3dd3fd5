#include "platform/terminal.h"

#include <unistd.h>

namespace veldor::platform {

bool StandardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

bool StandardOutputIsTerminal() {
    return isatty(STDOUT_FILENO) == 1;
}

}  // namespace veldor::platform
