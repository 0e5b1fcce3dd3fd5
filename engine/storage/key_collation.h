// The collation a table's index keys use: its language's string comparison
// (accents ignored, case counting) and upper-casing, joined to the key
// routines' hooks.
#pragma once

#include "engine/storage/key_compare.h"
#include "engine/storage/key_encoding.h"

namespace veldor::engine {

KeyCollation TableKeyCollation(std::uint16_t languageId, std::uint16_t sortId);

// Upper-cases a key string in place under a language (case-insensitive indexes).
void UpperKeyText(char* text, std::uint16_t languageId, std::uint16_t sortId);

}  // namespace veldor::engine
