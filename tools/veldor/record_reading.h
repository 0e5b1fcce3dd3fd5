// Reading a table through a read-only cursor for the tool's listings
// (dump, export), and the value rendering they share.
#pragma once

#include "engine/cursor/data_cursor.h"
#include "engine/storage/engine_state.h"
#include "tools/veldor/blob_text.h"
#include "tools/veldor/field_text.h"
#include "tools/veldor/json_writer.h"
#include "tools/veldor/tool_engine.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace veldor::tools {

// A read-only cursor in physical order on the table `argument` names,
// showing the records `filter` accepts (all when empty); a filter error is
// the engine's 10051.
std::unique_ptr<engine::TDataCursor> OpenReadCursor(const std::string& argument,
                                                    const std::string& filter = {});
// The same on a writable cursor, the table opened shared: changes take
// record locks, so other processes may keep working on the table.
std::unique_ptr<engine::TDataCursor> OpenWriteCursor(const std::string& argument,
                                                     const std::string& filter);
// Follows the index `name`; "Primary" names the primary index, as for
// `veldor pages`, and so does an empty name.
void SelectIndex(engine::TDataCursor& cursor, const std::string& name);

bool HasBlobValue(engine::TDataCursor& cursor, std::uint16_t position, const std::uint8_t* record);
// The whole BLOB; a value that cannot be read carries the engine's message.
BlobValue ReadBlob(engine::TDataCursor& cursor, std::uint16_t position,
                   std::vector<std::uint8_t>& record);
void WriteJsonValue(JsonWriter& json, const FieldText& value);
// Every field of `record` as "name": value pairs of an open JSON object.
void WriteJsonFields(JsonWriter& json, engine::TDataCursor& cursor, std::vector<std::uint8_t>& record);
// RFC 4180: a field with a separator, quote, line break or edge blank is
// quoted, its quotes doubled.
std::string CsvField(const std::string& text);
// The field names, then each record, as CSV lines ending in CR LF; an
// unreadable BLOB stops the listing with the engine's error.
void WriteCsvHeader(engine::TDataCursor& cursor);
void WriteCsvRecord(engine::TDataCursor& cursor, std::vector<std::uint8_t>& record);
// Memos as text, other BLOBs as base64; an unreadable one as {"error": ...}.
void WriteJsonBlob(JsonWriter& json, const engine::TFieldDefinition& field, const BlobValue& value,
                   std::uint16_t codePage);

}  // namespace veldor::tools
