// Field and index definitions between the platform's definition
// collections and the engine's definition records.
#pragma once

#include "engine/storage/field_definition.h"
#include "engine/storage/index_header.h"
#include "platform/data/field_type.h"

#include <cstdint>
#include <string>

namespace veldor::engine {

// Engine type and subtype of a platform type (type 0 for types the engine
// does not store).
void EngineFieldType(platform::TFieldType type, std::uint8_t& engineType, std::uint8_t& subtype);

// A zeroed definition with the name (30 characters), type, subtype and the
// size (string, bytes, variable bytes) or decimals (BCD). A string, bytes or
// variable-bytes size outside 1..250 raises "Invalid field size".
TFieldDefinition EncodeFieldDefinition(const std::string& name, int size, platform::TFieldType type);

// A zeroed index definition with the name (30 characters), the options and
// the given field numbers (at most 16).
TIndexDefinition EncodeIndexDefinition(const std::string& name, platform::TIndexOptions options,
                                       const std::vector<std::uint16_t>& fieldNumbers);
platform::TIndexOptions DecodeIndexOptions(const TIndexDefinition& index, bool primary);

}  // namespace veldor::engine
