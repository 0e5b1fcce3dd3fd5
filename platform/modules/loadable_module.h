// Loading a shared module at run time, for parts that only some callers need
// (the data-source dialogs, which bring a windowing library with them), and
// finding the directory a piece of loaded code came from, so that such a
// module is taken from beside the library that asks for it.
#pragma once

#include <string>

namespace veldor::platform {

// The directory of the shared library (or program) whose code or data holds
// `address`; empty when it cannot be told.
std::string DirectoryOfLoadedCode(const void* address);

class TLoadableModule {
public:
    // Loads the module at `path`, resolving all its symbols now; Loaded()
    // tells whether that worked and Error() why not. A module that was loaded
    // once stays in the process: windowing libraries keep their connection to
    // the display and install handlers that must not outlive their code.
    explicit TLoadableModule(const std::string& path);
    ~TLoadableModule();
    TLoadableModule(const TLoadableModule&) = delete;
    TLoadableModule& operator=(const TLoadableModule&) = delete;

    bool Loaded() const { return handle_ != nullptr; }
    const std::string& Error() const { return error_; }

    // The address of the exported symbol `name`; nullptr (and Error() set)
    // when the module does not export it.
    void* Symbol(const char* name);

private:
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace veldor::platform
