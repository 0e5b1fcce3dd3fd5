// Keeps one cached buffer (record or block) in use for the hold's lifetime,
// on every path, so that placing a read-ahead window cannot evict it.
#pragma once

namespace veldor::engine {

template <typename Buffer>
class TUseHold {
public:
    TUseHold() = default;
    explicit TUseHold(Buffer* buffer) { Hold(buffer); }
    TUseHold(const TUseHold&) = delete;
    TUseHold& operator=(const TUseHold&) = delete;
    ~TUseHold() {
        if (buffer_ != nullptr) buffer_->DecUseCount();
    }

    void Hold(Buffer* buffer) {
        buffer->IncUseCount();
        buffer_ = buffer;
    }

private:
    Buffer* buffer_ = nullptr;
};

}  // namespace veldor::engine
