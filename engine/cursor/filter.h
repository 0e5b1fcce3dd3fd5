// TFilter: one filter of one cursor. An expression filter keeps a prepared
// tree (built for repeated evaluation) and marks the records it accepts in
// its bitmap, with the table's indexes wherever the tree allows and record
// by record elsewhere; a callback filter asks the caller about each record.
// Only active filters take part in the cursor's navigation bitmap.
#pragma once

#include "engine/cursor/records_bitmap_stack.h"
#include "engine/expr/exp_token.h"

#include <cstdint>
#include <functional>

namespace veldor::engine {

class TDataCursor;

// Asked about each record: true keeps it.
using TFilterCallback =
    std::function<bool(void* context, const std::uint8_t* record, std::int32_t number)>;

struct TFilterOptions {
    // Evaluate only the records the active filters before this one accept
    // (join and sub-select filters).
    bool narrowByEarlierFilters = false;
    // Count an indexed comparison's keys first and mark the complement when
    // it is the smaller part (tables without a language).
    bool countFirst = false;
};

class TFilter {
public:
    // An expression filter (`expression` set) or a callback filter.
    TFilter(TDataCursor& cursor, TExpToken* expression, bool ownsExpression, void* context,
            TFilterCallback callback, TFilterOptions options);
    ~TFilter();
    TFilter(const TFilter&) = delete;
    TFilter& operator=(const TFilter&) = delete;

    void Activate() { active_ = true; }
    void Deactivate() { active_ = false; }
    bool GetActive() const { return active_; }
    bool GetIsCallbackFilter() const { return expression_ == nullptr; }
    TOptimizeLevel GetOptimizeLevel() const { return level_; }
    const TFilterOptions& GetOptions() const { return options_; }
    const TExpToken* GetExpression() const { return expression_; }
    TRecordsBitmap& Bitmap() { return *bitmap_; }
    const TRecordsBitmap& Bitmap() const { return *bitmap_; }

    // Reduces the bitmap (set to the starting records by the cursor) to the
    // records the filter accepts. False when a read saw the table changed:
    // the caller starts the whole rebuild again.
    bool Update();
    // After record `number` was written (`record` its image) or deleted.
    void UpdateRecord(std::int32_t number, const std::uint8_t* record);
    void DeleteRecord(std::int32_t number);
    // Takes the new tree (owned) and recomputes the optimize level.
    void ResetFilterExpression(TExpToken* tree);
    // Whether the filter accepts one record.
    bool Accepts(const std::uint8_t* record, std::int32_t number);

    // Reduces `bitmap` to its records that satisfy `node`; false on a table change.
    bool EvaluateFilter(TRecordsBitmap& bitmap, const TExpToken* node);

private:
    bool EvaluateAnd(TRecordsBitmap& bitmap, const TExpToken* node);
    bool EvaluateOr(TRecordsBitmap& bitmap, const TExpToken* node);
    bool EvaluateNot(TRecordsBitmap& bitmap, const TExpToken* node);
    bool BuildNonIndexedBitmap(TRecordsBitmap& bitmap, const TExpToken* node);
    void FreeExpression();

    TDataCursor& cursor_;
    TExpToken* expression_;
    bool ownsExpression_;
    void* context_;
    TFilterCallback callback_;
    TFilterOptions options_;
    TRecordsBitmapPtr bitmap_;
    bool active_ = false;
    TOptimizeLevel level_ = olNone;
};

}  // namespace veldor::engine
