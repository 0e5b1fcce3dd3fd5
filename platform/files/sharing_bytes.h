// Where sharing modes are kept: every open holds a lock on a byte above
// 4 GiB, beyond every range the engine locks with its 32-bit offsets.
#pragma once

#include <cstdint>

namespace veldor::platform {

// Shared for a normal open, exclusive for an exclusive open or a create.
constexpr std::uint64_t kSharingModeByte = 0x100000100ULL;
// A descriptor opened for reading only can hold no write lock, so its
// exclusive open cannot show on the sharing byte. It holds this byte
// instead, and every shared open looks for it.
constexpr std::uint64_t kReadOnlyExclusiveMarkByte = kSharingModeByte + 1;

}  // namespace veldor::platform
