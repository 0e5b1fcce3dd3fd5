// Table scrambling. Encrypted tables store their description, password,
// field definitions, records and BLOB blocks scrambled with a simple
// self-inverse byte sequence. It hides nothing from someone who can read the
// file; it only keeps the bytes from being read at a glance.
#pragma once

#include <cstdint>

namespace veldor::engine {

// The two starting pairs. Every reader and writer of the table files must use
// the same values, so they live in one place: change them only together with
// every file written so far.
struct ScrambleKeyPair {
    std::uint8_t first;
    std::uint8_t second;
};

struct ScrambleSettings {
    ScrambleKeyPair header;  // description and password in the data header
    ScrambleKeyPair data;    // definitions, records, index pages, BLOB blocks
};

// The engine's settings; defaults are the values every Veldor file uses.
const ScrambleSettings& GetScrambleSettings();

// Byte i is XORed with (a + i) mod 256 and with (b - i) mod 256. A length
// whose low 16 bits are zero leaves the buffer unchanged, as the file formats
// require. Both routines are the same operation.
void EncryptBuffer(std::uint8_t* buffer, std::uint32_t length, std::uint8_t a, std::uint8_t b);
void DecryptBuffer(std::uint8_t* buffer, std::uint32_t length, std::uint8_t a, std::uint8_t b);

inline void EncryptBuffer(std::uint8_t* buffer, std::uint32_t length, ScrambleKeyPair pair) {
    EncryptBuffer(buffer, length, pair.first, pair.second);
}
inline void DecryptBuffer(std::uint8_t* buffer, std::uint32_t length, ScrambleKeyPair pair) {
    DecryptBuffer(buffer, length, pair.first, pair.second);
}

}  // namespace veldor::engine
