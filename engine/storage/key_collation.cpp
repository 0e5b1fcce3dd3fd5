#include "engine/storage/key_collation.h"

#include "engine/text/collation.h"

namespace veldor::engine {

namespace {

int CompareKeyText(const char* left, const char* right, std::uint32_t length,
                   std::uint16_t languageId, std::uint16_t sortId) {
    // A length of 0 would mean "the whole strings" to the collation.
    if (length == 0) return 0;
    return CompareStrings(languageId, sortId, left, right, length, false);
}

}  // namespace

KeyCollation TableKeyCollation(std::uint16_t languageId, std::uint16_t sortId) {
    return KeyCollation{languageId, sortId, &CompareKeyText};
}

void UpperKeyText(char* text, std::uint16_t languageId, std::uint16_t sortId) {
    UpperString(languageId, sortId, text, text);
}

}  // namespace veldor::engine
