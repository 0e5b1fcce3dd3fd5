// Time and thread services the engine uses for lock retries and ownership:
// a millisecond tick count, sleeping, and the calling thread's and process's
// ids.
#pragma once

#include <cstdint>

namespace veldor::platform {

// Milliseconds since an arbitrary start, wrapping at 2^32 as callers expect.
std::uint32_t GetTickCount();

void Sleep(std::uint32_t milliseconds);

std::uint32_t CurrentThreadId();

std::uint32_t CurrentProcessId();

}  // namespace veldor::platform
