// The tables a query creates: its result table and the copies that
// SaveResultToTable makes. Created exclusive with the fields given and no
// index; a cursor is open on the table when the call returns.
#pragma once

#include "engine/storage/field_definition.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace veldor::engine {

class TDataCursor;
class TDataDirectory;

struct TQueryTableOptions {
    bool temporary = false;
    bool inMemory = false;
    bool resultSet = false;
    std::uint16_t languageId = 0;
    std::uint16_t sortId = 0;
    std::string password;  // empty: not encrypted
};

std::unique_ptr<TDataCursor> CreateQueryTable(TDataDirectory& directory, const std::string& name,
                                              std::vector<TFieldDefinition> fields,
                                              const TQueryTableOptions& options);

}  // namespace veldor::engine
