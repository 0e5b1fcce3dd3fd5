// ReplaceTableFiles: every step before the renames can fail without harm;
// a failed rename puts back what was already renamed.
#include "engine/cursor/table_replace.h"

#include "engine/storage/engine_error.h"
#include "engine/storage/file_handler.h"
#include "engine/storage/file_names.h"

#include <array>
#include <utility>
#include <vector>

namespace veldor::engine {

namespace {

constexpr std::array<const char*, 3> kExtensions = {".DAT", ".IDX", ".BLB"};
constexpr std::array<const char*, 3> kBackups = {".DBK", ".IBK", ".BBK"};
// New files wait under the table's name with this added.
const char* const kWaiting = ".NEW";

bool Exists(const std::string& name) {
    TFileHandler file;
    file.SetFileName(name);
    return file.Exists();
}

void Rename(const std::string& from, const std::string& to) {
    TFileHandler file;
    file.SetFileName(from);
    file.RenameFile(to);
}

void Delete(const std::string& name) {
    if (!Exists(name)) return;
    TFileHandler file;
    file.SetFileName(name);
    file.DeleteFile();
}

// A rename, or (to another file system) a copy and a delete.
void MoveOrCopy(const std::string& from, const std::string& to) {
    Delete(to);
    try {
        Rename(from, to);
        return;
    } catch (const EVELDOREngineError&) {
        // Across file systems: copied below.
    }
    TFileHandler source;
    source.SetFileName(from);
    source.SetReadOnly(true);
    source.OpenFile();
    source.CopyFile(to);
    source.CloseFile();
    Delete(from);
}

void UndoRenames(const std::vector<std::pair<std::string, std::string>>& done) {
    for (auto move = done.rbegin(); move != done.rend(); ++move) {
        try {
            Rename(move->second, move->first);
        } catch (const EVELDOREngineError&) {
            // The first error is reported; the others go on back.
        }
    }
}

}  // namespace

void ReplaceTableFiles(const std::string& builtPath, const std::string& tablePath,
                       bool keepBackup) {
    std::vector<std::size_t> built;
    for (std::size_t i = 0; i < kExtensions.size(); ++i) {
        if (!Exists(builtPath + kExtensions[i])) continue;
        MoveOrCopy(builtPath + kExtensions[i], tablePath + kExtensions[i] + kWaiting);
        built.push_back(i);
    }
    std::vector<std::pair<std::string, std::string>> done;
    try {
        for (std::size_t i = 0; i < kExtensions.size(); ++i) {
            if (!Exists(tablePath + kExtensions[i])) continue;
            Delete(tablePath + kBackups[i]);
            Rename(tablePath + kExtensions[i], tablePath + kBackups[i]);
            done.emplace_back(tablePath + kExtensions[i], tablePath + kBackups[i]);
        }
        for (const std::size_t i : built) {
            Rename(tablePath + kExtensions[i] + kWaiting, tablePath + kExtensions[i]);
            done.emplace_back(tablePath + kExtensions[i] + kWaiting, tablePath + kExtensions[i]);
        }
    } catch (...) {
        UndoRenames(done);
        try {
            for (const std::size_t i : built) Delete(tablePath + kExtensions[i] + kWaiting);
        } catch (const EVELDOREngineError&) {
            // The rename's own error is reported.
        }
        throw;
    }
    if (keepBackup) return;
    for (const char* backup : kBackups) Delete(tablePath + backup);
}

}  // namespace veldor::engine
