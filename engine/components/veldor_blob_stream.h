// TVELDORBlobStream: one BLOB field of a dataset's active record as a
// stream. Reading works in any state with a record; writing needs edit or
// insert state and a writable field, and tells the dataset the field changed
// when the stream goes away.
#pragma once

#include "platform/data/field.h"
#include "platform/data/stream.h"

#include <cstdint>

namespace veldor::engine {

class TVELDORDataSet;
class TDataCursor;

class TVELDORBlobStream final : public platform::TStream {
public:
    TVELDORBlobStream(TVELDORDataSet& dataSet, platform::TField& field, platform::TBlobStreamMode mode);
    ~TVELDORBlobStream() override;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, platform::TSeekOrigin origin) override;
    void Truncate();

private:
    std::int32_t BlobSize();

    TVELDORDataSet& dataSet_;
    platform::TField& field_;
    TDataCursor* cursor_;
    std::uint8_t* record_;
    std::uint16_t number_;
    std::int32_t position_ = 0;
    bool opened_ = false;
    bool modified_ = false;
};

}  // namespace veldor::engine
