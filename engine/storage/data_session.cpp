/*
 * Keeps a session's passwords and paths and a use-counted list of its open data directories.
 * Opening a directory hands back the object already open for the same resolved path, or creates
 * one. Each open needs its own close, and the last close destroys the object. The session owns
 * these objects, so pointers to them end with it at the latest.
 */
#include "engine/storage/data_session.h"

#include "engine/storage/error_codes.h"
#include "engine/storage/file_names.h"
#include "platform/directories.h"
#include "platform/files/file_system.h"

#include <algorithm>

namespace veldor::engine {

TDataSession::TDataSession() : startupDirectory_(AddBS(platform::GetWorkingDirectory())) {}

TDataSession::~TDataSession() {
    FreeDataDirectories();
}

std::string TDataSession::GetPrivateDirectory() const {
    if (!privateDirectory_.empty()) return privateDirectory_;
    const std::string own = platform::DefaultPrivateDirectory();
    // Falls back to the startup directory when the platform offers no private one.
    return own.empty() ? startupDirectory_ : AddBS(own);
}

void TDataSession::SetPrivateDirectory(const std::string& path) {
    const std::string trimmed = TrimName(path);
    if (trimmed.empty()) return;
    privateDirectory_ = AddBS(trimmed);
}

void TDataSession::AddPassword(const std::string& password) {
    if (password.empty() || CheckForPassword(password)) return;
    passwords_.push_back(password);
}

void TDataSession::DeletePassword(const std::string& password) {
    passwords_.erase(std::remove(passwords_.begin(), passwords_.end(), password),
                     passwords_.end());
}

bool TDataSession::CheckForPassword(const std::string& password) const {
    return std::find(passwords_.begin(), passwords_.end(), password) != passwords_.end();
}

namespace {

bool IsMemoryName(const std::string& name) {
    return SameFileName(name, kMemoryDirectoryName);
}

}  // namespace

TDataDirectory* TDataSession::OpenDataDirectory(const std::string& name, const std::string& path) {
    std::string local;
    std::string universal;
    if (!IsMemoryName(name)) {
        // An empty path means the startup directory. Directories are matched by their resolved
        // path, so two spellings of one place share an object.
        const std::string trimmed = TrimName(path);
        local = AddBS(trimmed.empty() ? startupDirectory_ : trimmed);
        universal = AddBS(platform::RealDirectoryPath(local));
    }
    for (const auto& directory : directories_) {
        // `local` stays empty only for the memory directory, which has no path to compare.
        const bool same = local.empty() ? directory->IsMemory()
                                        : directory->GetUniversalPath() == universal;
        if (!same) continue;
        directory->IncUseCount();
        return directory.get();
    }
    directories_.push_back(std::make_unique<TDataDirectory>(this, name, local, universal));
    directories_.back()->IncUseCount();
    return directories_.back().get();
}

std::int32_t TDataSession::CloseDataDirectory(TDataDirectory* directory) {
    const auto found = std::find_if(directories_.begin(), directories_.end(),
                                    [&](const auto& item) { return item.get() == directory; });
    // The lookup is tested first, so a pointer that is not in the list is never dereferenced.
    if (found == directories_.end() || directory->GetUseCount() <= 0) return -ec::kAccessDenied;
    directory->DecUseCount();
    // Erasing destroys the directory, so the caller's pointer is dead from here on.
    if (directory->GetUseCount() == 0) directories_.erase(found);
    return 0;
}

void TDataSession::FreeDataDirectories() {
    // Last opened first, as tables are.
    while (!directories_.empty()) directories_.pop_back();
}

}  // namespace veldor::engine
