// Runs a client program (isql, python3, ...) under `timeout` with a shell,
// feeding it standard input and collecting its output and exit status.
#pragma once

#include <string>

namespace veldor::test {

struct CommandResult {
    int exitCode = -1;
    std::string output;  // standard output and standard error together
};

CommandResult RunCommand(const std::string& command, const std::string& input = "",
                         int timeoutSeconds = 60);

// Shell lines that let a client load a sanitizer-built driver (empty in a
// normal build).
std::string SanitizerPreload();

}  // namespace veldor::test
