// veldor optimize, reindex and copy: the engine's table maintenance on a
// table opened exclusively, with a progress bar when standard output is a
// terminal and one line (or JSON object) saying what was done.
#include "engine/cursor/data_cursor.h"
#include "platform/terminal.h"
#include "tools/veldor/commands.h"
#include "tools/veldor/json_writer.h"
#include "tools/veldor/record_reading.h"
#include "tools/veldor/tool_engine.h"

#include <iostream>
#include <memory>

namespace veldor::tools {

using namespace veldor::engine;

namespace {

constexpr int kBarWidth = 40;
constexpr int kFullPercent = 100;

// Redraws one line on the terminal; a pipe or file gets nothing extra.
class ProgressBar {
public:
    explicit ProgressBar(const char* label)
        : label_(label), shown_(platform::StandardOutputIsTerminal()) {}
    // Ends the bar's line, so the report starts on a fresh one. The commands keep the bar in an
    // inner block for this reason: it must be gone before Report prints.
    ~ProgressBar() {
        if (drawn_) std::cout << "\n";
    }
    // The callback holds the address of this object, and a copy would also end the line a second
    // time.
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Captures `this`, so the bar must outlive any call made through the callback. The first two
    // parameters are ignored.
    TProgressCallback Callback() {
        return [this](void*, std::int32_t, std::uint16_t percent) { Draw(percent); };
    }

private:
    void Draw(std::uint16_t percent) {
        // Repeated percentages are skipped to spare the terminal. Testing drawn_ as well lets a
        // first report of 0 through, although last_ starts at 0.
        if (!shown_ || (drawn_ && percent == last_)) return;
        last_ = percent;
        drawn_ = true;
        // Whole-number arithmetic rounds down: 37 percent fills 37 * 40 / 100 = 14 cells. The cap
        // at 100 keeps the count of blanks below from going negative.
        const int filled = std::min<int>(percent, kFullPercent) * kBarWidth / kFullPercent;
        std::cout << "\r" << label_ << " [" << std::string(static_cast<std::size_t>(filled), '#')
                  << std::string(static_cast<std::size_t>(kBarWidth - filled), ' ') << "] "
                  << percent << "%" << std::flush;
    }

    const char* label_;
    bool shown_;
    bool drawn_ = false;
    std::uint16_t last_ = 0;
};

// Sets up a cursor for exclusive use but does not open it. The cursor is given a pointer to a
// directory obtained from `engine`, so callers declare the engine first and it is destroyed last.
std::unique_ptr<TDataCursor> ExclusiveCursor(ToolEngine& engine, const std::string& argument) {
    std::string name;
    TDataDirectory& directory = engine.DirectoryOf(argument, name);
    auto cursor = std::make_unique<TDataCursor>(&directory);
    cursor->SetTableName(name);
    cursor->SetExclusive(true);
    return cursor;
}

// Opens the cursor just for the count and closes it again, so it is called after the maintenance
// is done and shows the table as it then stands.
std::int32_t RecordCount(TDataCursor& cursor) {
    cursor.OpenCursor();
    const std::int32_t count = cursor.GetRecordCount();
    cursor.CloseCursor(true);
    return count;
}

// `table` is printed as the user typed it, not as a resolved path. The result is the exit code, 0.
int Report(const CommandOptions& options, const char* done, const std::string& table,
           std::int32_t records) {
    if (options.json) {
        JsonWriter json(std::cout);
        json.BeginObject();
        json.Key("table"), json.String(table);
        json.Key("done"), json.String(done);
        json.Key("records"), json.Integer(records);
        json.EndObject();
        std::cout << "\n";
    } else {
        std::cout << table << ": " << done << ", " << records << " records\n";
    }
    return 0;
}

}  // namespace

int RunOptimize(const CommandOptions& options) {
    ToolEngine engine;
    const std::string& table = options.arguments[0];
    auto cursor = ExclusiveCursor(engine, table);
    // The user's name for the primary index is "Primary", matched exactly, while the engine call
    // gets an empty name for it. Leaving the option out therefore has the same effect.
    const std::string index = options.index == "Primary" ? std::string() : options.index;
    {
        ProgressBar bar("optimize");
        cursor->SetOptimizeProgressCallback(nullptr, bar.Callback());
        cursor->OptimizeTable(index, true);
    }
    return Report(options, "optimized", table, RecordCount(*cursor));
}

int RunReindex(const CommandOptions& options) {
    ToolEngine engine;
    const std::string& table = options.arguments[0];
    auto cursor = ExclusiveCursor(engine, table);
    {
        ProgressBar bar("reindex");
        cursor->SetIndexProgressCallback(nullptr, bar.Callback());
        cursor->RebuildIndexes(true);
    }
    return Report(options, "reindexed", table, RecordCount(*cursor));
}

int RunCopy(const CommandOptions& options) {
    ToolEngine engine;
    const std::string& table = options.arguments[0];
    // The source comes from OpenReadCursor and not from ExclusiveCursor, as a copy only reads it.
    std::unique_ptr<TDataCursor> source = OpenReadCursor(table);
    std::string name;
    // DirectoryOf splits the argument: the directory is returned and the bare table name is put in
    // `name`. The two are joined again into the target's local path.
    const std::string target = engine.DirectoryOf(options.arguments[1], name).GetLocalPath() + name;
    {
        ProgressBar bar("copy");
        source->SetCopyProgressCallback(nullptr, bar.Callback());
        source->CopyTable(target, true);
    }
    // Counted on the source, which is already open, so the copy itself is not opened for this.
    const std::int32_t records = source->GetRecordCount();
    return Report(options, "copied", options.arguments[1], records);
}

}  // namespace veldor::tools
