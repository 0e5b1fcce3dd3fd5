// The tool's subcommands and their shared option handling.
#pragma once

#include <string>
#include <vector>

namespace veldor::tools {

struct CommandOptions {
    bool json = false;
    bool csv = false;
    std::string index;   // --index NAME
    std::string format;  // --format NAME
    std::string filter;  // --filter EXPR
    std::string schema;  // --schema FILE.json
    long long batch = 0;  // --batch N
    std::vector<std::string> sets;  // --set FIELD=VALUE, in order
    std::vector<std::string> arguments;
};

struct Command {
    const char* name;
    const char* usage;
    const char* summary;
    std::size_t argumentCount;
    int (*run)(const CommandOptions& options);
    // argumentCount is then the least number of arguments.
    bool moreArguments = false;
};

const std::vector<Command>& Commands();
const Command* FindCommand(const std::string& name);

// Parses options, runs the command and turns engine errors into a message
// and exit status 1.
int RunCommand(const Command& command, int argc, char** argv);

int RunInfo(const CommandOptions& options);
int RunDump(const CommandOptions& options);
int RunExport(const CommandOptions& options);
int RunBlobs(const CommandOptions& options);
int RunPages(const CommandOptions& options);
int RunLocks(const CommandOptions& options);
int RunCount(const CommandOptions& options);
int RunCreate(const CommandOptions& options);
int RunImport(const CommandOptions& options);
int RunDelete(const CommandOptions& options);
int RunUpdate(const CommandOptions& options);
int RunOptimize(const CommandOptions& options);
int RunReindex(const CommandOptions& options);
int RunCopy(const CommandOptions& options);
int RunVerify(const CommandOptions& options);
int RunRepair(const CommandOptions& options);
int RunUpgrade(const CommandOptions& options);
int RunSql(const CommandOptions& options);

}  // namespace veldor::tools
