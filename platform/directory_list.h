// The logic of the directory list box and the drive combo box the directory
// picker shows. The list shows the path from "/" down to the current
// directory, then the current directory's subdirectories; opening an entry
// makes it current. The drives of this platform are "/" and the mount points.
// Browsing never changes the process's working directory.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace veldor::platform {

class TDirectoryList {
public:
    struct TItem {
        std::string path;     // full path the entry opens
        std::string caption;  // what the entry shows
        int level = 0;        // indentation: 0 for "/"
    };

    explicit TDirectoryList(const std::string& directory);
    virtual ~TDirectoryList() = default;

    const std::string& GetDirectory() const { return directory_; }
    // Makes `path` current (made absolute and normal, without a trailing
    // "/"). A path that is not a directory is ignored.
    void SetDirectory(const std::string& path);

    const std::vector<TItem>& Items() const { return items_; }
    // The entry of the current directory.
    int CurrentIndex() const { return currentIndex_; }
    void OpenItem(int index);

    // Called with the new directory whenever it changes (the linked label).
    std::function<void(const std::string&)> OnChange;

private:
    void Fill();

    std::string directory_;
    std::vector<TItem> items_;
    int currentIndex_ = 0;
};

class TDriveList {
public:
    TDriveList();
    virtual ~TDriveList() = default;

    const std::vector<std::string>& Items() const { return drives_; }
    // The drive holding `directory`: the longest mount point it lies under.
    int IndexOf(const std::string& directory) const;

private:
    std::vector<std::string> drives_;
};

}  // namespace veldor::platform
