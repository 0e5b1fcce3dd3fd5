// Start and stop of the engine's process-wide structures: the file pool and
// the records-bitmap pool (and, as they join, the other pools). Calls nest:
// the structures exist from the first InitializeSupportFunctions to the
// matching last ExitSupportFunctions. TSupportFunctionsScope pairs them.
#pragma once

namespace veldor::engine {

void InitializeSupportFunctions();
void ExitSupportFunctions();

class TSupportFunctionsScope {
public:
    TSupportFunctionsScope() { InitializeSupportFunctions(); }
    ~TSupportFunctionsScope() { ExitSupportFunctions(); }
    TSupportFunctionsScope(const TSupportFunctionsScope&) = delete;
    TSupportFunctionsScope& operator=(const TSupportFunctionsScope&) = delete;
};

}  // namespace veldor::engine
