// What a data file needs from the table that owns it and from the cursor
// reading through it. Tables and cursors implement these; tests supply
// small fakes.
#pragma once

#include <cstdint>
#include <string>

namespace veldor::engine {

class TFieldDefinition;

class TDataFileOwner {
public:
    virtual ~TDataFileOwner() = default;

    // The table's name as errors name it (name and extension).
    virtual std::string GetTableName() const = 0;
    // Tables without a primary index never reuse deleted records.
    virtual bool HasPrimaryIndex() const = 0;
    // While the table holds its transaction lock, changes stay in memory.
    virtual bool HoldsTransactionLock() const = 0;
    // Another write reached the disk: the table is changed in this process.
    virtual void MarkTableChanged() = 0;
    // Whether a minimum, maximum or default expression is valid for the field.
    virtual bool VerifyFieldExpression(const TFieldDefinition& field, const std::string& text) = 0;
    // Whether the system knows the locale of a language and sort.
    virtual bool IsLocaleKnown(std::uint16_t languageId, std::uint16_t sortId) = 0;
    // Upper-cases a field name under the table's collation.
    virtual std::string UpperFieldName(const std::string& name) = 0;
    // A sort rewrote the records: the index file's count of active records
    // becomes `count`. Tables without an index file have nothing to update.
    virtual void SetActiveRecordCount(std::int32_t count) { static_cast<void>(count); }
};

class TRecordCursor {
public:
    virtual ~TRecordCursor() = default;

    virtual bool StrictChangeDetection() const = 0;
    // Read-locks the table before a file read; false when another process
    // changed the table, so the caller starts its operation again.
    virtual bool ReadLockTable() = 0;
    // How many records to read ahead in `direction` (1 forward, else backward).
    virtual std::uint32_t ReadAheadCount(std::uint32_t recordsPerRead, int direction) = 0;
};

}  // namespace veldor::engine
