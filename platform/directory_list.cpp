/*
 * Builds the indented entries of a directory browser and picks the mount point a directory lies
 * under. A path is normalised first, then Fill rebuilds the entries from it and from the disk.
 * OnChange runs last, so its receiver already sees the new list.
 */
#include "platform/directory_list.h"

#include "platform/directories.h"

#include <filesystem>

namespace veldor::platform {

namespace {

namespace fs = std::filesystem;

// lexically_normal keeps a trailing separator, so it is stripped here: "/usr/lib/" becomes
// "/usr/lib", while "/" stays.
std::string NormalDirectory(const std::string& path) {
    std::error_code error;
    fs::path full = fs::absolute(path, error).lexically_normal();
    std::string text = full.string();
    while (text.size() > 1 && text.back() == kPathDelimiter) text.pop_back();
    return text;
}

// The prefix must end at a separator, so "/mnt/ab" does not lie under "/mnt/a".
bool IsUnder(const std::string& directory, const std::string& root) {
    if (root == "/") return true;
    return directory.compare(0, root.size(), root) == 0 &&
           (directory.size() == root.size() || directory[root.size()] == kPathDelimiter);
}

}  // namespace

TDirectoryList::TDirectoryList(const std::string& directory) {
    directory_ = NormalDirectory(directory);
    Fill();
}

void TDirectoryList::SetDirectory(const std::string& path) {
    // This must be a new string: OpenItem passes a path inside items_, which Fill clears.
    const std::string directory = NormalDirectory(path);
    std::error_code error;
    if (!fs::is_directory(directory, error)) return;
    directory_ = directory;
    Fill();
    if (OnChange) OnChange(directory_);
}

void TDirectoryList::OpenItem(int index) {
    if (index < 0 || index >= static_cast<int>(items_.size())) return;
    SetDirectory(items_[index].path);
}

void TDirectoryList::Fill() {
    items_.clear();
    items_.push_back({"/", "/", 0});
    fs::path walked("/");
    for (const auto& part : fs::path(directory_).relative_path()) {
        walked /= part;
        // The size before the push is the level: "/usr/lib" gives 0, 1 and 2, and its
        // subdirectories 3.
        items_.push_back({walked.string(), part.string(), static_cast<int>(items_.size())});
    }
    currentIndex_ = static_cast<int>(items_.size()) - 1;
    const int childLevel = currentIndex_ + 1;
    for (const std::string& name : ListSubdirectories(directory_))
        items_.push_back({(fs::path(directory_) / name).string(), name, childLevel});
}

TDriveList::TDriveList() : drives_(ListMountPoints()) {}

int TDriveList::IndexOf(const std::string& directory) const {
    int best = 0;
    for (int i = 0; i < static_cast<int>(drives_.size()); ++i) {
        if (IsUnder(directory, drives_[i]) && drives_[i].size() > drives_[best].size()) best = i;
    }
    return best;
}

}  // namespace veldor::platform
