// What creating or restructuring a table takes: the data file's settings,
// the field definitions and the index definitions (the first is the
// primary index, the others secondary).
#pragma once

#include "engine/storage/field_definition.h"
#include "engine/storage/index_header.h"

#include <cstdint>
#include <string>
#include <vector>

namespace veldor::engine {

// A last record ID that a restructure leaves as it is.
constexpr std::int32_t kKeepLastRecordID = -1;

struct TTableStructure {
    std::uint16_t languageId = 0;
    std::uint16_t sortId = 0;
    std::uint16_t userMajorVersion = 0;
    std::uint16_t userMinorVersion = 0;
    bool encrypted = false;
    std::string password;
    std::string description;
    std::uint32_t blobBlockSize = 512;
    std::int32_t lastRecordId = 0;
    std::vector<TFieldDefinition> fields;
    std::vector<TIndexDefinition> indexes;
};

}  // namespace veldor::engine
