// TVELDORTableStream: a whole in-memory table as a stream of its file
// images. msRead reads the table out; msWrite replaces it with what is
// written, taking effect when the stream goes away.
#pragma once

#include "platform/data/stream.h"

#include <cstdint>

namespace veldor::engine {

class TDataCursor;

enum TVELDORTableStreamMode : int { msRead, msWrite };

class TVELDORTableStream final : public platform::TStream {
public:
    TVELDORTableStream(TDataCursor& cursor, TVELDORTableStreamMode mode);
    ~TVELDORTableStream() override;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, platform::TSeekOrigin origin) override;
    // Ends the load or save now, raising what it raises.
    void Finish();

private:
    TDataCursor& cursor_;
    TVELDORTableStreamMode mode_;
    std::int64_t position_ = 0;
    bool open_ = true;
};

}  // namespace veldor::engine
