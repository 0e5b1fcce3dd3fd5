/*
 * Runs a shell command to its end and returns what it printed and how it ended. Command and input
 * are written to files in a scratch directory, which has to outlive the run, and a second shell
 * starts the script under a time limit.
 */
#include "tests/support/run_command.h"

#include "tests/support/temp_dir.h"

#include <array>
#include <cstdio>
#include <sys/wait.h>

namespace veldor::test {

std::string SanitizerPreload() {
#ifdef VELDOR_SANITIZER_RUNTIMES
    // Exported inside the script, so the preload reaches the programs it starts but not `timeout`
    // or the shell around it.
    return "export LD_PRELOAD='" VELDOR_SANITIZER_RUNTIMES "' ASAN_OPTIONS=detect_leaks=0\n";
#else
    return "";
#endif
}

CommandResult RunCommand(const std::string& command, const std::string& input, int timeoutSeconds) {
    TempDir scratch;
    const auto inputFile = scratch.WriteFile("stdin", input);
    // The command goes into a script so that its own quoting stays intact.
    const auto script = scratch.WriteFile("command.sh", SanitizerPreload() + command + "\n");
    // When the time runs out, `timeout` itself exits with 124, and that becomes the exit code.
    const std::string full = "timeout " + std::to_string(timeoutSeconds) + " sh '" +
                             script.string() + "' < '" + inputFile.string() + "' 2>&1";
    CommandResult result;
    FILE* pipe = popen(full.c_str(), "r");
    if (pipe == nullptr) return result;
    std::array<char, 4096> chunk{};
    std::size_t got = 0;
    // Reads to the end of the output before pclose; a child blocked on a full pipe would otherwise
    // not finish.
    while ((got = fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        result.output.append(chunk.data(), got);
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace veldor::test
