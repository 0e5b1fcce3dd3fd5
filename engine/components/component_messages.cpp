/*
 * Raises database errors whose text has a name filled in, and compares names without regard to
 * case.
 */
#include "engine/components/component_messages.h"

#include "platform/data/database_error.h"

#include <algorithm>
#include <cctype>

namespace veldor::engine {

void RaiseDatabaseError(const char* text, const std::string& name) {
    std::string message = text;
    const std::size_t slot = message.find("%s");
    // Only the first %s is replaced; a text without one is thrown as it stands.
    if (slot != std::string::npos) message.replace(slot, 2, name);
    throw platform::EDatabaseError(message);
}

bool SameComponentName(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // The casts keep toupper's argument from being negative.
        return std::toupper(static_cast<unsigned char>(x)) ==
               std::toupper(static_cast<unsigned char>(y));
    });
}

}  // namespace veldor::engine
