// Field values of a record as text, for the tool's listings.
#pragma once

#include "engine/storage/field_definition.h"

#include <cstdint>
#include <string>

namespace veldor::engine {
class TDataCursor;
}

namespace veldor::tools {

// Tables of the default language hold Windows-1252 text.
constexpr std::uint16_t kDefaultTableCodePage = 1252;

struct FieldText {
    enum class Kind { Null, Text, Number, Boolean };
    Kind kind = Kind::Null;
    std::string text;  // UTF-8
};

// Whether the field's slot has the width of its type and ends inside the record.
bool SlotFitsRecord(const engine::TFieldDefinition& field, std::size_t recordSize);

// Decodes one field of a plain (unscrambled) record image of `recordSize`
// bytes; a slot that does not lie inside it reads as an invalid value.
// Text fields decode from `codePage`, the code page of the table's language.
FieldText DecodeField(const engine::TFieldDefinition& field, const std::uint8_t* record,
                      std::size_t recordSize, std::uint16_t codePage = kDefaultTableCodePage);

// Table text is in the 8-bit code page of the table's language; listings
// are UTF-8.
std::string AnsiToUtf8(std::string_view text, std::uint16_t codePage = kDefaultTableCodePage);

// The code page of the cursor's table text.
std::uint16_t TableCodePage(engine::TDataCursor& cursor);

std::string TypeName(const engine::TFieldDefinition& field);

}  // namespace veldor::tools
