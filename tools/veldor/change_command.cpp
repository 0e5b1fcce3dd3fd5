// veldor delete and veldor update: change the records a filter accepts
// through a writable cursor on the table opened shared, each under its
// record write lock. The matching records are listed before the first
// change, since a change can move the record out of the filter and the
// cursor with it; each is then changed once. The first failure (a record
// another process holds, a key violation) stops the command: the records
// changed before it stay changed, and the count printed says how many.
#include "engine/cursor/data_cursor.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/field_types.h"
#include "engine/storage/little_endian.h"
#include "engine/text/text_util.h"
#include "tools/veldor/commands.h"
#include "tools/veldor/field_parse.h"
#include "tools/veldor/record_reading.h"

#include <iostream>
#include <stdexcept>

namespace veldor::tools {

using namespace veldor::engine;

namespace {

// The physical record number a bookmark in physical order holds.
constexpr std::size_t kBookmarkNumber = 0;

[[noreturn]] void Fail(const std::string& message) {
    throw std::runtime_error(message);
}

struct Assignment {
    std::uint16_t position = 0;
    bool null = false;
    std::vector<std::uint8_t> value;
};

std::uint16_t FieldPosition(TDataCursor& cursor, const std::string& utf8) {
    std::string ansi;
    if (Utf8ToAnsi(utf8, ansi, TableCodePage(cursor))) {
        for (std::uint16_t position = 1; position <= cursor.GetFieldCount(); ++position)
            if (SameText(cursor.GetFieldDefinitionByPos(position).GetName(), ansi)) return position;
    }
    Fail("unknown field '" + utf8 + "'");
}

// FIELD=VALUE, the value as `veldor import` reads a CSV field; empty is NULL.
Assignment ParseAssignment(TDataCursor& cursor, const std::string& text) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) Fail("--set needs FIELD=VALUE, not '" + text + "'");
    const std::string name = text.substr(0, equals);
    Assignment assignment;
    assignment.position = FieldPosition(cursor, name);
    const TFieldDefinition& field = cursor.GetFieldDefinitionByPos(assignment.position);
    if (field.IsAutoIncrement()) Fail("field '" + name + "' is numbered by the table");
    const std::string value = text.substr(equals + 1);
    assignment.null = value.empty();
    std::string error;
    if (!assignment.null &&
        !ParseFieldText(field, value, assignment.value, error, TableCodePage(cursor)))
        Fail("field '" + name + "': " + error);
    return assignment;
}

std::vector<std::int32_t> MatchingRecords(TDataCursor& cursor) {
    std::vector<std::int32_t> numbers;
    cursor.SetToBegin();
    while (cursor.GetNextRecord(nullptr) == 0) numbers.push_back(cursor.GetPhysicalRecordNumber());
    return numbers;
}

// False when the record has gone or no longer matches (another process
// changed it since it was listed).
bool PositionOn(TDataCursor& cursor, std::int32_t number) {
    std::vector<std::uint8_t> bookmark(cursor.GetBookmarkSize(), 0);
    le::PutI32(bookmark.data(), kBookmarkNumber, number);
    return cursor.SetToBookmark(bookmark.data(), false, false);
}

class RecordWriteLock {
public:
    RecordWriteLock(TDataCursor& cursor, std::int32_t number) : cursor_(cursor), number_(number) {
        cursor_.UserWriteLockRecord(number_);
    }
    ~RecordWriteLock() {
        try {
            cursor_.UserWriteUnlockRecord(number_);
        } catch (const std::exception&) {
            // The lock goes with the table's close in any case.
        }
    }
    RecordWriteLock(const RecordWriteLock&) = delete;
    RecordWriteLock& operator=(const RecordWriteLock&) = delete;

private:
    TDataCursor& cursor_;
    std::int32_t number_;
};

void Assign(TDataCursor& cursor, std::vector<std::uint8_t>& record, const Assignment& assignment) {
    const std::uint16_t position = assignment.position;
    if (assignment.null) return cursor.PutField(position, record.data(), false, nullptr);
    const TFieldDefinition& field = cursor.GetFieldDefinitionByPos(position);
    if (field.GetType() != fldBlob) return cursor.PutField(position, record.data(), false, assignment.value.data());
    const auto size = static_cast<std::int32_t>(assignment.value.size());
    const auto check = [&](std::uint16_t code) {
        if (code != 0) RaiseError(code, cursor.GetTableName(), field.GetName());
    };
    check(cursor.OpenBlob(position, record.data(), false, bomReadWrite));
    // Emptied first: resizing a BLOB buffer does not keep its content.
    check(cursor.TruncateBlob(position, record.data(), false, 0));
    check(cursor.PutBlob(position, record.data(), false, size, assignment.value.data(), 0));
}

bool UpdateRecord(TDataCursor& cursor, std::int32_t number, const std::vector<Assignment>& assignments) {
    if (!PositionOn(cursor, number)) return false;
    RecordWriteLock lock(cursor, number);
    // Taking the lock looks for other writers' changes and may move the cursor.
    if (cursor.GetPhysicalRecordNumber() != number) return false;
    std::vector<std::uint8_t> record(cursor.GetRecordSize(), 0);
    if (cursor.GetCurrentRecord(record.data(), false) != 0) return false;
    try {
        for (const Assignment& assignment : assignments) Assign(cursor, record, assignment);
        cursor.ModifyRecord(record.data(), false, false);
    } catch (...) {
        cursor.FreeAllBlobs();
        throw;
    }
    cursor.FreeAllBlobs();
    return true;
}

bool DeleteRecord(TDataCursor& cursor, std::int32_t number) {
    if (!PositionOn(cursor, number)) return false;
    std::vector<std::uint8_t> record(cursor.GetRecordSize(), 0);
    if (cursor.GetCurrentRecord(record.data(), false) != 0) return false;
    cursor.DeleteRecord(record.data(), false);
    return true;
}

// Changes each matching record once and prints how many changed, also when
// a failure stops it.
template <typename Change>
int ChangeRecords(TDataCursor& cursor, Change change) {
    long long changed = 0;
    try {
        for (const std::int32_t number : MatchingRecords(cursor))
            if (change(number)) ++changed;
    } catch (...) {
        // Before the message the caller prints on standard error.
        std::cout << changed << std::endl;
        throw;
    }
    std::cout << changed << "\n";
    return 0;
}

bool NeedsFilter(const CommandOptions& options, const char* command) {
    if (!options.filter.empty()) return true;
    std::cerr << "veldor " << command << ": --filter EXPR is required\n";
    return false;
}

}  // namespace

int RunDelete(const CommandOptions& options) {
    if (!NeedsFilter(options, "delete")) return 2;
    ToolEngine engine;
    const std::unique_ptr<TDataCursor> cursor = OpenWriteCursor(options.arguments[0], options.filter);
    return ChangeRecords(*cursor, [&](std::int32_t number) { return DeleteRecord(*cursor, number); });
}

int RunUpdate(const CommandOptions& options) {
    if (!NeedsFilter(options, "update")) return 2;
    if (options.sets.empty()) {
        std::cerr << "veldor update: --set FIELD=VALUE is required\n";
        return 2;
    }
    ToolEngine engine;
    const std::unique_ptr<TDataCursor> cursor = OpenWriteCursor(options.arguments[0], options.filter);
    std::vector<Assignment> assignments;
    for (const std::string& text : options.sets) assignments.push_back(ParseAssignment(*cursor, text));
    return ChangeRecords(*cursor, [&](std::int32_t number) {
        return UpdateRecord(*cursor, number, assignments);
    });
}

}  // namespace veldor::tools
