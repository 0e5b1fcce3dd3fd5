// What the query engine asks of a physical sort of a result table: the sort
// fields, duplicate removal, and the callbacks that group and aggregate rows
// while the sorted records are written back (TDataFile::SortRecordBuffers).
#pragma once

#include "engine/storage/field_definition.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace veldor::engine {

constexpr std::uint16_t kMaxSortFields = 1024;
// Byte of a sort field's definition copy that marks the field descending.
constexpr std::size_t kSortDescendingFlag = 253;
// Records per sorted run and bytes per run, at most.
constexpr std::uint32_t kMaxRunRecords = 8191;
constexpr std::uint32_t kMaxRunBytes = 2'097'120;
// Runs merged at once; more runs are merged in passes.
constexpr std::uint32_t kDefaultMergeFanIn = 64;

// Receives the query object, a first-row flag, the source record (accumulate
// only; nullptr otherwise) and the group row, both plain record images. The
// answer counts only for keep.
using TSortCallback = std::function<bool(void* query, bool firstRow, const std::uint8_t* source,
                                         std::uint8_t* groupRow)>;

struct TSortRequest {
    // Copies of the sort fields' definitions; byte 253 set = descending.
    std::vector<TFieldDefinition> fields;
    bool distinct = false;
    bool caseInsensitive = false;
    void* query = nullptr;
    // Each callback is used when set.
    TSortCallback accumulate;
    TSortCallback finish;
    TSortCallback keep;
    // Where run files go (the session's private directory).
    std::string privateDirectory;
    // Records per run (0: up to 8191 and about 2 MB) and runs per merge
    // (0: 64); tests make them small to force several merge passes.
    std::uint32_t runRecords = 0;
    std::uint32_t mergeFanIn = 0;
};

inline void SetSortDescending(TFieldDefinition& field, bool descending) {
    field.Bytes()[kSortDescendingFlag] = descending ? 1 : 0;
}

inline bool GetSortDescending(const TFieldDefinition& field) {
    return field.Bytes()[kSortDescendingFlag] != 0;
}

// What the last sort did.
struct TSortStatistics {
    bool inMemory = false;
    std::uint32_t runs = 0;
    std::uint32_t merges = 0;  // merges into run files, before the last one
    std::uint32_t mostOpenRunFiles = 0;
    std::uint32_t mostRunFiles = 0;  // run files existing at once
    std::int32_t recordsWritten = 0;
};

}  // namespace veldor::engine
