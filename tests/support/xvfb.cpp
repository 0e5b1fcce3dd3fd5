#include "tests/support/xvfb.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

namespace veldor::test {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStartAttempts = 3;
constexpr int kFirstDisplay = 100;
constexpr int kDisplayRange = 30000;
// How long a starting server may take to report its display and then to
// accept a connection, even on a busy machine.
constexpr auto kReadyTimeout = std::chrono::seconds(10);
constexpr auto kProbeInterval = std::chrono::milliseconds(50);
constexpr auto kStopTimeout = std::chrono::seconds(5);
// The descriptor the server writes its display number to.
constexpr int kDisplayFd = 3;

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// In the child, which may only make system calls: the server gets no
// descriptor of the test but the pipe for its display number (stdin, stdout
// and stderr go to /dev/null, so it never holds the test's output open), and
// it is sent SIGTERM when the test process ends, however it ends.
[[noreturn]] void ExecServer(char* const argv[], int displayPipe, pid_t parent) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    const int null = open("/dev/null", O_RDWR);
    if (null < 0) _exit(127);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) dup2(null, fd);
    if (displayPipe == kDisplayFd)
        fcntl(kDisplayFd, F_SETFD, 0);
    else if (dup2(displayPipe, kDisplayFd) < 0)
        _exit(127);
    close_range(kDisplayFd + 1, ~0U, 0);
    execvp(argv[0], argv);
    _exit(127);
}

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
        failure_ = "Xvfb on " + display_ + " accepts no connection";
        Stop();
        display_.clear();
    }
    if (!display_.empty()) {
        failure_.clear();
        setenv("DISPLAY", display_.c_str(), 1);
    }
}

bool XvfbServer::Start(int attempt) {
    // A display number of this process's own keeps apart the servers that
    // tests start at the same time. Appended, not `":" + number`, which GCC
    // 12 at -O3 takes for an overlapping copy (-Wrestrict).
    std::string display(1, ':');
    display +=
        std::to_string(kFirstDisplay + (getpid() * kStartAttempts + attempt) % kDisplayRange);
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        failure_ = "no pipe for Xvfb";
        return false;
    }
    // -noreset: by default the server resets whenever its last client leaves
    // (such as the probe below), and connections made meanwhile fail.
    std::string words[] = {"Xvfb",    display,   "-displayfd",  std::to_string(kDisplayFd),
                           "-screen", "0",       "1024x768x24", "-nolisten",
                           "tcp",     "-noreset"};
    char* argv[std::size(words) + 1] = {};
    for (std::size_t i = 0; i < std::size(words); ++i) argv[i] = words[i].data();
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) ExecServer(argv, pipeFds[1], parent);
    close(pipeFds[1]);
    if (child < 0) {
        close(pipeFds[0]);
        failure_ = "cannot start Xvfb";
        return false;
    }
    pid_ = child;
    const bool ready = ReadDisplayNumber(pipeFds[0]);
    close(pipeFds[0]);
    if (!ready) Stop();
    return ready;
}

// Xvfb writes its display number once it listens for connections.
bool XvfbServer::ReadDisplayNumber(int fd) {
    const auto deadline = Clock::now() + kReadyTimeout;
    std::string number;
    for (;;) {
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, MillisecondsLeft(deadline)) <= 0) {
            failure_ = "Xvfb did not report its display in time";
            return false;
        }
        char c = 0;
        if (read(fd, &c, 1) != 1) {
            failure_ = "Xvfb ended before reporting its display (is it installed?)";
            return false;
        }
        if (c == '\n') break;
        number += c;
    }
    if (number.empty()) {
        failure_ = "Xvfb reported no display";
        return false;
    }
    display_ = ":" + number;
    return true;
}

bool XvfbServer::Reachable(const std::string& display) {
    const auto deadline = Clock::now() + kReadyTimeout;
    do {
        if (::Display* connection = XOpenDisplay(display.c_str())) {
            XCloseDisplay(connection);
            return true;
        }
        std::this_thread::sleep_for(kProbeInterval);
    } while (Clock::now() < deadline);
    return false;
}

void XvfbServer::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + kStopTimeout;
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(pid_, &status, WNOHANG)) == 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(kProbeInterval);
    if (ended == 0) {
        kill(pid_, SIGKILL);
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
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
