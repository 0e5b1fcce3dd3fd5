// Length-prefixed strings as the table files store them: a length byte and
// up to `capacity` characters. Reads never trust the length byte beyond the
// capacity.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace veldor::engine {

inline std::string GetShortString(const std::uint8_t* bytes, std::size_t offset,
                                  std::size_t capacity) {
    const std::size_t length = std::min<std::size_t>(bytes[offset], capacity);
    return std::string(reinterpret_cast<const char*>(bytes + offset + 1), length);
}

// Stores `text` cut to `capacity`; the bytes after it are zeroed.
inline void PutShortString(std::uint8_t* bytes, std::size_t offset, std::size_t capacity,
                           std::string_view text) {
    const std::size_t length = std::min(text.size(), capacity);
    bytes[offset] = static_cast<std::uint8_t>(length);
    std::memset(bytes + offset + 1, 0, capacity);
    std::memcpy(bytes + offset + 1, text.data(), length);
}

}  // namespace veldor::engine
