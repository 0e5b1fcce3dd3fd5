// What an index file needs from the table that owns it and from the cursor
// driving its trees. Tables and cursors implement these; tools and tests
// supply small stand-ins.
#pragma once

#include <cstdint>
#include <string>

namespace veldor::engine {

class TFieldDefinition;

class TIndexFileOwner {
public:
    virtual ~TIndexFileOwner() = default;

    // The table's name as errors name it.
    virtual std::string GetTableName() const = 0;
    // Pages and header are scrambled in encrypted tables.
    virtual bool GetEncrypted() const = 0;
    // While the table holds its transaction lock, changes stay in memory.
    virtual bool HoldsTransactionLock() const = 0;
    // Another write reached the disk: the table is changed in this process.
    virtual void MarkTableChanged() = 0;
    // The field a key lists by number, or nullptr when the table has none.
    virtual const TFieldDefinition* GetKeyField(std::uint16_t number) const = 0;
};

// The cursor side of every page operation: which index it works on and
// the one key ordering of that index.
class TIndexCursor {
public:
    virtual ~TIndexCursor() = default;

    // The slot of the index being worked on (0 primary, 1..30, 31 "Sys Deleted").
    virtual std::uint8_t GetIndexPosition() const = 0;
    // -1, 0 or 1 comparing `length` bytes of two keys of that index.
    virtual int CompareKeys(const std::uint8_t* left, const std::uint8_t* right,
                            std::uint32_t length) const = 0;
    virtual bool StrictChangeDetection() const = 0;
    // Read-locks the table before a page read; false when another process
    // changed the table, so the caller drops what it holds and starts again.
    virtual bool ReadLockTable() = 0;
};

}  // namespace veldor::engine
