// Verification of operators, columns and constants; functions, predicates
// and data types are in exp_verify_functions.cpp.
#include "engine/expr/exp_verify.h"

#include "engine/expr/exp_convert.h"
#include "engine/expr/exp_type_rules.h"
#include "engine/expr/exp_values.h"
#include "engine/expr/exp_verify_internal.h"
#include "engine/storage/engine_error.h"

#include <algorithm>

namespace veldor::engine {

// Takes the error code and table from the context and ends the message with the context text. The
// checks that call this have no return after the call, so they count on RaiseError not coming
// back.
void VerifyFail(const TExpVerifyContext& v, const std::string& message) {
    RaiseError(v.errorCode, v.errorTable, {}, {}, message + " in " + v.context);
}

// True where a node stands as a condition by itself: at the root, or directly under NOT, AND or
// OR. Under a comparison such as = a Boolean column is an ordinary operand, and the answer is
// false.
bool IsBooleanContext(const TExpToken* parent) {
    return parent == nullptr || (parent->NodeClass == enUNARY && parent->Operator == eoNOT) ||
           (parent->NodeClass == enBINARY &&
            (parent->Operator == eoAND || parent->Operator == eoOR));
}

const char* ExpressionKind(const TExpToken& node) {
    switch (node.NodeClass) {
    case enFIELD:
        return "column";
    case enCONST:
        return "constant";
    case enFUNC:
        return "function";
    default:
        return "expression";
    }
}

namespace {

// A string constant spelling a column name is offered to the resolver.
void TryStringAsColumn(const TExpVerifyContext& v, TExpToken* node) {
    // Parameters and NULL constants stay data even when their type is string, and without a
    // resolver there is nothing to ask.
    if (node->NodeClass != enCONST || node->DataType != ft::kString || node->IsParameter ||
        node->IsNull || v.resolver == nullptr)
        return;
    const std::string text = node->AsCString();
    if (text.empty() || text == "*") return;
    // Saved before the resolver is handed the node, so that TurnBackToString can restore the
    // constant's type, size and scale.
    node->SavedDataType = node->DataType;
    node->SavedSubType = node->SubType;
    node->SavedDataSize = node->DataSize;
    node->SavedScale = node->Scale;
    node->SetFieldName(text);
    if (v.resolver(v.resolverContext, *node)) {
        node->NodeClass = enFIELD;
        // Tells VerifyField that the column is already resolved, and VerifyBinary that the node
        // may still be turned back into text.
        node->FromString = true;
    } else {
        node->FieldName.clear();
    }
}

// Valid only for a node with FromString set, since the Saved fields are filled in by
// TryStringAsColumn. The value buffer is not touched here.
void TurnBackToString(TExpToken* node) {
    node->NodeClass = enCONST;
    node->FromString = false;
    node->FieldName.clear();
    node->FieldNumber = 0;
    node->SourceTable = nullptr;
    node->DataType = node->SavedDataType;
    node->SubType = node->SavedSubType;
    node->DataSize = node->SavedDataSize;
    node->Scale = node->SavedScale;
}

void VerifyUnary(const TExpVerifyContext& v, TExpToken* node, bool transform) {
    // The operand is verified first because its type, known only afterwards, drives the check and
    // the result type.
    VerifyExpressionToken(v, node, node->Left, transform);
    const TExpToken* operand = node->Left;
    if (!CheckUnaryTypes(node->Operator, operand->DataType))
        VerifyFail(
            v, "Type mismatch between '" + node->Text + "' operator and '" + operand->Text + "'");
    node->DataType = GetUnaryResultDataType(node->Operator, operand->DataType);
    node->SubType = GetUnaryResultSubType(node->Operator, operand->DataType, operand->SubType);
    node->DataSize = operand->DataSize;
    node->Scale = operand->Scale;
    // Replaces the operand's size copied above: a blank test on a 20-byte string still gives a
    // 2-byte Boolean.
    if (node->DataType == ft::kBoolean) node->DataSize = 2;
}

void SetBinaryResult(TExpToken* node) {
    const TExpToken* l = node->Left;
    const TExpToken* r = node->Right;
    node->DataType = GetBinaryResultDataType(node->Operator, l->DataType, r->DataType);
    node->SubType =
        GetBinaryResultSubType(node->Operator, l->DataType, l->SubType, r->DataType, r->SubType);
    if (node->Operator == eoADD && IsStringOrMemo(l->DataType, l->SubType) &&
        IsStringOrMemo(r->DataType, r->SubType)) {
        // Each string size counts its terminating zero and the joined text needs only one, so
        // sizes 11 and 6 give 16. Adding in 64 bits keeps two large sizes from wrapping before the
        // cap is applied.
        const std::uint64_t size = std::uint64_t{l->DataSize} + r->DataSize;
        node->DataSize = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(size > 0 ? size - 1 : 0, kMaxValueSize));
        node->Scale = 0;
        return;
    }
    // Fixed-size results take their own size (smallint + smallint is a 4-byte integer).
    const std::uint32_t fixed = FixedTypeSize(node->DataType);
    // Types without a fixed size take the larger operand's size.
    node->DataSize = fixed != 0 ? fixed : std::max(l->DataSize, r->DataSize);
    node->Scale = std::max(l->Scale, r->Scale);
}

void VerifyBinary(const TExpVerifyContext& v, TExpToken* node, bool transform) {
    VerifyExpressionToken(v, node, node->Left, transform);
    VerifyExpressionToken(v, node, node->Right, transform);
    TExpToken* l = node->Left;
    TExpToken* r = node->Right;
    // When a column is compared with a string that also happens to name a column, the string is
    // meant as text and goes back to being a constant. If both sides came from strings, only the
    // right one is turned back and the left stays a column.
    if (l->NodeClass == enFIELD && r->NodeClass == enFIELD) {
        if (r->FromString)
            TurnBackToString(r);
        else if (l->FromString)
            TurnBackToString(l);
    }
    // Either side may be the string constant, so both directions are tried; once one has
    // converted, the other finds no string left. This must follow the turn-back above, which can
    // produce such a constant, and precede the type check, which rejects a date beside a string.
    ConvertDateTimeOperand(v, l, r);
    ConvertDateTimeOperand(v, r, l);
    if (!CheckBinaryTypes(node->Operator, l->DataType, l->SubType, r->DataType, r->SubType))
        VerifyFail(v, std::string("Type mismatch between ") + ExpressionKind(*l) + " '" + l->Text +
                          "' and " + ExpressionKind(*r) + " '" + r->Text + "'");
    SetBinaryResult(node);
}

void VerifyField(const TExpVerifyContext& v, TExpToken* parent, TExpToken* node, bool transform) {
    // The all-columns star names no single column, so it is accepted without asking the resolver
    // and gets no type here.
    if (node->FieldName == "*") return;
    // A node made from a string was already resolved in TryStringAsColumn and is not looked up
    // again.
    if (!node->FromString && (v.resolver == nullptr || !v.resolver(v.resolverContext, *node)))
        VerifyFail(v, "Invalid column name '" + node->FieldName + "' or table correlation name '" +
                          node->TableName + "' specified");
    // Comes after resolving, and rewrites a bare Boolean column used as a condition into `column =
    // True`.
    if (transform && node->DataType == ft::kBoolean && IsBooleanContext(parent))
        TransformBooleanExpression(node);
}

void VerifyTuple(const TExpVerifyContext& v, TExpToken* node) {
    if (node->SubQuery == nullptr) return;
    if (node->SubQuery->GetResultColumnCount() != 1)
        VerifyFail(v, "More than 1 column for sub-select  specified");
    if (!node->SubQuery->VerifyResultColumn(*node))
        VerifyFail(v, "Invalid column name '" + node->FieldName + "' or table correlation name '" +
                          node->TableName + "' specified");
}

}  // namespace

// When `target` is a date, time or timestamp and `operand` a string
// constant, the string is read as a value of the target's type.
void ConvertDateTimeOperand(const TExpVerifyContext& v, const TExpToken* target,
                            TExpToken* operand) {
    if (!IsDateTimeType(target->DataType) || operand->NodeClass != enCONST ||
        operand->DataType != ft::kString || operand->IsParameter)
        return;
    // A NULL constant has no text to parse, but it still takes the target's type below so that the
    // later type check sees a matching pair.
    if (!operand->IsNull && !ConvertStringToDateTime(*operand, target->DataType))
        VerifyFail(v, "Date, time, or timestamp expression expected, instead found '" +
                          operand->Text + "'");
    operand->DataType = target->DataType;
    operand->SubType = target->SubType;
    operand->DataSize = target->DataSize;
    operand->Scale = target->Scale;
    if (operand->IsNull) operand->ZeroValue();
}

void VerifyExpressionToken(const TExpVerifyContext& v, TExpToken* parent, TExpToken* node,
                           bool transform) {
    // Lets callers pass a child pointer without testing it first.
    if (node == nullptr) return;
    // Set before descending, because TransformBooleanExpression reads the parent from the node and
    // puts it back after clearing it.
    node->Parent = parent;
    // Must run before the switch: it can change a constant into a field, and the switch then takes
    // the field branch.
    TryStringAsColumn(v, node);
    switch (node->NodeClass) {
    case enUNARY:
        VerifyUnary(v, node, transform);
        break;
    case enBINARY:
        VerifyBinary(v, node, transform);
        break;
    case enFIELD:
        VerifyField(v, parent, node, transform);
        break;
    case enTUPLE:
        VerifyTuple(v, node);
        break;
    case enFUNC:
        VerifyFunction(v, parent, node, transform);
        break;
    case enEXTBINARY:
        VerifyPredicate(v, node, transform);
        break;
    default:
        break;
    }
}

void VerifyExpressionToken(std::uint16_t errorCode, const std::string& errorTable,
                           const std::string& context, TExpToken* parent, TExpToken* node,
                           void* resolverContext, TExpColumnResolver resolver,
                           bool transformBooleans) {
    // One context is built here and passed down the whole recursive walk.
    TExpVerifyContext v{errorCode, errorTable, context, resolverContext, resolver};
    VerifyExpressionToken(v, parent, node, transformBooleans);
}

// Rewrites the node in place, so pointers to it held by the parent or the caller stay valid. Its
// former contents move to a copy that becomes the left operand of `=`, with a True constant on the
// right.
void TransformBooleanExpression(TExpToken* node) {
    TExpTokenPtr copy = NewExpToken();
    copy->Copy(*node);
    copy->Parent = node;
    TExpTokenPtr truth = NewExpToken();
    truth->NodeClass = enCONST;
    truth->Operator = eoCONST;
    truth->Text = "True";
    PutBoolean(*truth, true);
    truth->Parent = node;
    // Kept aside because the node is reset by Initialize() and must afterwards hang in the same
    // place in the tree.
    TExpToken* parent = node->Parent;
    node->Initialize();
    node->Parent = parent;
    node->NodeClass = enBINARY;
    node->Operator = eoEQ;
    // A string object, not a C string: GCC 12 at -O3 takes assigning a C
    // string just after Initialize() cleared the text for an overlapping
    // copy (-Wrestrict).
    node->Text = std::string("=");
    node->DataType = ft::kBoolean;
    node->DataSize = 2;
    // The smart pointers give up ownership only here, when the node takes both operands as its
    // children.
    node->Left = copy.release();
    node->Right = truth.release();
    // Children that came along with the copy must name the copy as their parent, not the node that
    // is now the `=` operator.
    for (TExpToken* child : {node->Left->Left, node->Left->Right, node->Left->Third})
        if (child != nullptr) child->Parent = node->Left;
}

}  // namespace veldor::engine
