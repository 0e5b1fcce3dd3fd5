/*
 * Answers the tick, sleep and id requests from the monotonic clock, the thread library and Linux
 * id calls, keeping no state.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

#include <unistd.h>

namespace veldor::platform {

std::uint32_t GetTickCount() {
    using namespace std::chrono;
    const auto since = steady_clock::now().time_since_epoch();
    // Only the low 32 bits are kept, so measure spans by unsigned subtraction.
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(since).count());
}

void Sleep(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::uint32_t CurrentThreadId() {
    return static_cast<std::uint32_t>(gettid());
}

std::uint32_t CurrentProcessId() {
    return static_cast<std::uint32_t>(getpid());
}

}  // namespace veldor::platform
