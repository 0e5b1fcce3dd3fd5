// Working directory and directory browsing for the directory picker and the
// installer: the process's current directory, the subdirectories of a
// directory and the mounted file systems (the "drives" of this platform).
#pragma once

#include "platform/files/file_system.h"

#include <string>
#include <vector>

namespace veldor::platform {

// Paths use "/" as the separator (kPathDelimiter, file_system.h).

// The process's current working directory; empty when it cannot be read
// (for example when it was removed).
std::string GetWorkingDirectory();

// Changes the process's working directory; false when that fails.
bool SetWorkingDirectory(const std::string& path);

// Names (not paths) of the directories directly inside `path`, sorted; an
// unreadable directory has none.
std::vector<std::string> ListSubdirectories(const std::string& path);

// "/" followed by the other mount points of the running system, sorted and
// without duplicates.
std::vector<std::string> ListMountPoints();

}  // namespace veldor::platform
