// Operating-system failures as engine error codes.
#pragma once

#include <cstdint>
#include <system_error>

namespace veldor::engine {

// The engine code for an operating-system error (11047 for one not listed).
std::uint16_t NativeErrorToEngineCode(const std::error_code& error);

}  // namespace veldor::engine
