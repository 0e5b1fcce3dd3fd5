// Operations on file names: existence, attributes, rename, delete, listing,
// exclusive creation of reserved names, and the per-process private
// directory. Existing names resolve case-insensitively inside their
// directory, because tables made elsewhere may have any letter case.
#pragma once

#include <string>
#include <system_error>
#include <vector>

namespace veldor::platform {

// The directory separator of this platform.
constexpr char kPathDelimiter = '/';

// `path` itself when it exists (or when nothing matches); otherwise the
// entry of its directory whose name equals the last component ignoring
// ASCII letter case.
std::string ResolveFileName(const std::string& path);

// The canonical absolute form of an existing directory (symbolic links,
// "." and ".." folded); `path` unchanged when it cannot be resolved.
std::string RealDirectoryPath(const std::string& path);

// True for an existing file that is not a directory.
bool FileExists(const std::string& path);

// True for an existing directory (symbolic links followed).
bool DirectoryExists(const std::string& path);

// Whether this process may not write the file (fails when it is missing).
std::error_code GetFileReadOnly(const std::string& path, bool& readOnly);

// Renames a file; fails when the target exists, and with permission_denied
// when another open holds the source. Across file systems the content is
// copied, synced and the source unlinked.
std::error_code RenameFile(const std::string& from, const std::string& to);

// Deletes a file unless another open holds it (permission_denied).
std::error_code DeleteFile(const std::string& path);

// Creates an empty file that must not exist yet (file_exists otherwise).
std::error_code CreateFileExclusive(const std::string& path);

// Names (without directory) of the ordinary files in `directory`, sorted.
std::error_code ListFiles(const std::string& directory, std::vector<std::string>& names);

// Copies `from` to the new file `to`, syncs it and unlinks `from`.
std::error_code MoveFileByCopy(const std::string& from, const std::string& to);

// A directory only this process's user may use (mode 0700) under $TMPDIR or
// /tmp, made on first use and kept for the life of the process.
std::string DefaultPrivateDirectory();
// Removes that directory when it was made and is empty.
void RemoveDefaultPrivateDirectory();

}  // namespace veldor::platform
