// Field values from the text the tool's listings print (the reverse of
// field_text.h): the value buffer PutField takes, or the bytes of a BLOB.
#pragma once

#include "engine/storage/field_definition.h"
#include "tools/veldor/field_text.h"

#include <cstdint>
#include <string>
#include <vector>

namespace veldor::tools {

// Fills `value` for the field (a NUL-terminated ANSI string for string
// fields, the stored bytes otherwise; the content for BLOBs: memos from
// text, other BLOBs from base64). False with a message for text the field
// cannot hold.
bool ParseFieldText(const engine::TFieldDefinition& field, const std::string& text,
                    std::vector<std::uint8_t>& value, std::string& error,
                    std::uint16_t codePage = kDefaultTableCodePage);

// UTF-8 into a table's 8-bit code page; false for a character it cannot hold.
bool Utf8ToAnsi(const std::string& utf8, std::string& ansi,
                std::uint16_t codePage = kDefaultTableCodePage);

}  // namespace veldor::tools
