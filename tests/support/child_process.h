// A helper program run as a second process and talked to line by line over
// its standard input and output: each Ask sends one command line and waits
// (at most a time-out) for one reply line. Used where a test needs another
// process holding files, locks or connections while it acts.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace veldor::test {

class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    // Closes the child's input and waits for it to end.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Sends `line` and returns the child's next output line (without the
    // newline); throws when none comes within `timeoutSeconds`.
    std::string Ask(const std::string& line, int timeoutSeconds = 30);
    // Closes the child's input and returns its exit status.
    int Wait();
    // Ends the child at once (SIGKILL), as a crash would, and reaps it.
    void Kill();

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::string pending_;
};

}  // namespace veldor::test
