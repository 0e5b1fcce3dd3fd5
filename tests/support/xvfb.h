// A private virtual X server for tests that open real windows: starts Xvfb on
// a display of this process's own, waits until the server accepts
// connections, points DISPLAY at it for this process, and stops it again.
// The server holds none of the test's output open, and it ends with the test
// even when the test crashes: a stuck server can never keep the test runner
// waiting. Create it on the thread that runs the test.
#pragma once

#include <string>

namespace veldor::test {

class XvfbServer {
public:
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N", or empty when no server could be started and reached; Failure()
    // then says why.
    const std::string& Display() const { return display_; }
    const std::string& Failure() const { return failure_; }

private:
    bool Start(int attempt);
    bool ReadDisplayNumber(int fd);
    void Stop();
    static bool Reachable(const std::string& display);

    int pid_ = -1;
    std::string display_;
    std::string failure_;
    std::string savedDisplay_;
    bool hadDisplay_ = false;
};

}  // namespace veldor::test
