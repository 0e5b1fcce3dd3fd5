// Field values of a record as text, for the tool's listings.
#pragma once

#include "engine/storage/field_definition.h"

#include <cstdint>
#include <string>

namespace veldor::tools {

struct FieldText {
    enum class Kind { Null, Text, Number, Boolean };
    Kind kind = Kind::Null;
    std::string text;  // UTF-8
};

// Whether the field's slot has the width of its type and ends inside the record.
bool SlotFitsRecord(const engine::TFieldDefinition& field, std::size_t recordSize);

// Decodes one field of a plain (unscrambled) record image of `recordSize`
// bytes; a slot that does not lie inside it reads as an invalid value.
FieldText DecodeField(const engine::TFieldDefinition& field, const std::uint8_t* record,
                      std::size_t recordSize);

// Table text is 8-bit Windows-1252; listings are UTF-8.
std::string AnsiToUtf8(std::string_view text);

std::string TypeName(const engine::TFieldDefinition& field);

}  // namespace veldor::tools
