// Verification of functions, predicates and data types.
#include "engine/expr/exp_type_rules.h"
#include "engine/expr/exp_values.h"
#include "engine/expr/exp_verify_internal.h"
#include "engine/storage/engine_error.h"

#include <algorithm>

namespace veldor::engine {

namespace {

// Checks function calls, predicates and data types in an expression tree and writes result type,
// subtype, size and scale into the node itself. VerifyFunction and VerifyPredicate first send the
// operands through VerifyExpressionToken, because the checks after that read the types and sizes
// the recursion has set. Optional arguments hang off Right, and a further one off that argument's
// own Right, so the helpers walk a chain rather than an array. String sizes count one byte for the
// terminator, so a one-character string has DataSize 2. A failed check raises through VerifyFail
// or RaiseError, and nodes already changed stay changed.
constexpr std::int32_t kMaxRoundPlaces = 32;
// The message in VerifyLength spells this limit out as digits, as those in VerifyRound and
// VerifyScale do for kMaxRoundPlaces and kMaxBcdScale, so a new value needs a new text too.
constexpr std::int32_t kMaxStringLength = 250;
// VerifyLength uses this when no length is given and the node is not a CAST; a CAST takes its
// source's size instead.
constexpr std::uint32_t kDefaultCastLength = 10;
constexpr std::int32_t kMaxBcdScale = 4;
constexpr std::int32_t kFirstBlobSubType = 21;
constexpr std::int32_t kMaxBlobType = 7;

// False for a null node, so a missing argument ends in the caller's type error rather than a null
// access.
bool IsStringArg(const TExpToken* node) {
    return node != nullptr && IsStringOrMemo(node->DataType, node->SubType);
}
bool IsConstant(const TExpToken* node) {
    return node != nullptr && node->NodeClass == enCONST;
}
// Accepts ft::kInteger alone, not the other numeric types, and rejects NULL, so a node that passes
// can be handed to IntegerValue.
bool IsIntegerConstant(const TExpToken* node) {
    return IsConstant(node) && !node->IsNull && node->DataType == ft::kInteger;
}
// Unlike IsIntegerConstant, this does not look at IsNull, so a NULL constant typed as string
// passes.
bool IsStringConstant(const TExpToken* node) {
    return IsConstant(node) && node->DataType == ft::kString;
}
// Reads four bytes without checking the type; call it only after IsIntegerConstant has accepted
// the node.
std::int32_t IntegerValue(const TExpToken* node) {
    return ReadInt32(node->Value());
}

// Also clears SubType and Scale, so callers that keep the argument's subtype must set it after
// this call.
void SetResult(TExpToken* node, std::uint8_t type, std::uint32_t size) {
    node->DataType = type;
    node->SubType = fst::kNone;
    node->DataSize = size;
    node->Scale = 0;
}

void VerifyAggregate(const TExpVerifyContext& v, TExpToken* node) {
    const TExpToken* arg = node->Left;
    // COUNT comes first because its result does not depend on the argument: arg is not
    // dereferenced on this path, and any argument type is accepted.
    if (node->Operator == eoCOUNT) {
        SetResult(node, ft::kInteger, 4);
        return;
    }
    const std::uint8_t t = arg->DataType;
    if (!(IsNumericType(t) || IsDateTimeType(t)))
        VerifyFail(v, node->Text +
                          " aggregate function must contain a numeric, date, time, or timestamp "
                          "expression");
    // The result has exactly the argument's type and size; there is no widening for a total.
    node->DataType = t;
    node->SubType = arg->SubType;
    node->DataSize = arg->DataSize;
    node->Scale = arg->Scale;
}

// Sizes the result from the constant FROM and FOR values, which is why neither may be a column or
// an expression. FOR is optional and hangs off FROM's Right.
void VerifySubstring(const TExpVerifyContext& v, TExpToken* node) {
    const TExpToken* arg = node->Left;
    const TExpToken* from = node->Right;
    const TExpToken* count = from != nullptr ? from->Right : nullptr;
    if (!IsStringArg(arg))
        VerifyFail(v, "Expression argument of SUBSTRING function must be a string or memo");
    if (!IsIntegerConstant(from))
        VerifyFail(v, "FROM argument of SUBSTRING function must be an integer constant");
    // Positions start at 1, so 0 is refused along with negative values.
    if (IntegerValue(from) <= 0)
        VerifyFail(v,
                   "FROM argument of SUBSTRING function must be an integer constant greater "
                   "than 0");
    node->DataType = ft::kString;
    node->SubType = fst::kNone;
    node->Scale = 0;
    if (count != nullptr) {
        if (!IsIntegerConstant(count))
            VerifyFail(v, "FOR argument of SUBSTRING function must be an integer constant");
        if (IntegerValue(count) < 1)
            VerifyFail(v,
                       "FOR argument of SUBSTRING function must be an integer constant "
                       "greater than 0");
        // The result never holds more than the operand does.
        const std::uint64_t most = std::max<std::uint32_t>(arg->DataSize, 2) - 1;
        // For an operand of size 21, which holds 20 characters, FOR 5 gives 5 + 1 = 6, while FOR
        // 50 is cut to 20 and gives 21. The 64-bit sum cannot overflow even for the largest FOR.
        node->DataSize = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(IntegerValue(count)), most) + 1);
        return;
    }
    // A FROM past the declared size still leaves room for one character.
    const std::int64_t size = static_cast<std::int64_t>(arg->DataSize) - IntegerValue(from) + 1;
    node->DataSize = static_cast<std::uint32_t>(std::max<std::int64_t>(size, 2));
}

// The WITH constant hangs off the search constant's Right. A null search is caught by
// IsStringConstant before WITH is examined.
void VerifyReplace(const TExpVerifyContext& v, TExpToken* node) {
    const TExpToken* in = node->Left;
    const TExpToken* search = node->Right;
    const TExpToken* with = search != nullptr ? search->Right : nullptr;
    if (!IsStringArg(in)) VerifyFail(v, "IN argument of REPLACE function must be a string or memo");
    if (!IsStringConstant(search))
        VerifyFail(v, "Search argument of REPLACE function must be a string constant");
    if (!IsStringConstant(with))
        VerifyFail(v, "WITH argument of REPLACE function must be a string constant");
    // The result keeps the input's declared size, even when the WITH text is longer than the
    // search text. SubType has to follow SetResult, which clears it.
    SetResult(node, ft::kString, in->DataSize);
    node->SubType = in->SubType;
    if (in->DataType == ft::kBlob) node->DataType = ft::kBlob;
}

// Shared by POS and OCCURS, which differ only in the name put into messages; both yield a 4-byte
// integer.
void VerifySearch(const TExpVerifyContext& v, TExpToken* node, const std::string& name) {
    if (!IsStringArg(node->Left))
        VerifyFail(v, "Type mismatch between " + name + " function and IN argument");
    if (!IsStringConstant(node->Right))
        VerifyFail(v, "Search string argument of " + name + " function must be a string constant");
    SetResult(node, ft::kInteger, 4);
}

void VerifyTrim(const TExpVerifyContext& v, TExpToken* node) {
    const TExpToken* from = node->Left;
    const TExpToken* trim = node->Right;
    if (!IsStringArg(from))
        VerifyFail(v, "FROM argument of TRIM function must be a string or memo");
    // DataSize 2 means one character plus the terminator, so both an empty and a two-character
    // constant are refused.
    if (!IsStringConstant(trim) || trim->DataSize != 2)
        VerifyFail(v,
                   "Trim character argument of TRIM function must be a single character "
                   "constant");
    SetResult(node, from->DataType, from->DataSize);
    node->SubType = from->SubType;
}

// On entry node->DataType already holds the target type, and the source has been verified by
// VerifyFunction. The target's length, scale or BLOB arguments sit in node->Right and are read by
// VerifyDataTypeToken.
void VerifyCast(const TExpVerifyContext& v, TExpToken* node) {
    const TExpToken* source = node->Left;
    if (!CheckCastTypes(node->DataType, source->DataType))
        VerifyFail(v, std::string("Type mismatch between ") + ExpressionKind(*source) + " '" +
                          source->Text + "' and AS argument");
    VerifyDataTypeToken(v.errorCode, v.errorTable, v.context, node);
}

void VerifyIf(const TExpVerifyContext& v, TExpToken* node) {
    // The condition is verified with transformation on whatever the caller asked for, while the
    // two result expressions get it off, so a boolean result stays a value. This is why IF
    // bypasses VerifyFunctionArguments.
    VerifyExpressionToken(v, node, node->Left, true);
    if (node->Left->DataType != ft::kBoolean)
        VerifyFail(v, "First expression argument of IF function must be a boolean type");
    VerifyExpressionToken(v, node, node->Right, false);
    VerifyExpressionToken(v, node, node->Third, false);
    const TExpToken* a = node->Right;
    const TExpToken* b = node->Third;
    // Types must match exactly, subtype included; there is no promotion, so an integer and a float
    // branch do not combine.
    if (a->DataType != b->DataType || a->SubType != b->SubType)
        VerifyFail(v, "Type mismatch between second and third IF expression arguments");
    node->DataType = a->DataType;
    node->SubType = a->SubType;
    // The larger of the two sizes holds either result: branches of size 11 and 21 give 21.
    node->DataSize = std::max(a->DataSize, b->DataSize);
    node->Scale = std::max(a->Scale, b->Scale);
}

void VerifyRound(const TExpVerifyContext& v, TExpToken* node) {
    const std::uint8_t t = node->Left->DataType;
    if (t != ft::kFloat && t != ft::kBcd)
        VerifyFail(v, "Expression argument of ROUND function must be a floating-point type");
    // The places argument may be left out. When present it must be a constant from 0 to 32, both
    // ends included.
    if (const TExpToken* places = node->Right) {
        if (!IsIntegerConstant(places))
            VerifyFail(v, "Decimal places argument of ROUND function must be an integer constant");
        if (IntegerValue(places) < 0 || IntegerValue(places) > kMaxRoundPlaces)
            VerifyFail(v,
                       "Decimal places argument of ROUND function must be an integer constant "
                       "between 0 and 32");
    }
    // A BCD argument also yields an 8-byte float, so the result type does not follow the operand
    // here.
    SetResult(node, ft::kFloat, 8);
}

// Verifies the operands before any function-specific check reads them. The third argument is
// visited only for the two chained operators.
void VerifyFunctionArguments(const TExpVerifyContext& v, TExpToken* node, bool transform) {
    VerifyExpressionToken(v, node, node->Left, transform);
    // SUBSTRING and REPLACE chain a second argument off the first one's Right.
    const bool chained = node->Operator == eoSUBSTRING || node->Operator == eoREPLACE;
    TExpToken* first = node->Right;
    VerifyExpressionToken(v, node, first, transform);
    if (chained && first != nullptr) VerifyExpressionToken(v, node, first->Right, transform);
}

}  // namespace

// Dispatches on the operator after the arguments are verified, then turns a boolean CAST or IF
// used as a condition into a comparison with TRUE. The parent serves only that last step.
void VerifyFunction(const TExpVerifyContext& v, TExpToken* parent, TExpToken* node,
                    bool transform) {
    if (node->Operator == eoIF) {
        VerifyIf(v, node);
    } else {
        // For a CAST only Left is an expression to verify; Right belongs to the data type and is
        // checked in VerifyDataTypeToken.
        if (node->Operator == eoCAST)
            VerifyExpressionToken(v, node, node->Left, transform);
        else
            VerifyFunctionArguments(v, node, transform);
        const std::uint8_t op = node->Operator;
        if (IsAggregate(op)) {
            VerifyAggregate(v, node);
        } else if (op == eoUPPER || op == eoLOWER) {
            if (!IsStringArg(node->Left))
                VerifyFail(v, "Type mismatch between " +
                                  std::string(op == eoUPPER ? "UPPER" : "LOWER") +
                                  " function and function argument");
            // Changing case leaves type and size alone, so a memo stays a memo; the subtype is put
            // back after SetResult clears it.
            SetResult(node, node->Left->DataType, node->Left->DataSize);
            node->SubType = node->Left->SubType;
        } else if (op == eoSUBSTRING) {
            VerifySubstring(v, node);
        } else if (op == eoREPLACE) {
            VerifyReplace(v, node);
        } else if (op == eoPOS || op == eoOCCURS) {
            VerifySearch(v, node, op == eoPOS ? "POS" : "OCCURS");
        } else if (op >= eoTRIMLEADING && op <= eoTRIMBOTH) {
            // The range test before this relies on the TRIM operators having adjacent values from
            // eoTRIMLEADING to eoTRIMBOTH; an operator inserted between them would be treated as a
            // TRIM.
            VerifyTrim(v, node);
        } else if (op == eoCAST) {
            VerifyCast(v, node);
        } else if (IsExtract(op)) {
            if (!IsDateTimeType(node->Left->DataType))
                VerifyFail(v,
                           "FROM argument of EXTRACT function must be a date, time, or "
                           "timestamp");
            SetResult(node, ft::kInteger, 4);
        } else if (op == eoABS) {
            if (!IsNumericType(node->Left->DataType))
                VerifyFail(v,
                           "Expression argument of ABS function must be an integer or "
                           "floating-point type");
            SetResult(node, ft::kInteger, 4);
        } else if (op == eoROUND) {
            VerifyRound(v, node);
        }
    }
    // This must stay last: the transformation moves the node's value into a child and makes the
    // node a comparison, so Operator, Left and Right no longer describe the function afterwards.
    if ((node->Operator == eoCAST || node->Operator == eoIF) && transform &&
        node->DataType == ft::kBoolean && IsBooleanContext(parent))
        TransformBooleanExpression(node);
}

namespace {

void VerifyLike(const TExpVerifyContext& v, TExpToken* node) {
    const TExpToken* left = node->Left;
    const TExpToken* pattern = node->Right;
    if (!IsStringArg(left))
        VerifyFail(v, "Type mismatch between " + node->Text + " operator and expression '" +
                          left->Text + "'");
    // The pattern must be a constant node. A parameter counts as one, and may still have DataType
    // 0 because its type is not yet known.
    if (!IsConstant(pattern))
        VerifyFail(v, "Constant expression expected after " + node->Text +
                          " operator, instead found '" + pattern->Text + "'");
    if (pattern->DataType != ft::kString && !(pattern->IsParameter && pattern->DataType == 0))
        VerifyFail(v, "Type mismatch between " + node->Text + " operator and expression '" +
                          pattern->Text + "'");
}

// Holds a list item apart from the rest of its list while it is verified and
// links it back on every path, so a failing item loses no node.
class TListItemDetach {
public:
    // An item must have no operand of its own in Right, since that field is the list link: it is
    // cleared here and overwritten with the saved link at the end.
    explicit TListItemDetach(TExpToken* item) : item_(item), next_(item->Right) {
        item_->Right = nullptr;
    }
    ~TListItemDetach() { item_->Right = next_; }
    TListItemDetach(const TListItemDetach&) = delete;
    TListItemDetach& operator=(const TListItemDetach&) = delete;

private:
    TExpToken* item_;
    TExpToken* next_;
};

// Checks each item of a list linked through Right against the left operand, which VerifyPredicate
// has already verified. An empty list passes.
void VerifyValueList(const TExpVerifyContext& v, TExpToken* node, bool transform) {
    const TExpToken* left = node->Left;
    for (TExpToken* value = node->Right; value != nullptr; value = value->Right) {
        {
            // The inner block ends the detachment before the loop advances; were the guard still
            // alive at value->Right, the walk would stop after the first item.
            TListItemDetach detach(value);
            VerifyExpressionToken(v, node, value, transform);
        }
        // Conversion runs before the type comparison, so a string constant set against a date is
        // compared by its converted type.
        ConvertDateTimeOperand(v, left, value);
        // One unary operator over a constant is allowed, so -5 passes, but a column or a nested
        // unary does not.
        const bool constant =
            IsConstant(value) || (value->NodeClass == enUNARY && IsConstant(value->Left));
        if (!constant)
            VerifyFail(v, "Constant expression expected after " + node->Text +
                              " operator, instead found '" + value->Text + "'");
        // Parameters skip the comparison, as their type may not be known yet.
        if (!value->IsParameter &&
            !CheckBinaryTypes(eoEQ, left->DataType, left->SubType, value->DataType, value->SubType))
            VerifyFail(v, "Type mismatch between " + node->Text + " operator and expression '" +
                              value->Text + "'");
    }
}

}  // namespace

// Left is verified first because every branch compares against its type. Whatever the branch, the
// node ends as a 2-byte boolean.
void VerifyPredicate(const TExpVerifyContext& v, TExpToken* node, bool transform) {
    VerifyExpressionToken(v, node, node->Left, transform);
    switch (node->Operator) {
    case eoLIKE:
    case eoNOTLIKE:
        VerifyExpressionToken(v, node, node->Right, transform);
        VerifyLike(v, node);
        break;
    case eoSUBIN:
    case eoNOTSUBIN: {
        VerifyExpressionToken(v, node, node->Right, transform);
        const TExpToken* l = node->Left;
        const TExpToken* r = node->Right;
        // Membership is tested by equality, so the two sides need only types that eoEQ accepts
        // together.
        if (!CheckBinaryTypes(eoEQ, l->DataType, l->SubType, r->DataType, r->SubType))
            VerifyFail(v, "Type mismatch between " + node->Text + " operator and expression '" +
                              r->Text + "'");
        break;
    }
    default:
        // Operators without a case of their own take their right side as a list of constants.
        VerifyValueList(v, node, transform);
        break;
    }
    node->DataType = ft::kBoolean;
    node->SubType = fst::kNone;
    node->DataSize = 2;
}

namespace {

// A given length of 20 becomes DataSize 21 for a string, with its terminator, and 20 for bytes.
// Without one, the CAST source's size or the default is taken as it stands, with nothing added.
void VerifyLength(const TExpVerifyContext& v, TExpToken* node, bool bytes) {
    const TExpToken* arg = node->Right;
    if (arg == nullptr) {
        const TExpToken* source = node->Operator == eoCAST ? node->Left : nullptr;
        node->DataSize = source != nullptr ? source->DataSize : kDefaultCastLength;
        return;
    }
    if (!IsIntegerConstant(arg)) VerifyFail(v, "Length argument must be an integer");
    const std::int32_t length = IntegerValue(arg);
    if (length < 1 || length > kMaxStringLength)
        VerifyFail(v,
                   "Length argument must be an integer greater than 0 and less than or equal "
                   "to 250");
    node->DataSize = static_cast<std::uint32_t>(length) + (bytes ? 0 : 1);
}

void VerifyScale(const TExpVerifyContext& v, TExpToken* node) {
    node->DataSize = 8;
    // Scale is the second argument; the first, in node->Right, is not examined. Without a second
    // one node->Scale keeps its value.
    const TExpToken* scale = node->Right != nullptr ? node->Right->Right : nullptr;
    if (scale == nullptr) return;
    if (!IsIntegerConstant(scale)) VerifyFail(v, "Scale argument must be an integer");
    const std::int32_t value = IntegerValue(scale);
    if (node->DataType == ft::kBcd && (value < 0 || value > kMaxBcdScale))
        RaiseError(v.errorCode, v.errorTable, {}, {},
                   "Scale argument must be an integer less than or equal to 4 for the BCD data "
                   "type " +
                       v.context);
    // For a float the bound is what fits the one-byte Scale field, so 255 passes and 256 does not;
    // the cast below loses nothing.
    if (value < 0 || value > 255) VerifyFail(v, "Scale argument must be an integer");
    node->Scale = static_cast<std::uint8_t>(value);
}

void VerifyBlobType(const TExpVerifyContext& v, TExpToken* node) {
    const TExpToken* source = node->Operator == eoCAST ? node->Left : nullptr;
    if (source != nullptr) node->DataSize = source->DataSize;
    const TExpToken* first = node->Right;
    // This check also rejects a missing first argument, which makes reading first->Right below
    // valid.
    if (!IsIntegerConstant(first) || IntegerValue(first) != 1)
        VerifyFail(v, "First BLOB type argument must be an integer with the value of 1");
    const TExpToken* kind = first->Right;
    if (!IsIntegerConstant(kind)) VerifyFail(v, "BLOB type argument must be an integer");
    const std::int32_t n = IntegerValue(kind);
    if (n < 1 || n > kMaxBlobType)
        VerifyFail(v,
                   "BLOB type argument must be an integer greater than 0 and less than or "
                   "equal to 5");
    node->SubType = static_cast<std::uint8_t>(kFirstBlobSubType + n);
}

}  // namespace

// Works for a CAST node as well as a bare type node; the helpers look at Operator to tell whether
// Left is a source. Types without a case are left as they are.
void VerifyDataTypeToken(std::uint16_t errorCode, const std::string& errorTable,
                         const std::string& context, TExpToken* node) {
    // No column is looked up while checking a data type, so the resolver can stay null.
    const TExpVerifyContext v{errorCode, errorTable, context, nullptr, nullptr};
    switch (node->DataType) {
    case ft::kString:
        VerifyLength(v, node, false);
        break;
    case ft::kBytes:
        VerifyLength(v, node, true);
        break;
    case ft::kDate:
    case ft::kInteger:
    case ft::kTime:
        node->DataSize = 4;
        break;
    case ft::kTimestamp:
        node->DataSize = 8;
        break;
    case ft::kFloat:
    case ft::kBcd:
        VerifyScale(v, node);
        break;
    case ft::kBlob:
        VerifyBlobType(v, node);
        break;
    case ft::kBoolean:
    case ft::kSmallInt:
    case ft::kWord:
        node->DataSize = 2;
        break;
    default:
        break;
    }
}

}  // namespace veldor::engine
