// The engine's version, as sessions report it.
#pragma once

namespace veldor::engine {

constexpr const char* kEngineVersion = "2.06";

const char* EngineVersion();

}  // namespace veldor::engine
