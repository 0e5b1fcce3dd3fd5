// BLOB values for the tool's listings: read through the table's BLOB file,
// memos as text, everything else as base64.
#pragma once

#include "engine/storage/field_definition.h"
#include "tools/veldor/table_reader.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace veldor::tools {

struct BlobValue {
    bool ok = true;
    std::string bytes;  // the value (ANSI text for memos)
    std::string error;  // the engine's message when the value cannot be read
};

// The value of a BLOB field whose slot (flag byte first) holds a value.
BlobValue ReadBlobValue(TableReader& reader, std::int32_t recordNumber, const std::uint8_t* slot);

// Memo and formatted memo values are text; the other subtypes are bytes.
bool IsTextBlob(const engine::TFieldDefinition& field);

std::string Base64(std::string_view bytes);

}  // namespace veldor::tools
