// File-name helpers of the engine. Paths use "/" as the directory separator;
// names compare trimmed and ignoring ASCII letter case, as table names do.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace veldor::engine {

// Leading and trailing blanks and control characters removed.
std::string TrimName(std::string_view name);
// Equal after trimming, ignoring ASCII letter case.
bool SameFileName(std::string_view a, std::string_view b);

// Trims and appends "/" unless the path is empty or ends with it already.
std::string AddBS(std::string_view path);
// The directory part including its final "/" ("" without one).
std::string ExtractFilePath(std::string_view name);
// The part after the last "/".
std::string ExtractFileName(std::string_view name);
// The extension with its ".", or "" (only a "." after the last "/" counts).
std::string ExtractFileExt(std::string_view name);
// The name without its extension.
std::string ExtractFileRoot(std::string_view name);
// The trimmed name with its extension replaced by `ext` when it differs
// (ignoring case).
std::string EnsureFileExt(std::string_view name, std::string_view ext);
// The file name without directory and extension.
std::string StripFilePathAndExtension(std::string_view name);
// True for an empty name or one naming a directory (":" or "/").
bool ContainsDirectory(std::string_view name);
// "*" matches any run of characters, every other character itself ignoring
// case; "*" alone matches everything, an empty name only an empty pattern.
bool MatchFile(std::string_view name, std::string_view pattern);
// The universal name of a path on a mapped network drive; there are none
// here, so always "" and callers use the local path.
std::string GetUNCDirectory(std::string_view path);
// "1.00", "1.02", "1.04", "1.08", "2.00" for codes 0 to 4, else "".
std::string VersionToStr(std::int32_t code);

}  // namespace veldor::engine
