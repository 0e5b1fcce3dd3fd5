// TDataSession: the settings that govern locking and flushing, the table
// passwords the application gave, and the data directories opened in it.
// A session and everything opened in it are used by one thread at a time.
#pragma once

#include "engine/storage/data_directory.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace veldor::engine {

constexpr std::uint8_t kDefaultLockRetryCount = 15;
constexpr std::uint16_t kDefaultLockWaitTime = 100;  // milliseconds

class TDataSession {
public:
    TDataSession();
    ~TDataSession();
    TDataSession(const TDataSession&) = delete;
    TDataSession& operator=(const TDataSession&) = delete;

    // The private directory, or (when none is set) this process's own
    // private directory; always with a trailing "/".
    std::string GetPrivateDirectory() const;
    // Ignored when empty; stored trimmed with a trailing "/".
    void SetPrivateDirectory(const std::string& path);
    // Whether one was set (the process's own is removed when it ends).
    bool GetPrivateDirectorySet() const { return !privateDirectory_.empty(); }
    const std::string& GetStartupDirectory() const { return startupDirectory_; }

    // Ignored when empty or already present.
    void AddPassword(const std::string& password);
    void DeletePassword(const std::string& password);
    void DeleteAllPasswords() { passwords_.clear(); }
    // Exact, case-sensitive.
    bool CheckForPassword(const std::string& password) const;
    // Cursors compare it before and after asking for a password.
    const std::vector<std::string>& GetPasswords() const { return passwords_; }

    TDataDirectory* OpenDataDirectory(const std::string& name, const std::string& path);
    // 0, or -11013 for a directory not open in this session.
    std::int32_t CloseDataDirectory(TDataDirectory* directory);
    bool GetHasOpenDirectories() const { return !directories_.empty(); }
    void FreeDataDirectories();

    bool ForceBufferFlush = false;
    bool StrictChangeDetection = false;
    std::uint8_t LockRetryCount = kDefaultLockRetryCount;
    std::uint16_t LockWaitTime = kDefaultLockWaitTime;
    std::uint16_t LanguageID = 0;
    std::uint16_t SortID = 0;

private:
    std::string startupDirectory_;
    std::string privateDirectory_;
    std::vector<std::string> passwords_;
    std::vector<std::unique_ptr<TDataDirectory>> directories_;
};

}  // namespace veldor::engine
