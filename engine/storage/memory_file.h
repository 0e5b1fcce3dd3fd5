// TMemoryFile: a file that lives in a growable buffer, backing the tables of
// the in-memory directory. It behaves like a physical file down to its
// byte-range locks; its content lives as long as its pool entry.
#pragma once

#include "engine/storage/abstract_file.h"

namespace veldor::engine {

// Memory files grow in steps of this many bytes.
constexpr std::int32_t kMemoryFileGranularity = 65535;

class TMemoryFile : public TAbstractFile {
public:
    explicit TMemoryFile(const std::string& name);
    ~TMemoryFile() override;

    bool IsInMemory() const override { return true; }
    std::int32_t CreateNew() override;
    std::int32_t Read(std::int32_t id, void* buffer, std::int32_t count) override;
    std::int32_t Write(std::int32_t id, const void* buffer, std::int32_t count) override;

    const std::uint8_t* GetFileBufferPtr() const { return buffer_; }
    // Grows the buffer to hold `size` bytes; 0 frees it. Raises 11016.
    void ResizeFileBuffer(std::int64_t size);

private:
    std::uint8_t* buffer_ = nullptr;
    std::int32_t capacity_ = 0;
};

}  // namespace veldor::engine
