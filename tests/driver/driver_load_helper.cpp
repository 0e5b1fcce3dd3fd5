// Loads and unloads a library again and again, as a client that opens and
// closes the driver would: driver_load_helper PATH COUNT. Exits 0 when every
// load worked and every unload really took the library out of the process;
// the leak checker it runs under judges the rest.
#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: driver_load_helper PATH COUNT\n");
        return 2;
    }
    const char* path = argv[1];
    const int count = std::atoi(argv[2]);
    for (int i = 0; i < count; ++i) {
        void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            std::fprintf(stderr, "%s\n", dlerror());
            return 1;
        }
        dlclose(library);
        if (dlopen(path, RTLD_NOW | RTLD_NOLOAD) != nullptr) {
            std::fprintf(stderr, "%s stays loaded after dlclose\n", path);
            return 1;
        }
    }
    return 0;
}
