// Runs work on a thread with a stack of a given size and reports how much of
// that stack it used (the stack is filled with a pattern before the run and
// the untouched part is counted afterwards). Used to bound recursion depth
// the way an ODBC host's worker thread bounds it.
#pragma once

#include <cstddef>
#include <functional>

namespace veldor::testsupport {

// Runs `work` on a new thread with `stackBytes` of stack and returns the
// bytes of stack it touched. An exception from `work` is rethrown here.
std::size_t RunWithStack(std::size_t stackBytes, const std::function<void()>& work);

}  // namespace veldor::testsupport
