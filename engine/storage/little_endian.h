// Little-endian reads and writes at byte offsets of on-disk images. Every
// table file layout goes through these, never through packed structs.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace veldor::engine::le {

// Copying through memcpy allows offsets that are not aligned for T, which a pointer cast would
// not. The caller must ensure that offset + sizeof(T) bytes are readable.
template <class T>
inline T Get(const std::uint8_t* bytes, std::size_t offset) {
    static_assert(std::endian::native == std::endian::little, "table files are little-endian");
    T value;
    std::memcpy(&value, bytes + offset, sizeof(T));
    return value;
}

// T is deduced from the value and sets how many bytes are written: a plain int literal would write
// four. The typed wrappers below fix the width by their parameter type.
template <class T>
inline void Put(std::uint8_t* bytes, std::size_t offset, T value) {
    std::memcpy(bytes + offset, &value, sizeof(T));
}

inline std::uint8_t GetU8(const std::uint8_t* b, std::size_t o) {
    return b[o];
}
// Bytes 34 12 (hex) read as 0x1234.
inline std::uint16_t GetU16(const std::uint8_t* b, std::size_t o) {
    return Get<std::uint16_t>(b, o);
}
// Same two bytes as GetU16, but signed: FF FF gives -1 here and 65535 there.
inline std::int16_t GetI16(const std::uint8_t* b, std::size_t o) {
    return Get<std::int16_t>(b, o);
}
inline std::int32_t GetI32(const std::uint8_t* b, std::size_t o) {
    return Get<std::int32_t>(b, o);
}
inline std::uint32_t GetU32(const std::uint8_t* b, std::size_t o) {
    return Get<std::uint32_t>(b, o);
}
inline std::int64_t GetI64(const std::uint8_t* b, std::size_t o) {
    return Get<std::int64_t>(b, o);
}
inline double GetF64(const std::uint8_t* b, std::size_t o) {
    return Get<double>(b, o);
}

inline void PutU8(std::uint8_t* b, std::size_t o, std::uint8_t v) {
    b[o] = v;
}
inline void PutU16(std::uint8_t* b, std::size_t o, std::uint16_t v) {
    Put(b, o, v);
}
inline void PutI16(std::uint8_t* b, std::size_t o, std::int16_t v) {
    Put(b, o, v);
}
inline void PutI32(std::uint8_t* b, std::size_t o, std::int32_t v) {
    Put(b, o, v);
}
inline void PutU32(std::uint8_t* b, std::size_t o, std::uint32_t v) {
    Put(b, o, v);
}
inline void PutI64(std::uint8_t* b, std::size_t o, std::int64_t v) {
    Put(b, o, v);
}
// Stores the eight bytes of the double unchanged, so GetF64 returns the same value, -0.0 included.
inline void PutF64(std::uint8_t* b, std::size_t o, double v) {
    Put(b, o, v);
}

}  // namespace veldor::engine::le
