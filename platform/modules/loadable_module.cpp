/*
 * Wraps the dynamic loader: the constructor opens a module, Symbol searches it and the destructor
 * releases it, with loader failures kept as text in error_.
 */
#include "platform/modules/loadable_module.h"

#include <filesystem>

#include <dlfcn.h>

namespace veldor::platform {

namespace {

std::string LastLoaderError(const std::string& fallback) {
    // dlerror hands out its text once and then clears it, so a single call is both tested and
    // copied.
    const char* text = dlerror();
    return text != nullptr ? std::string(text) : fallback;
}

}  // namespace

std::string DirectoryOfLoadedCode(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr || *info.dli_fname == '\0')
        return {};
    std::error_code error;
    // canonical follows symbolic links, so the result is the directory of the real file, not of a
    // link to it.
    const auto file = std::filesystem::canonical(info.dli_fname, error);
    return error ? std::string() : file.parent_path().string();
}

TLoadableModule::TLoadableModule(const std::string& path) {
    dlerror();
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle_ == nullptr) error_ = LastLoaderError("cannot load " + path);
}

TLoadableModule::~TLoadableModule() {
    // Drops the reference only; RTLD_NODELETE keeps the code mapped.
    if (handle_ != nullptr) dlclose(handle_);
}

void* TLoadableModule::Symbol(const char* name) {
    if (handle_ == nullptr) return nullptr;
    dlerror();
    void* address = dlsym(handle_, name);
    if (address == nullptr) error_ = LastLoaderError(std::string("no symbol ") + name);
    return address;
}

}  // namespace veldor::platform
