/*
 * XORs a buffer in place with a sequence derived from two starting bytes, one counting up and the
 * other down, both wrapping at 256.
 */
#include "engine/storage/scramble.h"

namespace veldor::engine {

namespace {

constexpr ScrambleSettings kDefaultScrambleSettings = {
    .header = {0x5A, 0xC3},
    .data = {0x3D, 0x96},
};

constexpr std::uint32_t kLowWordMask = 0xFFFF;

}  // namespace

const ScrambleSettings& GetScrambleSettings() {
    return kDefaultScrambleSettings;
}

void EncryptBuffer(std::uint8_t* buffer, std::uint32_t length, std::uint8_t a, std::uint8_t b) {
    if ((length & kLowWordMask) == 0) return;
    // With a = 1 and b = 5, byte 0 is XORed with 1 ^ 5 = 4 and byte 1 with 2 ^ 4 = 6.
    for (std::uint32_t i = 0; i < length; ++i) {
        const auto up = static_cast<std::uint8_t>(a + i);
        const auto down = static_cast<std::uint8_t>(b - i);
        buffer[i] ^= static_cast<std::uint8_t>(up ^ down);
    }
}

void DecryptBuffer(std::uint8_t* buffer, std::uint32_t length, std::uint8_t a, std::uint8_t b) {
    EncryptBuffer(buffer, length, a, b);
}

}  // namespace veldor::engine
