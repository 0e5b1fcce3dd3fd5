#include "engine/expr/exp_language.h"

namespace veldor::engine {

char GetExpressionDecimalSeparator() { return '.'; }

}  // namespace veldor::engine
