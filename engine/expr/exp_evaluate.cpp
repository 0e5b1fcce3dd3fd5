// Evaluation of operators, columns and constants; functions and predicates
// are in exp_evaluate_functions.cpp.
#include "engine/expr/exp_evaluate.h"

#include "engine/text/collation.h"
#include "engine/text/date_time_text.h"
#include "engine/expr/exp_evaluate_internal.h"
#include "engine/expr/exp_values.h"

#include <cmath>
#include <cstring>

namespace veldor::engine {

// NULL and untyped values count as false, so conditions need no NULL test of their own.
bool IsTrue(const TExpToken& node) {
    return !node.IsNull && node.DataType != ft::kUnknown && ValueAsInt64(node) != 0;
}

void SetBooleanResult(TExpToken& result, bool value) {
    PutBoolean(result, value);
    result.IsNull = false;
}

// The value is zeroed along with the flag because ordering comparisons ignore IsNull and read the
// stored bytes.
void SetNullResult(TExpToken& result) {
    result.IsNull = true;
    std::memset(result.Value(), 0, result.ValueCapacity());
}

namespace {

int Sign(double d) {
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}
template <typename T>
int Order(T a, T b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Scales a date to the unit of a timestamp so that both compare directly: day 2 becomes
// 172,800,000.
double AsMilliseconds(const TExpToken& node) {
    if (node.DataType == ft::kDate)
        return static_cast<double>(ReadInt32(node.Value())) * kMillisecondsPerDay;
    return ReadDouble(node.Value());
}

}  // namespace

// Compares stored values and does not look at IsNull; callers that need NULL rules apply them
// first, as EqualValues does. The type tests run from the most general to the most specific, and
// the first that matches decides how both sides are read.
int CompareValues(const TExpToken& l, const TExpToken& r, TLanguageID language, TSortID sort) {
    const std::uint8_t lt = l.DataType;
    const std::uint8_t rt = r.DataType;
    if (IsStringOrMemo(lt, l.SubType) || IsStringOrMemo(rt, r.SubType))
        return CompareStrings(language, sort, l.AsStringView(), r.AsStringView(), 0, false);
    if (IsNumericType(lt) && IsNumericType(rt)) {
        // The wider type decides for both sides: float before currency, currency before integer.
        // An integer against a BCD is therefore compared as currency, which keeps the fraction
        // that an integer comparison would drop.
        if (lt == ft::kFloat || rt == ft::kFloat) return Sign(ValueAsDouble(l) - ValueAsDouble(r));
        if (lt == ft::kBcd || rt == ft::kBcd) return Order(ValueAsCurrency(l), ValueAsCurrency(r));
        return Order(ValueAsInt64(l), ValueAsInt64(r));
    }
    if (lt == ft::kTimestamp || rt == ft::kTimestamp)
        return Order(AsMilliseconds(l), AsMilliseconds(r));
    if (lt == ft::kBoolean && rt == ft::kBoolean)
        return Order(ValueAsInt64(l) != 0, ValueAsInt64(r) != 0);
    if (lt == ft::kUnknown || rt == ft::kUnknown) return lt == rt ? 0 : 1;
    // The shorter length bounds the byte comparison, so neither value is read past its end.
    const std::uint32_t size = std::min(l.ValueBytes(), r.ValueBytes());
    if (FixedTypeSize(lt) != 0) return Order(ValueAsInt64(l), ValueAsInt64(r));
    return CompareBytes(l.Value(), r.Value(), size, false);
}

bool EqualValues(const TExpToken& l, const TExpToken& r, TLanguageID language, TSortID sort) {
    // The NULL test must come before the values are compared: a NULL number is stored as zero and
    // would otherwise equal a real 0.
    if (l.IsNull || r.IsNull) return l.IsNull && r.IsNull;
    if (l.DataType == ft::kUnknown || r.DataType == ft::kUnknown) return false;
    return CompareValues(l, r, language, sort) == 0;
}

// The blank tests and NOT are answered before the NULL check, so they give true or false even for
// a NULL operand; NOT of NULL is true. Any other operator passes NULL on, and one that is not
// eoMINUS copies the operand unchanged.
void EvaluateUnary(std::uint8_t op, const TExpToken& operand, TExpToken& result) {
    switch (op) {
    case eoISBLANK:
        SetBooleanResult(result, operand.IsNull);
        return;
    case eoNOTBLANK:
        SetBooleanResult(result, !operand.IsNull);
        return;
    case eoNOT:
        SetBooleanResult(result, !IsTrue(operand));
        return;
    default:
        break;
    }
    if (operand.IsNull) {
        SetNullResult(result);
        return;
    }
    result.IsNull = false;
    result.ResizeValueBuffer(operand.ValueBytes());
    std::memcpy(result.Value(), operand.Value(), operand.ValueBytes());
    if (op != eoMINUS) return;
    switch (operand.DataType) {
    case ft::kFloat:
    case ft::kTimestamp:
        WriteDouble(result.Value(), -ReadDouble(operand.Value()));
        break;
    case ft::kBcd:
        StoreCurrency(result, 0 - ValueAsCurrency(operand));
        break;
    default:  // wraps at the type's width, never overflows
        StoreInt64(result, static_cast<std::int64_t>(
                               0 - static_cast<std::uint64_t>(ValueAsInt64(operand))));
        break;
    }
}

// Equality goes through EqualValues and its NULL rules, while ordering reads stored values: a NULL
// integer counts as 0, so it is less than 5. An operator without a case here is taken as
// arithmetic.
void EvaluateBinary(std::uint8_t op, const TExpToken& l, const TExpToken& r, TExpToken& result,
                    TLanguageID language, TSortID sort) {
    switch (op) {
    case eoEQ:
        SetBooleanResult(result, EqualValues(l, r, language, sort));
        return;
    case eoNE:
        SetBooleanResult(result, !EqualValues(l, r, language, sort));
        return;
    case eoGT:
        SetBooleanResult(result, CompareValues(l, r, language, sort) > 0);
        return;
    case eoLT:
        SetBooleanResult(result, CompareValues(l, r, language, sort) < 0);
        return;
    case eoGE:
        SetBooleanResult(result, CompareValues(l, r, language, sort) >= 0);
        return;
    case eoLE:
        SetBooleanResult(result, CompareValues(l, r, language, sort) <= 0);
        return;
    case eoAND:
        SetBooleanResult(result, IsTrue(l) && IsTrue(r));
        return;
    case eoOR:
        SetBooleanResult(result, IsTrue(l) || IsTrue(r));
        return;
    default:
        EvaluateArithmetic(op, l, r, result);
        return;
    }
}

// Text comparison with a partial length and optional case folding. Equality settles NULLs by flag
// and ordering goes by text alone, so a NULL stored as the empty string is not "=" to a real empty
// string, yet ">=" holds between them.
void EvaluateCompare(std::uint8_t op, std::uint16_t partialLength, bool noCase, const TExpToken& l,
                     const TExpToken& r, TExpToken& result, TLanguageID language, TSortID sort) {
    bool equal;
    if (l.IsNull || r.IsNull)
        equal = l.IsNull && r.IsNull;
    else
        equal = CompareStrings(language, sort, l.AsStringView(), r.AsStringView(), partialLength,
                               noCase) == 0;
    if (op == eoEQ || op == eoNE) {
        SetBooleanResult(result, op == eoEQ ? equal : !equal);
        return;
    }
    const int order =
        CompareStrings(language, sort, l.AsStringView(), r.AsStringView(), partialLength, noCase);
    SetBooleanResult(result, (op == eoGT && order > 0) || (op == eoLT && order < 0) ||
                                 (op == eoGE && order >= 0) || (op == eoLE && order <= 0));
}

namespace {

TExpTokenPtr EvaluateChild(const TExpToken* child, const TExpEvaluateContext& e) {
    return EvaluateExpressionToken(child, e);
}

// Evaluates the right side first and the left only if the right leaves the outcome open. After
// that the left side alone is the answer, since true AND x and false OR x are both x.
void EvaluateLogical(const TExpToken* node, TExpToken& result, const TExpEvaluateContext& e) {
    const bool isAnd = node->Operator == eoAND;
    TExpTokenPtr right = EvaluateChild(node->Right, e);
    const bool rightTrue = IsTrue(*right);
    if (isAnd != rightTrue) {  // AND with false right, OR with true right decide alone
        SetBooleanResult(result, rightTrue);
        return;
    }
    TExpTokenPtr left = EvaluateChild(node->Left, e);
    SetBooleanResult(result, IsTrue(*left));
}

void EvaluateBinaryNode(const TExpToken* node, TExpToken& result, const TExpEvaluateContext& e) {
    // AND and OR branch off before either child is evaluated; otherwise the short cut in
    // EvaluateLogical would save nothing.
    if (node->Operator == eoAND || node->Operator == eoOR) {
        EvaluateLogical(node, result, e);
        return;
    }
    TExpTokenPtr left = EvaluateChild(node->Left, e);
    TExpTokenPtr right = EvaluateChild(node->Right, e);
    // Only a comparison node with text on its left uses PartialLength and NoCase. The test reads
    // the evaluated child, not the tree node.
    if (node->NodeClass == enCOMPARE && IsStringOrMemo(left->DataType, left->SubType)) {
        EvaluateCompare(node->Operator, node->PartialLength, node->NoCase, *left, *right, result,
                        e.language, e.sort);
        return;
    }
    EvaluateBinary(node->Operator, *left, *right, result, e.language, e.sort);
}

}  // namespace

// Works bottom-up: the node is copied, its children are evaluated into nodes of their own, and the
// result is written into the copy, so the tree stays unchanged. The copy brings along the result
// type, which the arithmetic relies on. An operator node needs its operands present, because a
// null child yields a null pointer that is then dereferenced.
TExpTokenPtr EvaluateExpressionToken(const TExpToken* node, const TExpEvaluateContext& e) {
    if (node == nullptr) return nullptr;
    TExpTokenPtr result = NewExpToken();
    result->Copy(*node);
    // The copy must not hold the tree's children: it is freed as a subtree.
    result->Left = result->Right = result->Third = nullptr;
    switch (node->NodeClass) {
    case enFIELD:
        // Without a callback, and for the field name "*", the node keeps the value copied from the
        // tree.
        if (e.callback != nullptr && node->FieldName != "*")
            e.callback(e.context, e.record, *result);
        break;
    case enUNARY: {
        TExpTokenPtr operand = EvaluateChild(node->Left, e);
        EvaluateUnary(node->Operator, *operand, *result);
        break;
    }
    case enBINARY:
    case enCOMPARE:
        EvaluateBinaryNode(node, *result, e);
        break;
    case enFUNC:
        EvaluateFunction(node, *result, e);
        break;
    case enEXTBINARY:
        EvaluatePredicate(node, *result, e);
        break;
    default:
        // Other classes, constants among them, already have their value from the copy.
        break;
    }
    // The result is a leaf whatever the node was, so its operator class must not survive; a tuple
    // is marked as a field and the rest as constants.
    result->NodeClass = node->NodeClass == enTUPLE ? enFIELD : enCONST;
    return result;
}

TExpTokenPtr EvaluateExpressionToken(const TExpToken* node, const void* record, void* context,
                                     TExpColumnValue callback, TLanguageID language, TSortID sort) {
    return EvaluateExpressionToken(node,
                                   TExpEvaluateContext{record, context, callback, language, sort});
}

}  // namespace veldor::engine
