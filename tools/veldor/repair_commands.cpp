// veldor verify, repair and upgrade: the engine's own verification, repair
// and upgrade of tables, their log lines on standard output and a progress
// bar while standard output is a terminal.
#include "tools/veldor/commands.h"
#include "tools/veldor/tool_engine.h"

#include "engine/cursor/data_cursor.h"
#include "engine/storage/file_names.h"
#include "platform/terminal.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <iostream>

namespace veldor::tools {

namespace {

constexpr int kBarWidth = 30;
constexpr std::uint16_t kFullPercent = 100;

// The log lines of one table's run and a progress bar drawn over itself.
class RepairOutput {
public:
    RepairOutput() : bar_(platform::StandardOutputIsTerminal()) {}
    ~RepairOutput() { ClearBar(); }
    RepairOutput(const RepairOutput&) = delete;
    RepairOutput& operator=(const RepairOutput&) = delete;

    void Line(const std::string& line) {
        ClearBar();
        std::cout << line << "\n" << std::flush;
        ++lines_;
    }
    void Progress(const std::string& step, std::uint16_t percent) {
        if (!bar_) return;
        const int filled = std::min<int>(percent, kFullPercent) * kBarWidth / kFullPercent;
        std::cout << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
                  << std::string(static_cast<std::size_t>(kBarWidth - filled), ' ') << "] "
                  << percent << "% " << step << std::flush;
        shown_ = true;
    }
    int GetLines() const { return lines_; }
    void ClearBar() {
        if (!shown_) return;
        std::cout << "\r\033[K" << std::flush;
        shown_ = false;
    }

    bool bar_;
    bool shown_ = false;
    int lines_ = 0;
};

void AttachOutput(engine::TDataCursor& cursor, RepairOutput& output) {
    cursor.SetRepairLogCallback(&output, [](void* context, const std::string& line) {
        static_cast<RepairOutput*>(context)->Line(line);
    });
    cursor.SetRepairProgressCallback(&output, [](void* context, std::int32_t, std::uint16_t percent) {
        static_cast<RepairOutput*>(context)->Progress("", percent);
    });
    cursor.SetUpgradeLogCallback(&output, [](void* context, const std::string& line) {
        static_cast<RepairOutput*>(context)->Line(line);
    });
    cursor.SetUpgradeProgressCallback(
        &output, [](void* context, const std::string& step, std::uint16_t percent) {
            static_cast<RepairOutput*>(context)->Progress(step, percent);
        });
}

bool IsDataFile(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return extension == ".DAT";
}

// The tables the arguments name: a table itself, or every table of a directory.
std::vector<std::string> TablesOf(const std::vector<std::string>& arguments) {
    std::vector<std::string> tables;
    for (const std::string& argument : arguments) {
        std::error_code error;
        if (!std::filesystem::is_directory(argument, error)) {
            tables.push_back(argument);
            continue;
        }
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(argument, error))
            if (entry.is_regular_file(error) && IsDataFile(entry.path()))
                found.push_back(entry.path().string());
        std::sort(found.begin(), found.end());
        if (found.empty()) std::cerr << "veldor: no tables in '" << argument << "'\n";
        tables.insert(tables.end(), found.begin(), found.end());
    }
    return tables;
}

enum class Work { Verify, Repair, Upgrade };

// One table; false when it failed or, verifying, showed findings.
bool RunOne(const char* command, const std::string& table, Work work) {
    RepairOutput output;
    try {
        std::string name;
        engine::TDataCursor cursor(&OpenTableDirectory(table, name));
        cursor.SetTableName(name);
        cursor.SetExclusive(true);
        AttachOutput(cursor, output);
        if (work == Work::Upgrade) {
            cursor.UpgradeTable();
            return true;
        }
        cursor.RepairTable(work == Work::Verify, false);
        // A clean table logs its start and end lines only.
        return work != Work::Verify || output.GetLines() <= 2;
    } catch (const std::exception& error) {
        output.ClearBar();
        std::cerr << "veldor " << command << ": " << table << ": " << error.what() << "\n";
        return false;
    }
}

int RunAll(const char* command, const CommandOptions& options, Work work) {
    ToolEngine engine;
    const std::vector<std::string> tables = TablesOf(options.arguments);
    bool clean = !tables.empty();
    for (const std::string& table : tables) clean = RunOne(command, table, work) && clean;
    return clean ? 0 : 1;
}

}  // namespace

int RunVerify(const CommandOptions& options) {
    return RunAll("verify", options, Work::Verify);
}

int RunRepair(const CommandOptions& options) {
    return RunAll("repair", options, Work::Repair);
}

int RunUpgrade(const CommandOptions& options) {
    return RunAll("upgrade", options, Work::Upgrade);
}

}  // namespace veldor::tools
