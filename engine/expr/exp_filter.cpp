// Constant folding and the filter rewrites.
#include "engine/expr/exp_filter.h"

#include "engine/text/date_time_text.h"
#include "engine/expr/exp_values.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace veldor::engine {

namespace {

// Checks the range while the value is still a double, because casting a double outside the range
// of the integer type is undefined. NaN fails the comparisons, and a type not listed never fits.
bool FitsType(std::uint8_t type, double v) {
    switch (type) {
    case ft::kSmallInt:
        return v >= std::numeric_limits<std::int16_t>::min() &&
               v <= std::numeric_limits<std::int16_t>::max();
    case ft::kWord:
        return v >= 0 && v <= std::numeric_limits<std::uint16_t>::max();
    case ft::kInteger:
    case ft::kDate:
        return v >= std::numeric_limits<std::int32_t>::min() &&
               v <= std::numeric_limits<std::int32_t>::max();
    default:
        return false;
    }
}

// Gives the token the type of the column and wipes its value, so a value still needed must be read
// first. The buffer gets at least 8 bytes, whatever the column's size.
void TakeColumnType(TExpToken& out, const TExpToken& column) {
    out.DataType = column.DataType;
    out.SubType = column.SubType;
    out.DataSize = column.DataSize;
    out.Scale = column.Scale;
    out.ResizeValueBuffer(std::max<std::uint32_t>(column.DataSize, 8));
    std::memset(out.Value(), 0, out.ValueCapacity());
}

// The constant as a number in the unit of the column: days for a date
// column, the value itself for numeric columns.
double ValueInColumnUnits(const TExpToken& value, const TExpToken& column) {
    // The quotient keeps its fraction: a timestamp of 36 hours becomes 1.5 days, which tells the
    // caller that no whole day equals it.
    if (column.DataType == ft::kDate && value.DataType == ft::kTimestamp)
        return ReadDouble(value.Value()) / kMillisecondsPerDay;
    return ValueAsDouble(value);
}

bool IsWholeNumberColumn(const TExpToken& column) {
    return IsIntegerType(column.DataType) || column.DataType == ft::kDate;
}

}  // namespace

// Returns true only when the constant was stored in the column's type. After false the token in
// out may already be retyped and zeroed, so its content must not be used. The two tokens must
// differ, as the source is read again after out has been wiped.
bool ConvertConstant(const TExpToken& value, const TExpToken& column, TExpToken& out) {
    const std::uint8_t source = value.DataType;
    const std::uint8_t target = column.DataType;
    const bool numeric = IsNumericType(source) && IsNumericType(target);
    const bool dateStamp = (source == ft::kTimestamp && target == ft::kDate) ||
                           (source == ft::kDate && target == ft::kTimestamp);
    if (!numeric && !dateStamp) return false;
    const std::int64_t currency = ValueAsCurrency(value);
    const double number = ValueInColumnUnits(value, column);
    TakeColumnType(out, column);
    if (source == ft::kDate) {
        WriteDouble(out.Value(),
                    ReadInt32(value.Value()) * static_cast<double>(kMillisecondsPerDay));
        return true;
    }
    if (IsWholeNumberColumn(column)) {
        // A fraction, such as 1.5 for an integer column, is refused. NaN is refused too, being
        // unequal to itself. The range check has to pass before the cast below.
        if (std::trunc(number) != number || !FitsType(target, number)) return false;
        StoreInt64(out, static_cast<std::int64_t>(number));
        return true;
    }
    if (target == ft::kFloat) {
        StoreDouble(out, ValueAsDouble(value));
        return true;
    }
    // BCD column: exact when packing to its scale loses nothing.
    if (source == ft::kFloat && static_cast<double>(currency) / kCurrencyScale != number)
        return false;
    std::int64_t packed = 0;
    // Packing fails when the amount does not fit. The way back then shows lost decimals: 1.25 in a
    // column of scale 1 cannot come back as 1.25, so it is refused.
    if (!TryPackCurrency(currency, column.Scale, packed)) return false;
    if (UnpackToCurrency(packed) != currency) return false;
    WriteInt64(out.Value(), packed);
    return true;
}

namespace {

// The value and the operator belong together: a moved bound is right only with the operator
// returned beside it.
struct TFolded {
    TExpTokenPtr value;
    std::uint8_t op;
};

// Folds the constant `constantSide` against `columnSide` for the operator
// `op`. An inexact conversion turns an ordering bound on a whole-number
// column into the nearest whole bound (< 1.5 becomes <= 1, >= 1.5 becomes
// >= 2); otherwise the constant stays in its own type.
TFolded FoldConstant(std::uint8_t op, const TExpToken* columnSide, const TExpToken* constantSide,
                     const TExpEvaluateContext& e) {
    TExpTokenPtr value = EvaluateExpressionToken(constantSide, e);
    // Cuts a link to the next list item that the evaluated token may carry. The caller owns this
    // token and links it into a new chain, which must not run on into the source tree.
    value->Right = nullptr;
    // NULL and strings are never converted, and a value already in the column's type needs no
    // work.
    if (value->IsNull || value->DataType == ft::kString || value->DataType == columnSide->DataType)
        return {std::move(value), op};
    TExpTokenPtr out = NewExpToken();
    out->Copy(*value);
    out->Left = out->Right = out->Third = nullptr;
    // The conversion goes into a separate token, so that the evaluated value is still intact for
    // the cases that return it unchanged.
    if (ConvertConstant(*value, *columnSide, *out)) return {std::move(out), op};
    const bool ordering = op == eoLT || op == eoLE || op == eoGT || op == eoGE;
    const bool convertible = IsNumericType(value->DataType) || value->DataType == ft::kTimestamp;
    if (!ordering || !IsWholeNumberColumn(*columnSide) || !convertible)
        return {std::move(value), op};
    const double number = ValueInColumnUnits(*value, *columnSide);
    const bool upper = op == eoLT || op == eoLE;
    // For x > 1.5 the bound is rounded up to 2 and the operator becomes >=. A strict operator may
    // turn inclusive because no whole number equals a fractional bound.
    const double bound = upper ? std::floor(number) : std::ceil(number);
    // A bound outside the column's range cannot be stored, so the original constant and operator
    // stay: 40000 against a small integer column is compared in its own type.
    if (!FitsType(columnSide->DataType, bound)) return {std::move(value), op};
    TakeColumnType(*out, *columnSide);
    StoreInt64(*out, static_cast<std::int64_t>(bound));
    return {std::move(out), static_cast<std::uint8_t>(upper ? eoLE : eoGE)};
}

// Accepts a constant or a single sign directly above one, as in -5. Deeper expressions are not
// folded, even when they hold nothing but constants.
bool IsConstantOperand(const TExpToken* node) {
    return node != nullptr && (node->NodeClass == enCONST ||
                               (node->NodeClass == enUNARY &&
                                (node->Operator == eoMINUS || node->Operator == eoPLUS) &&
                                node->Left != nullptr && node->Left->NodeClass == enCONST));
}

// The copy starts without children because the source still owns them; sharing them would free
// them twice. Callers attach copies of their own.
TExpTokenPtr CopyNode(const TExpToken* node) {
    TExpTokenPtr copy = NewExpToken();
    copy->Copy(*node);
    copy->Left = copy->Right = copy->Third = nullptr;
    return copy;
}

struct TBuild {
    TExpEvaluateContext e;
    bool caseInsensitive;
    bool noPartialCompare;
};

// Declared ahead because the builders below call it for their left sides, and it calls them in
// turn.
TExpTokenPtr Build(const TExpToken* node, const TBuild& b);

// "=" or "<>" against a string constant: a case-insensitive compare, and a
// prefix compare when a literal ends in "*". A bound parameter never turns
// into a prefix search: its "*" is an ordinary character. A lone "*" is the
// empty prefix: "=" matches every string and "<>" none, which LIKE "%" and
// NOT LIKE "%" say (the prefix length 0 would mean the whole value).
bool RewriteStringCompare(TExpToken& copy, const TBuild& b) {
    // Changes the copied nodes only, and returns false with the copy untouched when there is
    // nothing to rewrite, so that the caller can go on to fold the constant.
    const TExpToken* constant = copy.Right;
    if ((copy.Operator != eoEQ && copy.Operator != eoNE) || constant->NodeClass != enCONST ||
        constant->DataType != ft::kString)
        return false;
    const std::string_view text = constant->AsStringView();
    const std::size_t length = text.size();
    const bool star = !constant->IsParameter && length > 0 && text[length - 1] == '*';
    if (!star && !b.caseInsensitive) return false;
    if (star && length == 1 && !b.noPartialCompare) {
        const bool equal = copy.Operator == eoEQ;
        copy.NodeClass = enEXTBINARY;
        copy.Operator = equal ? eoLIKE : eoNOTLIKE;
        copy.Text = equal ? "LIKE" : "NOT LIKE";
        copy.Right->SetStringValue("%");
        return true;
    }
    copy.NodeClass = enCOMPARE;
    copy.NoCase = b.caseInsensitive;
    if (star && !b.noPartialCompare) {
        // "ab*" has length 3: the prefix length becomes 2, the star is overwritten by the
        // terminator, and DataSize stays 3 for two characters and the zero. The length is capped
        // at what its 16-bit field holds.
        copy.PartialLength = static_cast<std::uint16_t>(std::min<std::size_t>(length - 1, 65535));
        copy.Right->Value()[length - 1] = 0;
        copy.Right->DataSize = static_cast<std::uint32_t>(length);
    }
    return true;
}

TExpTokenPtr BuildComparison(const TExpToken* node, const TBuild& b) {
    TExpTokenPtr copy = CopyNode(node);
    copy->Left = Build(node->Left, b).release();
    if (node->Right->NodeClass == enCONST && node->Right->DataType == ft::kString) {
        copy->Right = CopyNode(node->Right).release();
        if (RewriteStringCompare(*copy, b)) return copy;
        // The string copy made for the rewrite is given up here, because the folded value below
        // takes its place in Right.
        FreeExpressionTokens(copy->Right);
    }
    TFolded folded = FoldConstant(node->Operator, node->Left, node->Right, b.e);
    copy->Right = folded.value.release();
    // Folding changes an operator only to <= or >=, so two texts are enough. Operator and Text
    // must change together to describe the same comparison.
    if (folded.op != node->Operator) {
        copy->Operator = static_cast<TExpOperator>(folded.op);
        copy->Text = folded.op == eoLE ? "<=" : ">=";
    }
    return copy;
}

// LIKE with one "%" at the end, no "_" and at least two characters is a
// prefix comparison.
TExpTokenPtr BuildLike(const TExpToken* node, const TBuild& b) {
    // For LIKE "ab%" the only "%" is at index 2, so the node becomes "=" with prefix length 2, and
    // NOT LIKE becomes "<>". "a%b%" has its first "%" at index 1 and stays a LIKE.
    TExpTokenPtr copy = CopyNode(node);
    copy->Left = Build(node->Left, b).release();
    copy->Right = CopyNode(node->Right).release();
    const TExpToken* pattern = node->Right;
    if (pattern->NodeClass != enCONST || pattern->DataType != ft::kString || pattern->IsNull)
        return copy;
    const std::string_view text = pattern->AsStringView();
    if (text.size() < 2 || text.find('%') != text.size() - 1 || text.find('_') != text.npos)
        return copy;
    copy->NodeClass = enCOMPARE;
    copy->Operator = node->Operator == eoLIKE ? eoEQ : eoNE;
    copy->PartialLength = static_cast<std::uint16_t>(std::min<std::size_t>(text.size() - 1, 65535));
    // The wildcard is cut off in the copy's own buffer; the pattern in the source tree stays as it
    // is.
    copy->Right->Value()[text.size() - 1] = 0;
    return copy;
}

// On an integer column, BETWEEN 1.5 AND 3.5 becomes BETWEEN 2 AND 3. In an IN list 1.5 is folded
// for "=", where rounding would change the meaning, so it stays 1.5.
TExpTokenPtr BuildValueList(const TExpToken* node, const TBuild& b) {
    TExpTokenPtr copy = CopyNode(node);
    copy->Left = Build(node->Left, b).release();
    const bool between = node->Operator == eoBETWEEN || node->Operator == eoNOTBETWEEN;
    // Points at the slot where the next value goes, so the new chain keeps the source order.
    // BETWEEN relies on it, as its first value is the low bound.
    TExpToken** tail = &copy->Right;
    bool low = true;
    for (const TExpToken* value = node->Right; value != nullptr; value = value->Right) {
        // BETWEEN is ">= low" and "<= high": an inexact bound moves to the
        // nearest whole value inside the range, which keeps the operator.
        const std::uint8_t op = between ? (low ? eoGE : eoLE) : eoEQ;
        *tail = FoldConstant(op, node->Left, value, b.e).value.release();
        // FoldConstant returns its token with an empty Right, so this slot is free and the chain
        // is properly ended after the last value.
        tail = &(*tail)->Right;
        low = false;
    }
    return copy;
}

// Returns a new tree that the caller owns. An IF is copied whole, without folding inside it.
// Comparisons are folded only with the constant on the right, so 5 = x is merely copied by the
// general part at the end.
TExpTokenPtr Build(const TExpToken* node, const TBuild& b) {
    if (node == nullptr) return nullptr;
    if (node->NodeClass == enFUNC && node->Operator == eoIF)
        return TExpTokenPtr(CopyExpressionTokens(node));
    if (node->NodeClass == enBINARY && IsComparison(node->Operator) &&
        IsConstantOperand(node->Right))
        return BuildComparison(node, b);
    if (node->NodeClass == enEXTBINARY) {
        if (node->Operator == eoLIKE || node->Operator == eoNOTLIKE) return BuildLike(node, b);
        if (node->Operator == eoIN || node->Operator == eoNOTIN || node->Operator == eoBETWEEN ||
            node->Operator == eoNOTBETWEEN)
            return BuildValueList(node, b);
    }
    TExpTokenPtr copy = CopyNode(node);
    copy->Left = Build(node->Left, b).release();
    copy->Right = Build(node->Right, b).release();
    copy->Third = Build(node->Third, b).release();
    return copy;
}

}  // namespace

TExpTokenPtr EvaluateConstant(const TExpToken* columnSide, const TExpToken* constantSide,
                              void* context, TExpColumnValue callback, TLanguageID language,
                              TSortID sort) {
    const TExpEvaluateContext e{nullptr, context, callback, language, sort};
    // "=" is no ordering operator, so the constant is never rounded and the operator never
    // changes: it comes back in the column's type when that is exact, otherwise in its own.
    return FoldConstant(eoEQ, columnSide, constantSide, e).value;
}

namespace {

// Children of the copy point at their new parents, never into the verified
// tree, which the caller may free. Right chains (lists) are walked in a loop.
void AdoptChildren(TExpToken* node) {
    for (; node != nullptr; node = node->Right) {
        // In a list the parent of an item is the item before it, not the predicate above the whole
        // list.
        for (TExpToken* child : {node->Left, node->Right, node->Third})
            if (child != nullptr) child->Parent = node;
        AdoptChildren(node->Left);
        AdoptChildren(node->Third);
    }
}

}  // namespace

TExpTokenPtr BuildNextFilterExpression(const TExpToken* node, void* context,
                                       TExpColumnValue callback, TLanguageID language, TSortID sort,
                                       bool caseInsensitive, bool noPartialCompare) {
    const TBuild b{{nullptr, context, callback, language, sort}, caseInsensitive, noPartialCompare};
    TExpTokenPtr copy = Build(node, b);
    // Runs after the whole copy is built, since the builders link children without setting their
    // parents. An empty expression gives an empty copy, which the loop accepts.
    AdoptChildren(copy.get());
    return copy;
}

}  // namespace veldor::engine

namespace veldor::engine {

namespace {

bool IsNullConstant(const TExpToken* node) {
    return node != nullptr && node->NodeClass == enCONST && node->IsNull && !node->IsParameter;
}

void Drop(TExpToken*& node) {
    FreeExpressionTokens(node);
}

// Replaces `node` by its child `keep` (detached first).
void ReplaceByChild(TExpToken*& node, TExpToken*& keep) {
    // The child is detached first because freeing the node releases everything still attached to
    // it. keep refers to a field inside that node, so it cannot be used once the node is freed.
    TExpToken* child = keep;
    keep = nullptr;
    child->Parent = node->Parent;
    FreeExpressionTokens(node);
    node = child;
}

}  // namespace

// Returns true when the whole node was removed, so that the level above can close the gap. From a
// = NULL AND b > 1 only b > 1 remains. Only "=" and "<>" with a NULL constant as a direct operand
// are removed; other comparisons stay.
bool StripNullComparisons(TExpToken*& node) {
    if (node == nullptr) return false;
    const bool comparison = node->NodeClass == enBINARY || node->NodeClass == enCOMPARE;
    if (comparison && (node->Operator == eoEQ || node->Operator == eoNE)) {
        if (IsNullConstant(node->Left) || IsNullConstant(node->Right)) {
            Drop(node);
            return true;
        }
        return false;
    }
    if (node->NodeClass == enBINARY && (node->Operator == eoAND || node->Operator == eoOR)) {
        const bool left = StripNullComparisons(node->Left);
        const bool right = StripNullComparisons(node->Right);
        if (left && right) {
            Drop(node);
            return true;
        }
        // At most one of these two runs, because both sides gone was handled above. That matters
        // since the first one makes node point to the kept child.
        if (left) ReplaceByChild(node, node->Right);
        if (right) ReplaceByChild(node, node->Left);
        return false;
    }
    if (node->NodeClass == enUNARY) {
        // An operator whose only operand is gone goes with it: NOT (x = NULL) disappears instead
        // of turning into true.
        if (StripNullComparisons(node->Left)) {
            Drop(node);
            return true;
        }
        return false;
    }
    if (node->NodeClass == enFUNC && node->Operator == eoIF) {
        // An IF cannot stand without any of its parts.
        // Every part is stripped, not only up to the first that goes.
        const bool left = StripNullComparisons(node->Left);
        const bool right = StripNullComparisons(node->Right);
        const bool third = StripNullComparisons(node->Third);
        const bool dropped = left || right || third;
        if (dropped) Drop(node);
        return dropped;
    }
    return false;
}

// Judges by the top operator and does not look into the operands of an AND. NOT turns the answer
// round: NOT (a AND b) gives true, as it equals NOT a OR NOT b.
bool ContainsOrs(const TExpToken* node) {
    if (node == nullptr) return false;
    if (node->NodeClass == enBINARY) return node->Operator == eoOR;
    if (node->NodeClass == enUNARY && node->Operator == eoNOT) return !ContainsOrs(node->Left);
    return false;
}

bool ContainsNots(const TExpToken* node) {
    if (node == nullptr) return false;
    if (node->NodeClass == enUNARY) return node->Operator == eoNOT;
    // A binary node climbs over its parents until it meets a node of another class or the root, so
    // the answer depends on correct Parent links, which AdoptChildren and ReplaceByChild maintain.
    if (node->NodeClass == enBINARY) return ContainsNots(node->Parent);
    return false;
}

namespace {

// Tests a node before its children and stops at the first hit. The test is applied to inner nodes
// as well, which is how a function node can match.
template <typename Leaf>
bool Search(const TExpToken* node, Leaf leaf) {
    if (node == nullptr) return false;
    if (leaf(node)) return true;
    switch (node->NodeClass) {
    case enBINARY:
    case enCOMPARE:
        return Search(node->Left, leaf) || Search(node->Right, leaf);
    case enFUNC:
        if (node->Operator == eoIF)
            return Search(node->Left, leaf) || Search(node->Right, leaf) ||
                   Search(node->Third, leaf);
        return Search(node->Left, leaf);
    // Only the tested operand of a predicate is searched. Columns among the values of an IN list
    // or the bounds of a BETWEEN are not reported.
    case enEXTBINARY:
    case enUNARY:
        return Search(node->Left, leaf);
    default:
        return false;
    }
}

}  // namespace

bool ContainsFields(const TExpToken* node) {
    return Search(node, [](const TExpToken* n) { return n->NodeClass == enFIELD; });
}

bool ContainsAggregates(const TExpToken* node) {
    return Search(node, [](const TExpToken* n) {
        return n->NodeClass == enFUNC && IsAggregate(n->Operator);
    });
}

}  // namespace veldor::engine
