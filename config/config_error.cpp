#include "config/config_error.h"

#include <vector>

#include <odbcinst.h>

namespace veldor::config {

void PostInstallerError(int code, const std::string& message) {
    // The installer library takes a writable text.
    std::vector<char> text(message.begin(), message.end());
    text.push_back('\0');
    SQLPostInstallerError(static_cast<DWORD>(code), text.data());
}

}  // namespace veldor::config
