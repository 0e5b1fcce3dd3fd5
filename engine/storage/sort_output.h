// The output rule of the record sort: records arrive in sort-key order and
// are written back to the table from record 1 on, renumbered, with
// duplicates dropped (distinct) or folded into group rows (accumulate,
// finish, keep). The last row stays in the buffer until the next group
// starts, so a group row can still be folded into, finished or taken back.
#pragma once

#include "engine/storage/record_sort.h"

#include <cstdint>
#include <vector>

namespace veldor::engine {

class TDataFile;

class TSortOutput {
public:
    TSortOutput(TDataFile& file, const TSortRequest& request, std::uint32_t bufferRecords);

    // A plain record image and its sort key.
    void Add(const std::uint8_t* record, const std::uint8_t* key);
    // Ends the last group and writes the rest; returns the records written.
    std::int32_t Finish();

private:
    void EndGroup();
    void Append(const std::uint8_t* record);
    void Flush();
    std::uint8_t* LastRow();

    TDataFile& file_;
    const TSortRequest& request_;
    std::uint32_t recordSize_;
    std::uint32_t capacity_;
    std::vector<std::uint8_t> buffer_;
    std::uint32_t rows_ = 0;
    std::int32_t firstNumber_ = 1;
    std::vector<std::uint8_t> previousKey_;
    bool hasPrevious_ = false;
};

}  // namespace veldor::engine
