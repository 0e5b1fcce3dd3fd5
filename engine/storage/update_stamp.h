// Header update stamps: every header write moves the stamp on by one, and a
// table sees another writer's change when the stamp on disk differs from
// the one it holds. Stamps wrap at 2^32 (they are only ever compared for
// inequality), so a busy table never overflows a signed counter.
#pragma once

#include <cstdint>

namespace veldor::engine {

constexpr std::int32_t NextUpdateStamp(std::int32_t stamp) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(stamp) + 1u);
}

}  // namespace veldor::engine
