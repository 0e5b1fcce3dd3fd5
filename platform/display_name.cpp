/*
 * Treats an empty DISPLAY variable the same as an unset one.
 */
#include "platform/display_name.h"

#include <cstdlib>

namespace veldor::platform {

bool DisplayNamed() {
    const char* name = std::getenv("DISPLAY");
    return name != nullptr && *name != '\0';
}

}  // namespace veldor::platform
