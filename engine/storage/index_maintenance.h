// Keeping an index in step with the records: the entry points a cursor
// calls for its current index (TIndexCursor::GetIndexPosition) when it adds,
// removes or changes a record. Each answers false when the table was found
// changed by another process; the caller drops its page buffers and starts
// again.
#pragma once

#include "engine/storage/index_file.h"

#include <cstdint>

namespace veldor::engine {

// Adds `key` pointing to record `record`, creating the root of an empty index.
bool BeginIndexKeyInsert(TIndexFile& file, TIndexCursor& cursor, const std::uint8_t* key,
                         std::int32_t record);
inline bool AddIndexKey(TIndexFile& file, TIndexCursor& cursor, const std::uint8_t* key,
                        std::int32_t record) {
    return BeginIndexKeyInsert(file, cursor, key, record);
}
// Removes `key`, merging or balancing pages; 8965 when it is not there.
bool BeginIndexKeyDelete(TIndexFile& file, TIndexCursor& cursor, const std::uint8_t* key);
// As BeginIndexKeyDelete, after making sure the key is there.
bool RemoveIndexKey(TIndexFile& file, TIndexCursor& cursor, const std::uint8_t* key);
// Replaces `oldKey` by `newKey` pointing to `record`; 8965 when the old key
// is not there.
bool UpdateIndexKey(TIndexFile& file, TIndexCursor& cursor, const std::uint8_t* oldKey,
                    const std::uint8_t* newKey, std::int32_t record);
// Whether the index holds `key` (full key size).
bool SearchIndexKeys(TIndexFile& file, TIndexCursor& cursor, const std::uint8_t* key,
                     bool& found);

}  // namespace veldor::engine
