// Conditions evaluated over many records without taking a node from the
// pool for each: a comparison of columns and constants, and the AND, OR
// and NOT above it, work in the scratch's nodes; anything else goes through
// the general evaluation.
#include "engine/expr/exp_evaluate.h"

#include "engine/expr/exp_values.h"

namespace veldor::engine {

namespace {

bool IsLogical(const TExpToken& node) {
    return (node.NodeClass == enBINARY || node.NodeClass == enCOMPARE) &&
           (node.Operator == eoAND || node.Operator == eoOR);
}

bool IsLeaf(const TExpToken* node, const TExpEvaluateContext& e) {
    if (node == nullptr || node->Left != nullptr || node->Right != nullptr || node->Third != nullptr)
        return false;
    if (node->NodeClass == enCONST) return true;
    return node->NodeClass == enFIELD && e.callback != nullptr && node->FieldName != "*";
}

// A constant is its own value; a column's node gets the node's type back
// before the callback fills it, as a fresh copy would have.
const TExpToken& LeafValue(const TExpToken* node, const TExpEvaluateContext& e,
                           TExpConditionScratch& scratch) {
    if (node->NodeClass == enCONST) return *node;
    TExpToken& column = scratch.Column(node);
    column.DataType = node->DataType;
    column.SubType = node->SubType;
    column.DataSize = node->DataSize;
    column.Scale = node->Scale;
    column.IsNull = node->IsNull;
    e.callback(e.context, e.record, column);
    return column;
}

}  // namespace

TExpToken& TExpConditionScratch::Column(const TExpToken* node) {
    for (auto& [from, copy] : columns_)
        if (from == node) return *copy;
    TExpTokenPtr copy = NewExpToken();
    copy->Copy(*node);
    copy->Left = copy->Right = copy->Third = copy->Parent = nullptr;
    columns_.emplace_back(node, std::move(copy));
    return *columns_.back().second;
}

TExpToken& TExpConditionScratch::Result() {
    if (!result_) result_ = NewExpToken();
    return *result_;
}

// The same order as the general evaluation: AND and OR look at their right
// side first.
bool EvaluateCondition(const TExpToken* node, const TExpEvaluateContext& e,
                       TExpConditionScratch& scratch) {
    if (node == nullptr) return false;
    if (IsLogical(*node)) {
        const bool right = EvaluateCondition(node->Right, e, scratch);
        if ((node->Operator == eoAND) != right) return right;
        return EvaluateCondition(node->Left, e, scratch);
    }
    if (node->NodeClass == enUNARY && node->Operator == eoNOT)
        return !EvaluateCondition(node->Left, e, scratch);
    const bool comparison = (node->NodeClass == enBINARY || node->NodeClass == enCOMPARE) &&
                            IsComparison(node->Operator);
    if (!comparison || !IsLeaf(node->Left, e) || !IsLeaf(node->Right, e))
        return IsTrue(*EvaluateExpressionToken(node, e));
    const TExpToken& left = LeafValue(node->Left, e, scratch);
    const TExpToken& right = LeafValue(node->Right, e, scratch);
    TExpToken& result = scratch.Result();
    if (node->NodeClass == enCOMPARE && IsStringOrMemo(left.DataType, left.SubType))
        EvaluateCompare(node->Operator, node->PartialLength, node->NoCase, left, right, result,
                        e.language, e.sort);
    else
        EvaluateBinary(node->Operator, left, right, result, e.language, e.sort);
    return IsTrue(result);
}

}  // namespace veldor::engine
