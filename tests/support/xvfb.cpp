#include "tests/support/xvfb.h"

#include <cstdlib>
#include <string>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace veldor::test {

namespace {

constexpr char kServerLifetimeSeconds[] = "600";

}  // namespace

XvfbServer::XvfbServer() {
    if (const char* display = std::getenv("DISPLAY")) {
        hadDisplay_ = true;
        savedDisplay_ = display;
    }
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        const std::string fd = std::to_string(pipeFds[1]);
        // Xvfb picks a free display and writes its number to the pipe.
        execlp("timeout", "timeout", kServerLifetimeSeconds, "Xvfb", "-displayfd", fd.c_str(),
               "-screen", "0", "1024x768x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    if (child < 0) {
        close(pipeFds[0]);
        return;
    }
    pid_ = child;
    std::string number;
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipeFds[0]);
    if (number.empty()) return;
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
}

XvfbServer::~XvfbServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    if (hadDisplay_)
        setenv("DISPLAY", savedDisplay_.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

}  // namespace veldor::test
