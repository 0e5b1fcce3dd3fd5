/*
 * Decides which operand types an operator or a cast accepts and which type and subtype the result
 * carries. The two operator checks switch on the operator, hand the larger groups to a helper and
 * answer with a bool, so the caller chooses how to report a mismatch. The result functions do not
 * repeat the check: for a pair that has no rule they still return some code, such as unknown or
 * Boolean. A caller therefore checks first and asks for the result type afterwards. Only type
 * codes are looked at, never values, and no state is kept.
 */
#include "engine/expr/exp_type_rules.h"

#include "engine/expr/exp_types.h"
#include "engine/expr/exp_values.h"

namespace veldor::engine {

namespace {

bool IsDateOrTimestamp(std::uint8_t t) {
    return t == ft::kDate || t == ft::kTimestamp;
}
bool IsFloatOrBcd(std::uint8_t t) {
    return t == ft::kFloat || t == ft::kBcd;
}

// The branches depend on the left type, and the untyped NULL is accepted on the right side only.
// With NULL on the left no branch matches and the answer is false.
bool CheckEquality(std::uint8_t lt, std::uint8_t lst, std::uint8_t rt, std::uint8_t rst) {
    const bool rightNull = rt == ft::kUnknown;
    if (IsDateOrTimestamp(lt)) return IsDateOrTimestamp(rt) || rightNull;
    if (IsStringOrMemo(lt, lst)) return IsStringOrMemo(rt, rst) || rightNull;
    // The memo subtype was taken by the line above, so this sees the other BLOB subtypes, which
    // can be compared with NULL and nothing else. Swapping the two lines would stop memos from
    // being compared with strings.
    if (lt == ft::kBlob) return rightNull;
    if (lt == ft::kBoolean) return rt == ft::kBoolean || rightNull;
    if (IsNumericType(lt)) return IsNumericType(rt) || rightNull;
    if (lt == ft::kTime) return rt == ft::kTime || rightNull;
    return false;
}

// Stricter than CheckEquality: NULL is not accepted on either side, and Boolean and non-memo BLOB
// have no order, so they fall through to false.
bool CheckOrdering(std::uint8_t lt, std::uint8_t lst, std::uint8_t rt, std::uint8_t rst) {
    if (IsDateOrTimestamp(lt)) return IsDateOrTimestamp(rt);
    if (IsStringOrMemo(lt, lst)) return IsStringOrMemo(rt, rst);
    if (IsNumericType(lt)) return IsNumericType(rt);
    if (lt == ft::kTime) return rt == ft::kTime;
    return false;
}

// The rule depends on the order of the operands. Date + integer and integer + date both pass, but
// float + date fails because a float on the left takes only numeric types.
bool CheckAdd(std::uint8_t lt, std::uint8_t lst, std::uint8_t rt, std::uint8_t rst) {
    if (IsDateTimeType(lt)) return IsIntegerType(rt);
    if (IsStringOrMemo(lt, lst)) return IsStringOrMemo(rt, rst);
    if (IsIntegerType(lt)) return IsDateTimeType(rt) || IsNumericType(rt);
    if (IsFloatOrBcd(lt)) return IsNumericType(rt);
    return false;
}

// Unlike addition, an integer on the left cannot be combined with a date or time. Timestamp - date
// passes while date - timestamp does not. Strings cannot be subtracted, so no subtypes are needed.
bool CheckSub(std::uint8_t lt, std::uint8_t rt) {
    if (lt == ft::kDate) return rt == ft::kDate || IsIntegerType(rt);
    if (IsNumericType(lt)) return IsNumericType(rt);
    if (lt == ft::kTime) return rt == ft::kTime || IsIntegerType(rt);
    if (lt == ft::kTimestamp)
        return rt == ft::kDate || rt == ft::kTime || rt == ft::kTimestamp || IsIntegerType(rt);
    return false;
}

}  // namespace

bool CheckUnaryTypes(std::uint8_t op, std::uint8_t type) {
    switch (op) {
    case eoNOT:
        return type == ft::kBoolean;
    case eoMINUS:
        // The result keeps the operand's type, and a word holds 0 to 65535, so a negated word
        // could not be represented in it.
        return type != ft::kWord && (IsNumericType(type) || IsDateTimeType(type));
    case eoPLUS:
        return IsNumericType(type) || IsDateTimeType(type);
    case eoISBLANK:
    case eoNOTBLANK:
        return true;
    default:
        return false;
    }
}

bool CheckBinaryTypes(std::uint8_t op, std::uint8_t lt, std::uint8_t lst, std::uint8_t rt,
                      std::uint8_t rst) {
    switch (op) {
    case eoEQ:
    case eoNE:
        return CheckEquality(lt, lst, rt, rst);
    case eoGT:
    case eoLT:
    case eoGE:
    case eoLE:
        return CheckOrdering(lt, lst, rt, rst);
    case eoAND:
    case eoOR:
        return lt == ft::kBoolean && rt == ft::kBoolean;
    case eoADD:
        return CheckAdd(lt, lst, rt, rst);
    case eoSUB:
        return CheckSub(lt, rt);
    case eoMUL:
    case eoDIV:
        return IsNumericType(lt) && IsNumericType(rt);
    default:
        return false;
    }
}

// No subtype is passed in, so a memo counts like any other BLOB and casts only to BLOB. The
// untyped NULL passes for the string and bytes targets alone, because the other targets list their
// sources.
bool CheckCastTypes(std::uint8_t target, std::uint8_t source) {
    switch (target) {
    case ft::kString:
    case ft::kBytes:
        return source != ft::kBlob;
    case ft::kDate:
        return source == ft::kString || source == ft::kDate || source == ft::kBytes ||
               source == ft::kTimestamp;
    case ft::kBlob:
        return source == ft::kBlob;
    case ft::kBoolean:
        return source == ft::kString || source == ft::kBoolean || source == ft::kSmallInt ||
               source == ft::kInteger || source == ft::kBcd || source == ft::kBytes ||
               source == ft::kWord;
    case ft::kSmallInt:
    case ft::kWord:
        // Boolean is a source for these two targets but not for integer, float and BCD below.
        return source == ft::kString || source == ft::kBoolean || IsNumericType(source) ||
               source == ft::kBytes;
    case ft::kInteger:
    case ft::kFloat:
    case ft::kBcd:
        return source == ft::kString || IsNumericType(source) || source == ft::kBytes;
    case ft::kTime:
        return source == ft::kString || source == ft::kBytes || source == ft::kTime ||
               source == ft::kTimestamp;
    case ft::kTimestamp:
        return source == ft::kString || source == ft::kDate || source == ft::kBytes ||
               source == ft::kTime || source == ft::kTimestamp;
    default:
        return false;
    }
}

std::uint8_t GetUnaryResultDataType(std::uint8_t op, std::uint8_t type) {
    return op == eoNOT || op == eoISBLANK || op == eoNOTBLANK ? ft::kBoolean : type;
}

std::uint8_t GetUnaryResultSubType(std::uint8_t op, std::uint8_t type, std::uint8_t subType) {
    // The subtype survives only when the type does: minus on a money value stays money, while a
    // blank test on a memo gives Boolean with no subtype.
    return GetUnaryResultDataType(op, type) == type ? subType : fst::kNone;
}

namespace {

std::uint8_t AddResult(std::uint8_t lt, std::uint8_t rt) {
    // CheckAdd lets only a memo BLOB through beside a string, so a BLOB on either side means the
    // joined text is a memo.
    if (lt == ft::kString) return rt == ft::kBlob ? ft::kBlob : ft::kString;
    if (lt == ft::kBlob) return ft::kBlob;
    if (IsDateTimeType(lt)) return lt;
    // Two integer types widen to integer, even smallint + smallint. Otherwise the right type wins,
    // which covers both integer + float = float and integer + date = date.
    if (IsIntegerType(lt)) return IsIntegerType(rt) ? ft::kInteger : rt;
    if (lt == ft::kFloat) return ft::kFloat;
    if (lt == ft::kBcd) return rt == ft::kFloat ? ft::kFloat : ft::kBcd;
    return ft::kUnknown;
}

// The difference of two dates or two times is an integer, and that of two timestamps a float.
// Taking an integer from a date, time or timestamp keeps the left type.
std::uint8_t SubResult(std::uint8_t lt, std::uint8_t rt) {
    switch (lt) {
    case ft::kDate:
        return rt == ft::kDate ? ft::kInteger : ft::kDate;
    case ft::kTime:
        return rt == ft::kTime ? ft::kInteger : ft::kTime;
    case ft::kTimestamp:
        if (rt == ft::kDate || rt == ft::kTime) return ft::kInteger;
        return rt == ft::kTimestamp ? ft::kFloat : ft::kTimestamp;
    case ft::kSmallInt:
    case ft::kInteger:
        return IsIntegerType(rt) ? ft::kInteger : rt;
    case ft::kWord:
        return IsIntegerType(rt) ? ft::kWord : rt;
    case ft::kFloat:
        return ft::kFloat;
    case ft::kBcd:
        return rt == ft::kFloat ? ft::kFloat : ft::kBcd;
    default:
        return ft::kUnknown;
    }
}

std::uint8_t MulDivResult(std::uint8_t op, std::uint8_t lt, std::uint8_t rt) {
    if (IsIntegerType(lt)) {
        // Must come before the division test: integer / BCD stays BCD, while integer / integer and
        // integer / float become float.
        if (rt == ft::kBcd) return ft::kBcd;
        if (op == eoDIV) return ft::kFloat;  // integer division always yields a float
        return IsIntegerType(rt) ? ft::kInteger : ft::kFloat;
    }
    if (lt == ft::kFloat) return ft::kFloat;
    if (lt == ft::kBcd) return rt == ft::kFloat ? ft::kFloat : ft::kBcd;
    return ft::kUnknown;
}

}  // namespace

std::uint8_t GetBinaryResultDataType(std::uint8_t op, std::uint8_t lt, std::uint8_t rt) {
    switch (op) {
    case eoADD:
        return AddResult(lt, rt);
    case eoSUB:
        return SubResult(lt, rt);
    case eoMUL:
    case eoDIV:
        return MulDivResult(op, lt, rt);
    default:
        return ft::kBoolean;  // comparisons, AND, OR
    }
}

std::uint8_t GetBinaryResultSubType(std::uint8_t op, std::uint8_t lt, std::uint8_t lst,
                                    std::uint8_t rt, std::uint8_t rst) {
    // The text cases come first, so the money rules below deal with the remaining operands.
    if (op == eoADD && lt == ft::kString) return rt == ft::kBlob ? fst::kMemo : fst::kNone;
    if (op == eoADD && lt == ft::kBlob && lst == fst::kMemo) return fst::kMemo;
    if (op == eoADD || op == eoMUL) {
        if (lst == fst::kMoney && IsNumericType(rt)) return fst::kMoney;
        // Money on the right counts only when the left has no subtype at all; a left operand with
        // another subtype gives none.
        if (lst == fst::kNone && rst == fst::kMoney) return fst::kMoney;
        return fst::kNone;
    }
    // Here only the left operand can pass money on: money - float is money, but float - money has
    // no subtype, although float + money does.
    if (op == eoSUB || op == eoDIV)
        return lst == fst::kMoney && IsNumericType(rt) ? fst::kMoney : fst::kNone;
    return fst::kNone;
}

}  // namespace veldor::engine
