// Releases the read lock a cursor call may have taken, on every path.
#pragma once

#include "engine/cursor/data_cursor.h"
#include "engine/storage/engine_error.h"

namespace veldor::engine {

class TCursorReadUnlock {
public:
    explicit TCursorReadUnlock(TDataCursor& cursor) : cursor_(cursor) {}
    ~TCursorReadUnlock() {
        try {
            cursor_.ReadUnlockTable();
        } catch (const EVELDOREngineError&) {
            // Already unwinding from, or returning, the call's result.
        }
    }
    TCursorReadUnlock(const TCursorReadUnlock&) = delete;
    TCursorReadUnlock& operator=(const TCursorReadUnlock&) = delete;

private:
    TDataCursor& cursor_;
};

}  // namespace veldor::engine
