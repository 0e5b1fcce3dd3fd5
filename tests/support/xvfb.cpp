#include "tests/support/xvfb.h"

#include <cstdlib>
#include <string>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

namespace veldor::test {

namespace {

constexpr char kServerLifetimeSeconds[] = "600";
constexpr int kStartAttempts = 3;
constexpr int kFirstDisplay = 100;
constexpr int kDisplayRange = 30000;
constexpr int kProbeTries = 50;
constexpr useconds_t kProbeIntervalMicroseconds = 100'000;

}  // namespace

XvfbServer::XvfbServer() {
    if (const char* display = std::getenv("DISPLAY")) {
        hadDisplay_ = true;
        savedDisplay_ = display;
    }
    // A server that did not start or cannot be reached is stopped and
    // replaced by one on another display.
    for (int attempt = 0; attempt < kStartAttempts && display_.empty(); ++attempt) {
        if (!Start(attempt)) continue;
        if (Reachable(display_)) break;
        Stop();
        display_.clear();
    }
    if (!display_.empty()) setenv("DISPLAY", display_.c_str(), 1);
}

bool XvfbServer::Start(int attempt) {
    const std::string display =
        ":" + std::to_string(kFirstDisplay + (getpid() * kStartAttempts + attempt) % kDisplayRange);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        const std::string fd = std::to_string(pipeFds[1]);
        // A display number of this process's own keeps servers that tests
        // start at the same time apart; Xvfb writes it to the pipe once ready.
        execlp("timeout", "timeout", kServerLifetimeSeconds, "Xvfb", display.c_str(), "-displayfd",
               fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    if (child < 0) {
        close(pipeFds[0]);
        return false;
    }
    pid_ = child;
    std::string number;
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipeFds[0]);
    if (number.empty()) {
        Stop();
        return false;
    }
    display_ = ":" + number;
    return true;
}

bool XvfbServer::Reachable(const std::string& display) {
    for (int i = 0; i < kProbeTries; ++i) {
        if (::Display* connection = XOpenDisplay(display.c_str())) {
            XCloseDisplay(connection);
            return true;
        }
        usleep(kProbeIntervalMicroseconds);
    }
    return false;
}

void XvfbServer::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

XvfbServer::~XvfbServer() {
    Stop();
    if (hadDisplay_)
        setenv("DISPLAY", savedDisplay_.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

}  // namespace veldor::test
