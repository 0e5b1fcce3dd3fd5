/*
 * Returns the version constant from the header as a C string.
 */
#include "engine/storage/engine_version.h"

namespace veldor::engine {

const char* EngineVersion() {
    return kEngineVersion;
}

}  // namespace veldor::engine
