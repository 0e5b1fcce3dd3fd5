// The data-access layer's conversion error: a value that does not fit the
// type it is converted to (a numeric literal out of range, a CAST or ABS
// result too large for its type). It derives from EDatabaseError, so callers
// that catch the database error catch it too.
#pragma once

#include "platform/data/database_error.h"

#include <string>

namespace veldor::platform {

class EConvertError : public EDatabaseError {
public:
    explicit EConvertError(const std::string& message) : EDatabaseError(message) {}
};

}  // namespace veldor::platform
