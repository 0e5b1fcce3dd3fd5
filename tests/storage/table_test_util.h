// Tables through sessions and directories for the table, lock and
// transaction tests, and for the peer program that plays another process.
#pragma once

#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/field_types.h"
#include "engine/storage/little_endian.h"

#include <functional>
#include <string>

namespace veldor::test {

// Count (integer) and, with `blobs`, Notes (memo); no primary index.
inline engine::TTableDefinition CountTable(bool blobs = false) {
    engine::TTableDefinition definition;
    engine::TFieldDefinition count;
    count.SetName("Count");
    count.SetType(engine::fldInteger);
    definition.data.fields.push_back(count);
    if (blobs) {
        engine::TFieldDefinition notes;
        notes.SetName("Notes");
        notes.SetType(engine::fldBlob);
        notes.SetSubtype(engine::fsbMemo);
        definition.data.fields.push_back(notes);
    }
    engine::LayOutFields(definition.data.fields);
    definition.data.blobBlockSize = 512;
    // No primary index: records are written straight into the data file,
    // without keys, so the table is read in physical order.
    definition.indexes.push_back(engine::TIndexDefinition());
    return definition;
}

inline std::uint16_t EngineCode(const std::function<void()>& work) {
    try {
        work();
    } catch (const engine::EVELDOREngineError& error) {
        return error.Code();
    }
    return 0;
}

// Appends a record holding `value` in Count (not flushed).
inline void AppendCount(engine::TDataTable& table, std::int32_t value) {
    engine::TDataFile& file = table.DataFile();
    engine::TRecord* record = nullptr;
    file.GetRecord(nullptr, file.GetHeader().GetNextRecord(), false, false, 1, record);
    record->Initialize(true);
    std::uint8_t* bytes = record->GetRecordBufferPtr();
    const std::uint16_t offset = file.GetFieldDefinitionByPos(1).GetOffset();
    bytes[offset] = 1;
    engine::le::PutI32(bytes, offset + 1u, value);
    record->SetModified(true);
    file.PutRecord(record);
}

inline std::int32_t CountOf(engine::TDataTable& table, std::int32_t number) {
    engine::TDataFile& file = table.DataFile();
    engine::TRecordHold hold(file, number);
    return engine::le::GetI32(hold->GetRecordBufferPtr(),
                              file.GetFieldDefinitionByPos(1).GetOffset() + 1u);
}

}  // namespace veldor::test
