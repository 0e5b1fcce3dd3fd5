// The decimal separator of the language settings in force, read under the
// language-settings lock (callers parsing for a session or table hold a
// settings switch around the whole parse).
#pragma once

namespace veldor::engine {

char GetExpressionDecimalSeparator();

}  // namespace veldor::engine
