/*
 * Turns records arriving in key order into numbered rows, buffered and written in batches. Each
 * key is compared with the previous one to decide whether the record is folded into the last row,
 * dropped or appended. Finish must come last, as it closes the open group and flushes the buffer.
 */
#include "engine/storage/sort_output.h"

#include "engine/storage/data_file.h"
#include "engine/storage/little_endian.h"

#include <algorithm>
#include <cstring>

namespace veldor::engine {

TSortOutput::TSortOutput(TDataFile& file, const TSortRequest& request,
                         std::uint32_t bufferRecords)
    : file_(file),
      request_(request),
      recordSize_(file.GetRecordSize()),
      capacity_(std::max<std::uint32_t>(1, bufferRecords)),
      buffer_(std::size_t{capacity_} * recordSize_),
      previousKey_(file.GetSortKeySize()) {}

std::uint8_t* TSortOutput::LastRow() {
    return buffer_.data() + std::size_t{rows_ - 1} * recordSize_;
}

void TSortOutput::Add(const std::uint8_t* record, const std::uint8_t* key) {
    const bool grouped = static_cast<bool>(request_.accumulate);
    if (hasPrevious_ && file_.CompareSortKeys(key, previousKey_.data(), false) == 0) {
        // Grouping wins over distinct: with accumulate set, an equal key is always folded in.
        if (grouped) {
            request_.accumulate(request_.query, false, record, LastRow());
            return;
        }
        if (request_.distinct) return;
    } else if (hasPrevious_ && grouped) {
        EndGroup();
    }
    // Checked after the previous group has ended and before the new row goes in, so the open
    // group's row is still buffered when LastRow is used.
    if (rows_ == capacity_) Flush();
    Append(record);
    if (grouped) request_.accumulate(request_.query, true, record, LastRow());
    std::memcpy(previousKey_.data(), key, previousKey_.size());
    hasPrevious_ = true;
}

void TSortOutput::EndGroup() {
    if (rows_ == 0) return;
    if (request_.finish) request_.finish(request_.query, false, nullptr, LastRow());
    // A rejected row gives up its slot and number: if row 5 is dropped, the next group becomes
    // record 5.
    if (request_.keep && !request_.keep(request_.query, false, nullptr, LastRow())) --rows_;
}

void TSortOutput::Append(const std::uint8_t* record) {
    std::uint8_t* row = buffer_.data() + std::size_t{rows_} * recordSize_;
    std::memcpy(row, record, recordSize_);
    row[rco::kDeleted] = 0;
    le::PutI32(row, rco::kNumberOrLink, firstNumber_ + static_cast<std::int32_t>(rows_));
    ++rows_;
}

void TSortOutput::Flush() {
    if (rows_ == 0) return;
    file_.WriteSortedRecords(firstNumber_, buffer_.data(), rows_);
    firstNumber_ += static_cast<std::int32_t>(rows_);
    rows_ = 0;
}

std::int32_t TSortOutput::Finish() {
    if (hasPrevious_ && request_.accumulate) EndGroup();
    Flush();
    // firstNumber_ is the next number to write, so an empty result gives 0.
    return firstNumber_ - 1;
}

}  // namespace veldor::engine
