// The data-access layer's exception: a message text. The engine's own
// exception derives from it, so components and the driver catch one class.
#pragma once

#include <stdexcept>
#include <string>

namespace veldor::platform {

class EDatabaseError : public std::runtime_error {
public:
    explicit EDatabaseError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace veldor::platform
