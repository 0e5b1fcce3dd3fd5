// A private temporary directory for one test, removed with everything in it
// when the object goes away.
#pragma once

#include <filesystem>
#include <string>

namespace veldor::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // Writes `text` to a file in this directory and returns its full path.
    std::filesystem::path WriteFile(const std::string& name, const std::string& text) const;

private:
    std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& path);

}  // namespace veldor::test
