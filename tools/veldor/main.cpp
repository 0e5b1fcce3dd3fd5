// veldor: the command-line tool over the engine. Each subcommand is one entry
// of the command table; `veldor --help` lists them.
#include "tools/veldor/commands.h"

#include "engine/storage/support_functions.h"

#include <cstring>
#include <iostream>
#include <string>

using namespace veldor::tools;

namespace {

void PrintUsage(std::ostream& out) {
    out << "Usage: veldor COMMAND [OPTIONS] ARGUMENTS\n\nCommands:\n";
    for (const Command& command : Commands())
        out << "  " << command.usage << "\n      " << command.summary << "\n";
    out << "\nRun 'veldor COMMAND --help' for one command.\n";
}

}  // namespace

int main(int argc, char** argv) {
    // argc is tested first because argv[1] is null when no command is given. Asking for help
    // prints to standard output and returns 0; giving no command prints the same text to standard
    // error and returns 2.
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
        std::strcmp(argv[1], "help") == 0) {
        PrintUsage(argc < 2 ? std::cerr : std::cout);
        return argc < 2 ? 2 : 0;
    }
    const Command* command = FindCommand(argv[1]);
    if (command == nullptr) {
        std::cerr << "veldor: unknown command '" << argv[1] << "'\n";
        PrintUsage(std::cerr);
        return 2;
    }
    // Lives until RunCommand has returned, so the command runs wholly inside this scope. Help and
    // unknown commands return before it is made.
    veldor::engine::TSupportFunctionsScope engine;
    // The command gets the arguments that follow its name.
    return RunCommand(*command, argc - 2, argv + 2);
}
