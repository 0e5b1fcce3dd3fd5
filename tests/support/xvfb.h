// A private virtual X server for tests that open real windows: starts Xvfb on
// a display of this process's own, points DISPLAY at it for this process, and stops it again.
// The server runs under `timeout`, so it cannot outlive a crashed test.
#pragma once

#include <string>

namespace veldor::test {

class XvfbServer {
public:
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N", or empty when the server did not start.
    const std::string& Display() const { return display_; }

private:
    bool Start(int attempt);
    void Stop();
    static bool Reachable(const std::string& display);

    int pid_ = -1;
    std::string display_;
    std::string savedDisplay_;
    bool hadDisplay_ = false;
};

}  // namespace veldor::test
