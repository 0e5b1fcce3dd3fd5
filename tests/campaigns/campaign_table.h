// The table the damage and crash campaigns work on: every field type, a
// primary index, a case-insensitive unique index, a non-unique one, a
// compound descending one, and two BLOB fields. Records are made from a
// number alone, so any record read back can be traced to the one written.
#pragma once

#include "engine/cursor/data_cursor.h"
#include "engine/storage/data_table.h"

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace veldor::campaign {

// Field numbers.
constexpr std::uint16_t kID = 1, kName = 2, kBorn = 3, kNotes = 4, kFlag = 5, kSmall = 6,
                        kCount = 7, kPrice = 8, kAmount = 9, kRaw = 10, kAt = 11, kStamp = 12,
                        kQty = 13, kBig = 14, kData = 15;

engine::TTableDefinition CampaignTable();

// What a record holds: its fields from `seed`, its two BLOB values.
struct TCampaignValues {
    std::string name;
    std::string notes;
    std::string data;
};
TCampaignValues ValuesOf(std::int32_t seed);

// The record of `seed` without its BLOBs.
std::vector<std::uint8_t> RecordOf(engine::TDataCursor& cursor, std::int32_t seed);
// Appends the record of `seed` with its BLOBs.
void AppendSeed(engine::TDataCursor& cursor, std::int32_t seed);
// The seed a record was made from (its name tells), or -1.
std::int32_t SeedOf(const engine::TDataCursor& cursor, const std::uint8_t* record);

// The record's bytes with its ID and BLOB slots blanked: equal for two
// records made from the same seed.
std::vector<std::uint8_t> Comparable(const engine::TDataCursor& cursor,
                                     const std::uint8_t* record);

// A BLOB's whole value; throws an engine error when it cannot be read.
std::string ReadBlob(engine::TDataCursor& cursor, std::uint8_t* record, std::uint16_t field);

// Checks a table that must be sound: a normal open, every index holding
// every live record once in order, verification clean. Returns "" or what
// is wrong.
std::string CheckSound(engine::TDataDirectory& directory, const std::string& table);

// Live records in physical order.
std::vector<std::vector<std::uint8_t>> LiveRecords(engine::TDataCursor& cursor);

}  // namespace veldor::campaign
