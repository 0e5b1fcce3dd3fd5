// The 512-byte header at the start of a table's BLOB file, held as its
// plain (unscrambled) image with accessors at named offsets. Blocks of B
// bytes follow it from offset 512; the file size is where the next new block
// goes.
#pragma once

#include "engine/storage/little_endian.h"

#include <array>
#include <cstdint>

namespace veldor::engine {

constexpr std::int32_t kBlobHeaderSize = 512;
constexpr std::uint8_t kBlobFileVersion = 4;

// Byte offsets inside the header.
namespace bho {
constexpr std::size_t kUpdateStamp = 0;
constexpr std::size_t kVersion = 8;
constexpr std::size_t kFirstFreeBlock = 9;
constexpr std::size_t kFileSize = 13;
constexpr std::size_t kHeaderChanged = 17;
}  // namespace bho

class TBlobHeader {
public:
    TBlobHeader() { Clear(); }

    std::uint8_t* Bytes() { return bytes_.data(); }
    const std::uint8_t* Bytes() const { return bytes_.data(); }
    void Clear() { bytes_.fill(0); }

    std::int32_t GetUpdateStamp() const { return le::GetI32(bytes_.data(), bho::kUpdateStamp); }
    void SetUpdateStamp(std::int32_t v) { le::PutI32(bytes_.data(), bho::kUpdateStamp, v); }
    std::uint8_t GetVersion() const { return bytes_[bho::kVersion]; }
    void SetVersion(std::uint8_t v) { bytes_[bho::kVersion] = v; }
    std::int32_t GetFirstFreeBlock() const {
        return le::GetI32(bytes_.data(), bho::kFirstFreeBlock);
    }
    void SetFirstFreeBlock(std::int32_t v) { le::PutI32(bytes_.data(), bho::kFirstFreeBlock, v); }
    std::int32_t GetFileSize() const { return le::GetI32(bytes_.data(), bho::kFileSize); }
    void SetFileSize(std::int32_t v) { le::PutI32(bytes_.data(), bho::kFileSize, v); }
    bool GetHeaderChanged() const { return bytes_[bho::kHeaderChanged] != 0; }
    void SetHeaderChanged(bool changed) { bytes_[bho::kHeaderChanged] = changed ? 1 : 0; }

private:
    std::array<std::uint8_t, kBlobHeaderSize> bytes_;
};

}  // namespace veldor::engine
