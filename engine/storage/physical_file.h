// TPhysicalFile: a pooled operating-system file. One descriptor per process
// serves every logical handle: it is opened with the first handle (with the
// flags of that moment) and closed with the last, so all handles share one
// file position. Byte-range locks go through the in-process lock list first
// and then to the operating system, which excludes other processes.
#pragma once

#include "engine/storage/abstract_file.h"
#include "platform/files/os_file.h"

#include <system_error>

namespace veldor::engine {

class TPhysicalFile : public TAbstractFile {
public:
    explicit TPhysicalFile(const std::string& name);
    ~TPhysicalFile() override = default;

    bool IsInMemory() const override { return false; }
    std::int32_t CreateNew() override;
    std::int32_t Open() override;
    void Close(std::int32_t id) override;
    std::int32_t Rename(const std::string& newName) override;
    std::int32_t Delete() override;
    std::int32_t Read(std::int32_t id, void* buffer, std::int32_t count) override;
    std::int32_t ReadAt(std::int32_t id, std::int32_t offset, void* buffer,
                        std::int32_t count) override;
    // A count of 0 cuts the file at the current position.
    std::int32_t Write(std::int32_t id, const void* buffer, std::int32_t count) override;
    std::int32_t Seek(std::int32_t id, std::int32_t offset, std::int32_t origin) override;
    bool Lock(std::int32_t offset, std::int32_t length) override;
    bool Unlock(std::int32_t offset, std::int32_t length) override;
    // One operating-system call for the whole run.
    bool UnlockBytes(std::int32_t offset, std::int32_t count) override;
    std::int32_t Flush() override;

    // The engine code of the last operating-system failure.
    std::uint16_t GetLastNativeError() const;

private:
    // Remembers `error` and returns its negated engine code.
    std::int32_t Fail(const std::error_code& error);
    platform::OsOpenOptions Options() const;

    platform::OsFile os_;
    std::error_code lastError_;
};

}  // namespace veldor::engine
