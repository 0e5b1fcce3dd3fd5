// Tables with indexes, written through the storage layer directly: each
// record into the data file, its keys into every index and into "Sys
// Deleted" through the index maintenance entry points. A deleted record
// has only its "Sys Deleted" key, as after a delete.
#pragma once

#include "engine/storage/data_table.h"
#include "engine/storage/index_keys.h"
#include "engine/storage/index_keys_cursor.h"
#include "engine/storage/index_maintenance.h"
#include "engine/storage/record.h"

#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace veldor::test {

// The key builders of every index the table keeps (slot 0 only with a
// primary index).
inline std::vector<engine::TIndexKeys> TableIndexKeys(engine::TDataTable& table) {
    using namespace veldor::engine;
    TIndexFile& index = table.IndexFile();
    TDataFile& data = table.DataFile();
    std::vector<TIndexKeys> keys;
    for (std::uint8_t slot = 0; slot <= index.GetIndexCount(); ++slot) {
        const TIndexDefinition definition = index.GetIndexDefinition(slot);
        if (slot == 0 && (index.GetNoPrimaryIndex() || definition.GetFieldCount() == 0)) continue;
        std::vector<TFieldDefinition> fields;
        for (std::uint8_t i = 0; i < definition.GetFieldCount(); ++i)
            fields.push_back(*table.GetKeyField(definition.GetField(i)));
        keys.emplace_back(definition, slot, fields, static_cast<std::uint16_t>(data.GetLanguageID()),
                          data.GetSortID());
    }
    keys.push_back(TIndexKeys::DeletedIndex());
    return keys;
}

// Appends a record that `fill` writes (a zeroed image with its record
// number and a new record ID) and its keys; answers its record number.
inline std::int32_t AppendIndexed(engine::TDataTable& table,
                                  const std::function<void(std::uint8_t*)>& fill,
                                  bool deleted = false) {
    using namespace veldor::engine;
    TDataFile& file = table.DataFile();
    const std::int32_t number = file.GetHeader().GetNextRecord();
    TRecord* record = nullptr;
    EXPECT_TRUE(file.GetRecord(nullptr, number, false, false, 1, record));
    record->Initialize(true);
    fill(record->GetRecordBufferPtr());
    record->SetIsDeleted(deleted);
    record->SetModified(true);
    std::vector<std::uint8_t> image(record->GetRecordBufferPtr(),
                                    record->GetRecordBufferPtr() + file.GetRecordSize());
    file.PutRecord(record);
    std::vector<std::uint8_t> key(kMaxKeySize, 0);
    for (const TIndexKeys& keys : TableIndexKeys(table)) {
        if (deleted && keys.GetSlot() != kDeletedIndexSlot) continue;
        keys.GetKeyValues(image.data(), key.data());
        TIndexKeysCursor cursor(keys);
        EXPECT_TRUE(AddIndexKey(table.IndexFile(), cursor, key.data(), number));
    }
    if (!deleted) table.IndexFile().IncActualRecordCount();
    return number;
}

inline void PutString(std::uint8_t* record, const engine::TFieldDefinition& field,
                      const std::string& text) {
    const std::size_t offset = field.GetOffset();
    record[offset] = text.empty() ? 0 : 1;
    std::memset(record + offset + 1, 0, field.GetStorageSize());
    std::memcpy(record + offset + 1, text.data(), std::min<std::size_t>(text.size(), field.GetSize()));
}

inline void PutInteger(std::uint8_t* record, const engine::TFieldDefinition& field,
                       std::int32_t value) {
    record[field.GetOffset()] = 1;
    engine::le::PutI32(record, field.GetOffset() + 1u, value);
}

inline void PutFloat(std::uint8_t* record, const engine::TFieldDefinition& field, double value) {
    record[field.GetOffset()] = 1;
    engine::le::PutF64(record, field.GetOffset() + 1u, value);
}

}  // namespace veldor::test
