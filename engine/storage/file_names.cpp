/*
 * Takes file names apart, compares them and matches them against patterns, working on the text
 * alone without asking the disk. Comparisons go through EqualIgnoringCase, with trimming where the
 * caller's name may carry blanks, and the extension functions share ExtensionDot so that they
 * agree on where an extension starts. Results are new strings and no state is kept between calls.
 */
#include "engine/storage/file_names.h"

#include "platform/files/file_system.h"

namespace veldor::engine {

namespace {

constexpr char kDelimiter = platform::kPathDelimiter;

// Independent of the locale: bytes outside a to z, including those of multi-byte characters, pass
// unchanged.
char Fold(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

// Position of the extension's ".", or npos.
std::size_t ExtensionDot(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.rfind(kDelimiter);
    if (dot == std::string_view::npos) return dot;
    // A dot inside a directory name starts no extension: in "/data.v1/table" the last dot comes
    // before the last slash.
    if (slash != std::string_view::npos && dot < slash) return std::string_view::npos;
    return dot;
}

// The position in the table is the version code, so the order must not change.
constexpr const char* kVersionTexts[] = {"1.00", "1.02", "1.04", "1.08", "2.00"};

}  // namespace

// The cast to unsigned char matters: where char is signed, bytes from 0x80 up would be negative,
// compare as below the blank and be cut off. A name of blanks alone gives "".
std::string TrimName(std::string_view name) {
    std::size_t first = 0;
    std::size_t last = name.size();
    while (first < last && static_cast<unsigned char>(name[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(name[last - 1]) <= ' ') --last;
    return std::string(name.substr(first, last - first));
}

bool SameFileName(std::string_view a, std::string_view b) {
    return EqualIgnoringCase(TrimName(a), TrimName(b));
}

// An empty path stays empty; adding a delimiter would turn the current directory into the root.
std::string AddBS(std::string_view path) {
    std::string result = TrimName(path);
    if (!result.empty() && result.back() != kDelimiter) result += kDelimiter;
    return result;
}

std::string ExtractFilePath(std::string_view name) {
    const std::size_t slash = name.rfind(kDelimiter);
    return slash == std::string_view::npos ? std::string() : std::string(name.substr(0, slash + 1));
}

std::string ExtractFileName(std::string_view name) {
    const std::size_t slash = name.rfind(kDelimiter);
    return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

std::string ExtractFileExt(std::string_view name) {
    const std::size_t dot = ExtensionDot(name);
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

// Without an extension the position is npos, and substr then returns the whole name.
std::string ExtractFileRoot(std::string_view name) {
    return std::string(name.substr(0, ExtensionDot(name)));
}

// For ".dat", "table.DAT" is kept as it is, while "table.bak" and "table" both become "table.dat".
std::string EnsureFileExt(std::string_view name, std::string_view ext) {
    const std::string trimmed = TrimName(name);
    if (EqualIgnoringCase(ExtractFileExt(trimmed), ext)) return trimmed;
    return ExtractFileRoot(trimmed) + std::string(ext);
}

std::string StripFilePathAndExtension(std::string_view name) {
    return ExtractFileRoot(ExtractFileName(name));
}

bool ContainsDirectory(std::string_view name) {
    return name.empty() || name.find(':') != std::string_view::npos ||
           name.find(kDelimiter) != std::string_view::npos;
}

bool MatchFile(std::string_view name, std::string_view pattern) {
    if (pattern == "*") return true;
    if (name.empty()) return pattern.empty();
    // Greedy match that backtracks to the last "*".
    std::size_t n = 0, p = 0;
    std::size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && Fold(pattern[p]) == Fold(name[n])) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            // On a mismatch the last star takes in one more character and matching resumes after
            // it. For "aab" and "*ab", the first "a" matches, the second fails against "b", and
            // the retry from position 1 matches "ab".
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The name is used up; the pattern matches if nothing but stars was left of it.
    return p == pattern.size();
}

std::string GetUNCDirectory(std::string_view /*path*/) {
    return {};
}

std::string VersionToStr(std::int32_t code) {
    if (code < 0 || code >= static_cast<std::int32_t>(std::size(kVersionTexts))) return {};
    return kVersionTexts[code];
}

}  // namespace veldor::engine
