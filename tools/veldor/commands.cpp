/*
 * Holds the table of subcommands and the shared path from command line to exit status. A name is
 * looked up in the table, then the remaining arguments are sorted into a CommandOptions, and the
 * entry's function runs with it once the number of plain arguments fits. Exit status 2 means the
 * command line was refused before the command ran, and 1 covers a standard or engine exception
 * thrown by it. Otherwise the command's own return value is passed on.
 */
#include "tools/veldor/commands.h"

#include "platform/data/database_error.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>

namespace veldor::tools {

// The list is built on the first call and lives until the program ends. It is const, so the
// pointers FindCommand hands out into it stay valid.
const std::vector<Command>& Commands() {
    // Each row gives name, usage, summary, argument count and function, in the order of Command's
    // members. A row that ends there takes exactly that many arguments; a trailing true makes the
    // count a minimum. The usage string goes after "veldor " in help and error output, so it has
    // to start with the command's name.
    static const std::vector<Command> commands = {
        {"info", "info [--json] TABLE", "Print the table's header and field definitions.", 1,
         RunInfo},
        {"dump", "dump [--json] [--filter EXPR] [--index NAME] TABLE",
         "Print the table's active records (those EXPR accepts), one per line.", 1, RunDump},
        {"export", "export TABLE [--index NAME] [--filter EXPR] [--format csv|jsonl]",
         "Print the table's active records in the order of an index (the primary index "
         "unless NAME names another; \"Primary\" names it too) as JSON lines or CSV.",
         1, RunExport},
        {"count", "count [--json] [--filter EXPR] TABLE",
         "Print the number of the table's active records (those EXPR accepts).", 1, RunCount},
        {"blobs", "blobs [--json] TABLE",
         "List each record's BLOB block chains and the free chain, with any damage.", 1,
         RunBlobs},
        {"pages", "pages [--json] TABLE [--index NAME]",
         "Print the B-tree pages of the table's indexes (or of the index NAME; \"Primary\" "
         "names the primary index), level by level.",
         1, RunPages},
        {"locks", "locks [--json] TABLE",
         "Show which of the table's locks other processes hold now: sharing, table write "
         "lock, user table lock, records, semaphores, index and BLOB readers and writer.",
         1, RunLocks},
        {"create", "create TABLE --schema FILE.json",
         "Create a table from the JSON that `veldor info --json` prints.", 1, RunCreate},
        {"import", "import TABLE FILE [--format jsonl|csv] [--batch N]",
         "Append records from JSON lines (as `veldor dump --json` prints them) or CSV with a "
         "header line; with --batch, commit every N records in a transaction.",
         2, RunImport},
        {"delete", "delete TABLE --filter EXPR",
         "Delete the records EXPR accepts, each under its record lock, and print how many. "
         "A record another process holds stops the command with the engine's message; the "
         "records deleted before it stay deleted.",
         1, RunDelete},
        {"update", "update TABLE --filter EXPR --set FIELD=VALUE...",
         "Set the fields in the records EXPR accepts (each record once, even when the change "
         "takes it out of EXPR), each under its record lock, and print how many changed. "
         "VALUE reads as a CSV field of `veldor import`; an empty VALUE is NULL. A record "
         "another process holds or a key violation stops the command with the engine's "
         "message; the records changed before it stay changed.",
         1, RunUpdate},
        {"optimize", "optimize [--json] TABLE [--index NAME]",
         "Rewrite the table in the order of an index (the primary index unless NAME names "
         "another) without its deleted records, with compact index and BLOB files. Needs the "
         "table to itself.",
         1, RunOptimize},
        {"reindex", "reindex [--json] TABLE",
         "Build every index of the table again from its records. A record that breaks a "
         "unique index stops the command and leaves the indexes as they were. Needs the table "
         "to itself.",
         1, RunReindex},
        {"copy", "copy [--json] TABLE NEWTABLE",
         "Copy the table's structure, indexes and records (with their record IDs and BLOBs) "
         "into NEWTABLE, replacing a table of that name.",
         2, RunCopy},
        {"verify", "verify TABLE|DIRECTORY...",
         "Verify each table (every table of a DIRECTORY) and print the engine's log; exit "
         "status 1 when a table has findings or cannot be verified. Nothing is changed.",
         1, RunVerify, true},
        {"repair", "repair TABLE|DIRECTORY...",
         "Repair each table (every table of a DIRECTORY): rebuild its indexes, its deleted "
         "records' list, its record count and last record ID, and clear BLOB references "
         "that point nowhere; print the engine's log. Needs every table to itself.",
         1, RunRepair, true},
        {"upgrade", "upgrade TABLE",
         "Convert a table written by an earlier file version to the current one and repair "
         "it; print the engine's log.",
         1, RunUpgrade},
        {"sql", "sql [--json | --csv] DIR \"SELECT ...\"",
         "Run one SELECT statement on the tables of the directory DIR and print its result: "
         "aligned columns on a terminal, otherwise (or with --json) one JSON object per row, "
         "or CSV with a header line.",
         2, RunSql},
    };
    return commands;
}

// Compares whole names, with case, so "Dump" or "du" finds nothing. An unknown name gives nullptr,
// which the caller has to test before it calls RunCommand.
const Command* FindCommand(const std::string& name) {
    for (const Command& command : Commands())
        if (name == command.name) return &command;
    return nullptr;
}

// Takes the arguments that follow the subcommand's name: the scan starts at argv[0], so a program
// or command name left there would count as a plain argument.
int RunCommand(const Command& command, int argc, char** argv) {
    CommandOptions options;
    for (int i = 0; i < argc; ++i) {
        const char* argument = argv[i];
        // Options and plain arguments may come in any order. The parser stores what it recognizes
        // without asking which command will run; each command reads the members it uses.
        if (std::strcmp(argument, "--json") == 0) {
            options.json = true;
        } else if (std::strcmp(argument, "--csv") == 0) {
            options.csv = true;
        } else if (std::strcmp(argument, "--index") == 0 && i + 1 < argc) {
            // The next argument is the value as it stands, even if it starts with a dash, and the
            // increment keeps the loop from reading it again. As the last argument, "--index" has
            // no value, fails the i + 1 test and ends as an unknown option. A repeated option
            // replaces the earlier value.
            options.index = argv[++i];
        } else if (std::strcmp(argument, "--format") == 0 && i + 1 < argc) {
            options.format = argv[++i];
        } else if (std::strcmp(argument, "--filter") == 0 && i + 1 < argc) {
            options.filter = argv[++i];
        } else if (std::strcmp(argument, "--set") == 0 && i + 1 < argc) {
            // Unlike the options with a single value, repeats add up, so "--set A=1 --set B=2"
            // leaves two entries in that order.
            options.sets.emplace_back(argv[++i]);
        } else if (std::strcmp(argument, "--schema") == 0 && i + 1 < argc) {
            options.schema = argv[++i];
        } else if (std::strcmp(argument, "--batch") == 0 && i + 1 < argc) {
            char* end = nullptr;
            options.batch = std::strtoll(argv[++i], &end, 10);
            // Both tests are needed: "12x" converts to 12 but leaves end at the x, while an empty
            // value leaves end at the terminator and gives 0, which the lower bound refuses.
            if (*end != '\0' || options.batch < 1) {
                std::cerr << "veldor " << command.name << ": --batch needs a positive number\n";
                return 2;
            }
        } else if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            std::cout << "Usage: veldor " << command.usage << "\n" << command.summary << "\n";
            // Help ends the scan at once, so neither later arguments nor the argument count is
            // checked. An unknown option placed before --help is still reported first.
            return 0;
        } else if (argument[0] == '-' && argument[1] != '\0') {
            // A lone "-" and an empty argument do not come here; they count as plain arguments.
            std::cerr << "veldor " << command.name << ": unknown option '" << argument << "'\n";
            return 2;
        } else {
            options.arguments.emplace_back(argument);
        }
    }
    // Commands index options.arguments without checking its size, RunCount with arguments[0] for
    // one, so the count must be settled here. With a count of 1, "verify A B" passes and "dump A
    // B" is refused.
    if (command.moreArguments ? options.arguments.size() < command.argumentCount
                              : options.arguments.size() != command.argumentCount) {
        std::cerr << "Usage: veldor " << command.usage << "\n";
        return 2;
    }
    try {
        return command.run(options);
    } catch (const platform::EDatabaseError& error) {
        std::cerr << "veldor " << command.name << ": " << error.what() << "\n";
    } catch (const std::exception& error) {
        std::cerr << "veldor " << command.name << ": " << error.what() << "\n";
    }
    // Reached after one of the handlers has printed its message. A command that returns normally
    // has left above with its own status.
    return 1;
}

}  // namespace veldor::tools
