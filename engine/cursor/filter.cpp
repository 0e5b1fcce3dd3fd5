// TFilter: evaluating one filter over its bitmap, and its upkeep after a
// record changes.
#include "engine/cursor/filter.h"

#include "engine/cursor/data_cursor.h"
#include "engine/expr/exp_evaluate.h"

#include <utility>

namespace veldor::engine {

// Ownership is kept only when there is a tree, so a callback filter never frees anything. Its
// level also stays olNone, because only an expression is rated.
TFilter::TFilter(TDataCursor& cursor, TExpToken* expression, bool ownsExpression, void* context,
                 TFilterCallback callback, TFilterOptions options)
    : cursor_(cursor),
      expression_(expression),
      ownsExpression_(ownsExpression && expression != nullptr),
      context_(context),
      callback_(std::move(callback)),
      options_(options),
      bitmap_(TakeRecordsBitmap()) {
    if (expression_ != nullptr)
        level_ = cursor_.GetExpressionOptimizeLevel(eoNOTDEFINED, expression_, false);
}

TFilter::~TFilter() {
    FreeExpression();
}

void TFilter::FreeExpression() {
    if (ownsExpression_) FreeExpressionTokens(expression_);
    // With the pointer null the filter counts as a callback filter, so ResetFilterExpression sets
    // the new tree straight afterwards.
    expression_ = nullptr;
}

// The old tree is released before the new one is stored, so an owned tree must not be passed back
// in. The bitmap still holds the old result until the cursor refills it and calls Update.
void TFilter::ResetFilterExpression(TExpToken* tree) {
    FreeExpression();
    expression_ = tree;
    ownsExpression_ = true;
    level_ = cursor_.GetExpressionOptimizeLevel(eoNOTDEFINED, expression_, false);
}

bool TFilter::Update() {
    if (expression_ == nullptr) return BuildNonIndexedBitmap(*bitmap_, nullptr);
    return EvaluateFilter(*bitmap_, expression_);
}

// The record number matters only to a callback; an expression is judged on the record image alone.
// With neither expression nor callback, every record is accepted.
bool TFilter::Accepts(const std::uint8_t* record, std::int32_t number) {
    if (expression_ == nullptr) return !callback_ || callback_(context_, record, number);
    return cursor_.EvaluateFilterForRecord(expression_, record);
}

void TFilter::UpdateRecord(std::int32_t number, const std::uint8_t* record) {
    // An appended record can lie past the bitmap's end: with 10 bits and record 11, the bitmap
    // grows to 11 before the bit is written.
    if (bitmap_->GetNumOfBits() < number) bitmap_->SetNumOfBits(number);
    if (Accepts(record, number))
        bitmap_->SetBit(number);
    else
        bitmap_->ClearBit(number);
}

void TFilter::DeleteRecord(std::int32_t number) {
    bitmap_->ClearBit(number);
}

bool TFilter::EvaluateFilter(TRecordsBitmap& bitmap, const TExpToken* node) {
    // Tested before the operators, so a whole olNone subtree is settled in one pass over the
    // records instead of one pass per operand.
    if (node->OptimizeLevel == olNone) return BuildNonIndexedBitmap(bitmap, node);
    if (node->NodeClass == enBINARY && node->Operator == eoAND) return EvaluateAnd(bitmap, node);
    if (node->NodeClass == enBINARY && node->Operator == eoOR) return EvaluateOr(bitmap, node);
    if (node->NodeClass == enUNARY && node->Operator == eoNOT) return EvaluateNot(bitmap, node);
    if (node->NodeClass == enUNARY && (node->Operator == eoMINUS || node->Operator == eoPLUS))
        return EvaluateFilter(bitmap, node->Left);
    // The index marks go into a separate bitmap; the AND then keeps only records that were already
    // candidates.
    TRecordsBitmapPtr marked = TakeRecordsBitmap();
    marked->SetNumOfBits(bitmap.GetNumOfBits());
    if (!cursor_.BuildIndexedBitmap(node, *marked, options_.countFirst)) return false;
    bitmap.AndBits(*marked);
    return true;
}

// The better-optimized operand goes first; the second runs on what the
// first kept.
bool TFilter::EvaluateAnd(TRecordsBitmap& bitmap, const TExpToken* node) {
    const TExpToken* first = node->Left;
    const TExpToken* second = node->Right;
    if (second->OptimizeLevel < first->OptimizeLevel) std::swap(first, second);
    return EvaluateFilter(bitmap, first) && EvaluateFilter(bitmap, second);
}

bool TFilter::EvaluateOr(TRecordsBitmap& bitmap, const TExpToken* node) {
    // Evaluation clears bits in place, so the right operand needs its own copy of the candidates.
    // From {1,2,3}, left keeping {1} and right keeping {3} gives {1,3}.
    TRecordsBitmapPtr right = TakeRecordsBitmap();
    right->SetNumOfBits(bitmap.GetNumOfBits());
    right->Assign(bitmap);
    if (!EvaluateFilter(bitmap, node->Left) || !EvaluateFilter(*right, node->Right)) return false;
    bitmap.OrBits(*right);
    return true;
}

bool TFilter::EvaluateNot(TRecordsBitmap& bitmap, const TExpToken* node) {
    TRecordsBitmapPtr inner = TakeRecordsBitmap();
    inner->SetNumOfBits(bitmap.GetNumOfBits());
    inner->Assign(bitmap);
    // From candidates {1,2,3,4}, an inner result of {2,4} leaves {1,3} after the XOR.
    if (!EvaluateFilter(*inner, node->Left)) return false;
    // bitmap AND NOT inner: inner is a subset of bitmap.
    bitmap.XorBits(*inner);
    return true;
}

// Reads only the records whose bit is set and clears those the node (or
// the callback, without a node) refuses.
bool TFilter::BuildNonIndexedBitmap(TRecordsBitmap& bitmap, const TExpToken* node) {
    TExpConditionScratch scratch;
    std::vector<std::uint8_t> record;
    std::int32_t position = 0;
    std::int32_t counter = 0;
    while (bitmap.GetNextBitsSet(position, 1, counter)) {
        bool deleted = false;
        // Failure leaves the bitmap partly reduced, so it must be refilled from the starting
        // records before another try.
        if (!cursor_.ReadFilterRecord(position, record, deleted)) return false;
        if (deleted) continue;
        const bool keep = node == nullptr ? Accepts(record.data(), position)
                                          : cursor_.EvaluateFilterForRecord(node, record.data(), &scratch);
        if (!keep) bitmap.ClearBit(position);
    }
    return true;
}

}  // namespace veldor::engine
