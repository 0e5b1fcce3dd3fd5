// ReplaceTableFiles: every step is a rename inside the table's directory
// (atomic, and never onto an existing name), except the first, which may
// have to copy the rebuilt files over from another file system. Each done
// step is recorded and undone in reverse when a later one fails.
#include "engine/cursor/table_replace.h"

#include "engine/storage/engine_error.h"
#include "engine/storage/file_handler.h"
#include "engine/storage/file_list.h"
#include "engine/storage/file_names.h"

#include <array>
#include <utility>
#include <vector>

namespace veldor::engine {

namespace {

constexpr std::array<const char*, 3> kTableExtensions = {".DAT", ".IDX", ".BLB"};
constexpr std::array<const char*, 3> kBackupExtensions = {".DBK", ".IBK", ".BBK"};

bool Exists(const std::string& name) {
    return FileNameExists(name, false);
}

void Rename(const std::string& from, const std::string& to) {
    TFileHandler mover;
    mover.SetFileName(from);
    mover.RenameFile(to);
}

void DeleteQuietly(const std::string& name) {
    try {
        if (!Exists(name)) return;
        TFileHandler file;
        file.SetFileName(name);
        file.DeleteFile();
    } catch (const EVELDOREngineError&) {
        // A leftover file is harmless; the caller's outcome stands.
    }
}

// A free name in `directory`: reserved by the file layer, then released
// so that the rename (which never replaces a file) can take it.
std::string FreeName(const std::string& directory, const char* extension) {
    const std::string name = GetTempFileName(directory, extension, false);
    DeleteQuietly(name);
    return name;
}

class TReplacement {
public:
    TReplacement(const std::string& built, const std::string& table)
        : built_(built), table_(table), directory_(ExtractFilePath(table)) {}

    void Run(bool keepBackup) {
        try {
            StageNewFiles();
            MoveOldFilesAside(keepBackup);
            for (std::size_t i = 0; i < staged_.size(); ++i)
                Step(staged_[i], EnsureFileExt(table_, kTableExtensions[i]));
        } catch (...) {
            Undo();
            throw;
        }
        for (const std::string& aside : aside_)
            if (!keepBackup) DeleteQuietly(aside);
    }

private:
    void Step(const std::string& from, const std::string& to) {
        if (from.empty()) return;
        Rename(from, to);
        done_.emplace_back(from, to);
    }

    void StageNewFiles() {
        staged_.assign(kTableExtensions.size(), std::string());
        for (std::size_t i = 0; i < kTableExtensions.size(); ++i) {
            const std::string source = EnsureFileExt(built_, kTableExtensions[i]);
            if (!Exists(source)) continue;
            const std::string target = FreeName(directory_, ".TMP");
            Step(source, target);
            staged_[i] = target;
        }
        if (staged_[0].empty()) RaiseError(ec::kInvalidPath, EnsureFileExt(built_, ".DAT"));
    }

    void MoveOldFilesAside(bool keepBackup) {
        for (std::size_t i = 0; i < kTableExtensions.size(); ++i) {
            const std::string old = EnsureFileExt(table_, kTableExtensions[i]);
            if (!Exists(old)) continue;
            std::string aside = FreeName(directory_, ".TMP");
            if (keepBackup) {
                aside = EnsureFileExt(table_, kBackupExtensions[i]);
                DeleteQuietly(aside);
            }
            Step(old, aside);
            aside_.push_back(aside);
        }
    }

    void Undo() noexcept {
        for (auto step = done_.rbegin(); step != done_.rend(); ++step) {
            try {
                Rename(step->second, step->first);
            } catch (const EVELDOREngineError&) {
                // The failure being reported is the first one; go on back.
            }
        }
    }

    std::string built_;
    std::string table_;
    std::string directory_;
    std::vector<std::string> staged_;
    std::vector<std::string> aside_;
    std::vector<std::pair<std::string, std::string>> done_;
};

}  // namespace

void ReplaceTableFiles(const std::string& builtPath, const std::string& tablePath,
                       bool keepBackup) {
    TReplacement(builtPath, tablePath).Run(keepBackup);
}

}  // namespace veldor::engine
