// Placeholder until the generated table is committed.
#include "engine/expr/locale_formats.h"

namespace veldor::engine {
const TLocaleFormats* FindLocaleFormats(TLanguageID) {
    return nullptr;
}
}  // namespace veldor::engine
