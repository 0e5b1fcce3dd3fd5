/*
 * Measures stack use by giving a thread memory that the caller has painted and counting the paint
 * left after the thread ends. The order matters: paint, start, join, count, free, and only then
 * pass on an exception from the work.
 */
#include "tests/support/stack_thread.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>

#include <pthread.h>

namespace veldor::testsupport {
namespace {

constexpr unsigned char kPaint = 0xA5;
constexpr std::size_t kStackAlignment = 4096;

struct TStackRun {
    const std::function<void()>* work;
    std::exception_ptr error;
};

// An exception leaving a thread's start function would end the process, so it is stored in the
// shared record for the caller to rethrow after the join.
void* RunWork(void* argument) {
    auto* run = static_cast<TStackRun*>(argument);
    try {
        (*run->work)();
    } catch (...) {
        run->error = std::current_exception();
    }
    return nullptr;
}

// The stack grows down: the painted bytes left at the low end were never used.
// Reading it is not instrumented, since the sanitizer may still mark parts
// of a finished thread's stack.
__attribute__((no_sanitize("address"))) std::size_t UntouchedBytes(const unsigned char* stack,
                                                                  std::size_t size) {
    std::size_t n = 0;
    while (n < size && stack[n] == kPaint) ++n;
    return n;
}

}  // namespace

std::size_t RunWithStack(std::size_t stackBytes, const std::function<void()>& work) {
    void* memory = nullptr;
    if (posix_memalign(&memory, kStackAlignment, stackBytes) != 0)
        throw std::runtime_error("no memory for a thread stack");
    std::memset(memory, kPaint, stackBytes);
    // Lives on the caller's stack and is reached by pointer from the new thread; the join below
    // keeps it alive long enough.
    TStackRun run{&work, nullptr};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, memory, stackBytes);
    pthread_t thread;
    const int started = pthread_create(&thread, &attributes, &RunWork, &run);
    pthread_attr_destroy(&attributes);
    if (started != 0) {
        std::free(memory);
        throw std::runtime_error("cannot start a thread");
    }
    pthread_join(thread, nullptr);
    const std::size_t used =
        stackBytes - UntouchedBytes(static_cast<unsigned char*>(memory), stackBytes);
    std::free(memory);
    // Comes after the free, so work that throws does not leak the stack.
    if (run.error) std::rethrow_exception(run.error);
    return used;
}

}  // namespace veldor::testsupport
