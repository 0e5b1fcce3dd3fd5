/*
 * Keeps a cursor's own texts and sort flag inside the raw bytes of a field definition. Each text
 * is a length byte followed by its characters; the public functions only choose the offset and
 * limit, and GetShort and PutShort do the copying.
 */
#include "engine/cursor/cursor_field.h"

#include <algorithm>
#include <cstring>

namespace veldor::engine {

namespace {

std::string GetShort(const TFieldDefinition& field, std::size_t offset, std::size_t max) {
    const std::uint8_t* bytes = field.Bytes() + offset;
    // A stored length above the limit is cut, so a name whose length byte says 200 yields 100
    // characters and stays within its slot.
    const std::size_t length = std::min<std::size_t>(bytes[0], max);
    return {reinterpret_cast<const char*>(bytes + 1), length};
}

void PutShort(TFieldDefinition& field, std::size_t offset, std::size_t max,
              std::string_view text) {
    std::uint8_t* bytes = field.Bytes() + offset;
    const std::size_t length = std::min(text.size(), max);
    // Clears the length byte and all character places, so no tail of a longer text remains. The
    // text must therefore not point into this same slot.
    std::memset(bytes, 0, max + 1);
    bytes[0] = static_cast<std::uint8_t>(length);
    std::memcpy(bytes + 1, text.data(), length);
}

}  // namespace

std::string GetQualifiedName(const TFieldDefinition& field) {
    return GetShort(field, cfo::kQualifiedName, cfo::kMaxQualifiedName);
}

void SetQualifiedName(TFieldDefinition& field, std::string_view name) {
    PutShort(field, cfo::kQualifiedName, cfo::kMaxQualifiedName, name);
}

std::string GetCalculatedExpression(const TFieldDefinition& field) {
    return GetShort(field, cfo::kExpression, cfo::kMaxExpression);
}

void SetCalculatedExpression(TFieldDefinition& field, std::string_view text) {
    PutShort(field, cfo::kExpression, cfo::kMaxExpression, text);
}

bool GetSortFlag(const TFieldDefinition& field) { return field.Bytes()[cfo::kSortFlag] != 0; }

void SetSortFlag(TFieldDefinition& field, bool value) {
    field.Bytes()[cfo::kSortFlag] = value ? 1 : 0;
}

}  // namespace veldor::engine
