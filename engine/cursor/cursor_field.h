// A cursor's private copy of one field definition. The 768-byte definition
// record keeps the stored part (bytes 0-247) as the table has it; the rest
// (520 bytes) is the cursor's own, laid out here once so that nothing
// overlaps the sort flag at byte 253.
#pragma once

#include "engine/storage/field_definition.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace veldor::engine {

namespace cfo {
constexpr std::size_t kPrivateArea = 248;
constexpr std::size_t kSortFlag = 253;
// Length byte and up to 100 characters: "table.field".
constexpr std::size_t kQualifiedName = 256;
constexpr std::size_t kMaxQualifiedName = 100;
// Length byte and up to 255 characters: a calculated field's expression.
constexpr std::size_t kExpression = 360;
constexpr std::size_t kMaxExpression = 255;
static_assert(kQualifiedName + 1 + kMaxQualifiedName <= kExpression);
static_assert(kExpression + 1 + kMaxExpression <= kFieldDefinitionSize);
}  // namespace cfo

std::string GetQualifiedName(const TFieldDefinition& field);
// Cut to 100 characters.
void SetQualifiedName(TFieldDefinition& field, std::string_view name);
std::string GetCalculatedExpression(const TFieldDefinition& field);
// Cut to 255 characters.
void SetCalculatedExpression(TFieldDefinition& field, std::string_view text);
bool GetSortFlag(const TFieldDefinition& field);
void SetSortFlag(TFieldDefinition& field, bool value);

}  // namespace veldor::engine
