/*
 * Reads one character of the shared language settings while holding their lock.
 */
#include "engine/expr/exp_language.h"

#include "engine/text/language_settings.h"

namespace veldor::engine {

char GetExpressionDecimalSeparator() {
    TLanguageSettingsLock lock;
    return CurrentLanguageSettings().DecimalSeparator;
}

}  // namespace veldor::engine
