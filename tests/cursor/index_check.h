// Checks a table's index against its records: every leaf entry of the slot,
// left to right, in key order, pointing to a live record whose key it is,
// and one entry per live record.
#pragma once

#include "engine/storage/data_table.h"
#include "engine/storage/index_keys.h"
#include "engine/storage/index_keys_cursor.h"
#include "engine/storage/index_walk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace veldor::test {

// Builds keys the way the table's own index defines them, so a key made from a record can be
// compared byte for byte with a stored one.
inline engine::TIndexKeys SlotKeys(engine::TDataTable& table, std::uint8_t slot) {
    // This slot has a fixed key layout and must return before the lookup of a definition.
    if (slot == engine::kDeletedIndexSlot) return engine::TIndexKeys::DeletedIndex();
    const engine::TIndexDefinition definition = table.IndexFile().GetIndexDefinition(slot);
    // The fields follow the index's order, not the table's, because the key is put together in
    // that order.
    std::vector<engine::TFieldDefinition> fields;
    for (std::uint8_t i = 0; i < definition.GetFieldCount(); ++i)
        fields.push_back(*table.GetKeyField(definition.GetField(i)));
    engine::TDataFile& data = table.DataFile();
    return engine::TIndexKeys(definition, slot, fields,
                              static_cast<std::uint16_t>(data.GetLanguageID()), data.GetSortID());
}

struct LeafEntry {
    // A copy, so that it stays valid after the walk has left the page.
    std::vector<std::uint8_t> key;
    std::int32_t record = 0;
};

inline std::vector<LeafEntry> LeafEntries(engine::TDataTable& table, std::uint8_t slot) {
    const engine::TIndexKeys keys = SlotKeys(table, slot);
    engine::TIndexKeysCursor cursor(keys);
    std::vector<LeafEntry> entries;
    // A failed walk is reported but does not stop the test; the entries gathered until then are
    // still returned.
    EXPECT_TRUE(engine::WalkIndexPages(table.IndexFile(), cursor,
                                       [&](std::size_t, const engine::TPage& page) {
        // Keys on upper pages only guide the search, so counting them would report records twice.
        if (!page.IsLeaf()) return;
        // Entries on a page are numbered from 1, and the last number is included.
        for (std::uint16_t i = 1; i <= page.GetNumberOfKeyEntries(); ++i) {
            const std::uint8_t* key = page.GetKey(i);
            entries.push_back({std::vector<std::uint8_t>(key, key + keys.GetKeySize()),
                               page.GetPointer(i)});
        }
    }));
    return entries;
}

// Every live record has exactly its key; keys strictly ascend. For slot 31
// deleted records count too.
inline void ExpectIndexComplete(engine::TDataTable& table, std::uint8_t slot) {
    const engine::TIndexKeys keys = SlotKeys(table, slot);
    const std::vector<LeafEntry> entries = LeafEntries(table, slot);
    engine::TDataFile& data = table.DataFile();
    // Record numbers start at 1, so there is one more element than records and element 0 stays
    // unused.
    std::vector<bool> seen(static_cast<std::size_t>(data.GetPhysicalRecordsUsed()) + 1, false);
    std::vector<std::uint8_t> key(engine::kMaxKeySize, 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const LeafEntry& entry = entries[i];
        // Both bounds are checked before the number is used to read a record or to index seen.
        ASSERT_GE(entry.record, 1) << "slot " << int(slot);
        ASSERT_LT(static_cast<std::size_t>(entry.record), seen.size()) << "slot " << int(slot);
        if (i > 0) {
            // Strictly less, so two equal neighbouring keys fail as well as two in the wrong
            // order.
            ASSERT_LT(keys.CompareKeys(entries[i - 1].key.data(), entry.key.data(), keys.GetKeySize()), 0)
                << "slot " << int(slot) << " entry " << i;
        }
        engine::TRecordHold record(data, entry.record);
        ASSERT_TRUE(slot == engine::kDeletedIndexSlot || !record->GetIsDeleted());
        // Builds the key afresh from the record, which exposes an entry left over from before a
        // change.
        keys.GetKeyValues(record->GetRecordBufferPtr(), key.data());
        ASSERT_EQ(std::memcmp(key.data(), entry.key.data(), keys.GetKeySize()), 0)
            << "slot " << int(slot) << " record " << entry.record;
        // A record found twice fails here, even when both entries are in order.
        ASSERT_FALSE(seen[static_cast<std::size_t>(entry.record)]);
        seen[static_cast<std::size_t>(entry.record)] = true;
    }
    // The loop above proves that each entry has a record; this one proves the reverse and finds a
    // live record without an entry.
    for (std::int32_t n = 1; n <= data.GetPhysicalRecordsUsed(); ++n) {
        engine::TRecordHold record(data, n);
        const bool counted = slot == engine::kDeletedIndexSlot || !record->GetIsDeleted();
        EXPECT_EQ(seen[static_cast<std::size_t>(n)], counted) << "slot " << int(slot) << " record " << n;
    }
}

}  // namespace veldor::test
