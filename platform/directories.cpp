#include "platform/directories.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace veldor::platform {

namespace {

namespace fs = std::filesystem;

const char* const kMountTable = "/proc/self/mounts";

// Mount points in the mount table escape blanks and a few other characters
// as a backslash and three octal digits.
std::string UnescapeMountPath(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size()) {
            const std::string octal = text.substr(i + 1, 3);
            if (std::all_of(octal.begin(), octal.end(),
                            [](char c) { return c >= '0' && c <= '7'; })) {
                out += static_cast<char>(std::stoi(octal, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace

std::string GetWorkingDirectory() {
    std::error_code error;
    const fs::path current = fs::current_path(error);
    return error ? std::string() : current.string();
}

bool SetWorkingDirectory(const std::string& path) {
    std::error_code error;
    fs::current_path(path, error);
    return !error;
}

std::vector<std::string> ListSubdirectories(const std::string& path) {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator it(path, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code typeError;
        if (it->is_directory(typeError)) names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> ListMountPoints() {
    // "/" goes first from the start and the others are sorted behind it;
    // inserting it at the front afterwards made GCC 12 at -O3 warn of a null
    // dereference inside the vector (-Wnull-dereference).
    std::vector<std::string> points{"/"};
    std::ifstream table(kMountTable);
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint;
        if (fields >> device >> mountPoint) {
            const std::string path = UnescapeMountPath(mountPoint);
            if (path != "/") points.push_back(path);
        }
    }
    std::sort(points.begin() + 1, points.end());
    points.erase(std::unique(points.begin() + 1, points.end()), points.end());
    return points;
}

}  // namespace veldor::platform
