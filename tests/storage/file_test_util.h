// Shared pieces of the file-layer tests.
#pragma once

#include "engine/storage/engine_error.h"
#include "engine/storage/file_handler.h"

#include <memory>
#include <string>

namespace veldor::test {

// The engine error code `action` raises, or 0 when it raises none.
template <class Action>
std::uint16_t EngineErrorOf(Action&& action) {
    // Only engine errors are turned into a code; any other exception passes through and fails the
    // calling test. Since 0 stands for no error, comparing with a specific code also checks that
    // the action threw.
    try {
        action();
    } catch (const engine::EVELDOREngineError& error) {
        return error.Code();
    }
    return 0;
}

// The handler comes back configured but closed. Callers open or create the file themselves, so the
// sharing mode is set before the file is touched.
inline std::unique_ptr<engine::TFileHandler> MakeHandler(const std::string& name, bool inMemory,
                                                         bool exclusive = false,
                                                         bool temporary = false) {
    auto handler = std::make_unique<engine::TFileHandler>();
    handler->SetFileName(name);
    handler->SetInMemory(inMemory);
    handler->SetExclusive(exclusive);
    handler->SetTemporary(temporary);
    return handler;
}

inline void WriteText(engine::TFileHandler& handler, const std::string& text) {
    handler.Write(text.data(), static_cast<std::int32_t>(text.size()));
}

// One lock spans the size query, the seek and the read, so all three see the same file. The
// previous file position is not restored.
inline std::string ReadAll(engine::TFileHandler& handler) {
    engine::TFileHandlerLock lock(handler);
    const std::int32_t size = handler.GetSize();
    std::string text(static_cast<std::size_t>(size), '\0');
    handler.Seek(0, engine::kFromBeginning);
    handler.Read(text.data(), size);
    return text;
}

}  // namespace veldor::test
