// One record change of a cursor from start to end: the table write lock
// (taken with change detection, released on every path) and what is needed
// to leave the table as it was when the change fails part way.
//
// A shared cursor outside a transaction starts with clean caches (every
// change is flushed when it ends), and nothing it changes reaches the files
// before that flush: a failure drops the caches and re-reads the headers, so
// the three files are untouched. An exclusive cursor or a transaction holds
// earlier unflushed work in the same caches; there each step records how to
// undo itself, and a failure runs those undo steps in reverse.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace veldor::engine {

class TDataCursor;
class TIndexKeys;

class TRecordChange {
public:
    explicit TRecordChange(TDataCursor& cursor);
    ~TRecordChange();
    TRecordChange(const TRecordChange&) = delete;
    TRecordChange& operator=(const TRecordChange&) = delete;

    // Whether failures are undone step by step (else the caches are dropped).
    bool GetJournaled() const { return journaled_; }
    // Records how to undo the step just done (only when journaled).
    void OnUndo(std::function<void()> undo);
    // The change is complete and flushed: nothing is undone from here on.
    void Complete();
    // Releases the table write lock (after the record lock).
    void Finish();

private:
    void Undo() noexcept;

    TDataCursor& cursor_;
    bool locked_ = false;
    bool journaled_ = false;
    bool committed_ = false;
    std::vector<std::function<void()>> undo_;
};

// Holds a cursor's record write lock on one physical record.
class TCursorRecordLock {
public:
    TCursorRecordLock(TDataCursor& cursor, std::int32_t number);
    ~TCursorRecordLock();
    TCursorRecordLock(const TCursorRecordLock&) = delete;
    TCursorRecordLock& operator=(const TCursorRecordLock&) = delete;

    void Release();

private:
    TDataCursor& cursor_;
    std::int32_t number_;
    bool held_ = true;
};

// Key changes of a record change, each recording its undo
// (data_cursor_keys.cpp). A false answer from the trees is 8965.
using TKeyBuffer = std::vector<std::uint8_t>;
// The "Sys Deleted" key of a record with this flag and ID.
TKeyBuffer DeletedIndexKey(bool deleted, std::int32_t id);
void ChangeInsertKey(TDataCursor& cursor, TRecordChange& change, const TIndexKeys& keys,
                     const TKeyBuffer& key, std::int32_t number);
void ChangeReplaceKey(TDataCursor& cursor, TRecordChange& change, const TIndexKeys& keys,
                      const TKeyBuffer& oldKey, const TKeyBuffer& newKey, std::int32_t number);
void ChangeRemoveKey(TDataCursor& cursor, TRecordChange& change, const TIndexKeys& keys,
                     const TKeyBuffer& key, std::int32_t number);

// The keys a modification changes: old and new key per maintained index.
struct TKeyChanges {
    std::vector<std::uint8_t> slots;
    std::vector<TKeyBuffer> oldKeys;
    std::vector<TKeyBuffer> newKeys;
    std::vector<bool> differs;
};

}  // namespace veldor::engine
