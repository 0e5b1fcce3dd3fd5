// Field values from the text the tool's listings print (the reverse of
// field_text.h): the value buffer PutField takes, or the bytes of a BLOB.
#pragma once

#include "engine/storage/field_definition.h"

#include <cstdint>
#include <string>
#include <vector>

namespace veldor::tools {

// Fills `value` for the field (a NUL-terminated ANSI string for string
// fields, the stored bytes otherwise; the content for BLOBs: memos from
// text, other BLOBs from base64). False with a message for text the field
// cannot hold.
bool ParseFieldText(const engine::TFieldDefinition& field, const std::string& text,
                    std::vector<std::uint8_t>& value, std::string& error);

// UTF-8 into the tables' 8-bit code page.
bool Utf8ToAnsi(const std::string& utf8, std::string& ansi);

}  // namespace veldor::tools
