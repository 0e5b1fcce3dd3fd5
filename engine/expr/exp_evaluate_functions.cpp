// Evaluation of the built-in functions and the extended predicates.
#include "engine/text/collation.h"
#include "engine/text/date_time_text.h"
#include "engine/expr/exp_convert.h"
#include "engine/expr/exp_evaluate_internal.h"
#include "engine/expr/exp_values.h"
#include "engine/text/language_settings.h"
#include "engine/text/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace veldor::engine {

namespace {

// Settings for code that has no evaluation context at hand. ABS uses them to word its range error,
// while CAST looks its settings up from the context's language and sort.
const TLanguageSettings& EngineTextSettings() {
    return DefaultLanguageSettings(kLanguageAnsiStandard, kSortDefault);
}

std::string_view StringOf(const TExpToken& node) {
    return node.AsStringView();
}

// Stores text as the string result; an empty result is NULL.
void SetStringResult(TExpToken& result, std::string_view text) {
    // The size counts the terminating zero and is widened to 64 bits before the addition, so that
    // adding 1 cannot wrap.
    const std::uint64_t size = std::uint64_t{text.size()} + 1;
    result.ResizeValueBuffer(size);
    if (!text.empty()) std::memmove(result.Value(), text.data(), text.size());
    result.Value()[text.size()] = 0;
    // DataSize only grows. With a DataSize of 11, the text "abc" needs 4 bytes and leaves it at
    // 11, while a text of 20 characters raises it to 21.
    result.DataSize = static_cast<std::uint32_t>(std::max<std::uint64_t>(result.DataSize, size));
    result.IsNull = text.empty();
}

// Copies the bytes and the null flag but not the type: the result keeps the DataType it came with,
// so both nodes must already agree on how the bytes are read.
void CopyValue(const TExpToken& from, TExpToken& result) {
    result.ResizeValueBuffer(from.ValueBytes());
    std::memcpy(result.Value(), from.Value(), from.ValueBytes());
    result.DataSize = std::max(result.DataSize, from.DataSize);
    result.IsNull = from.IsNull;
}

// The start and the count are read straight from their nodes as 32-bit integers, without
// evaluation, so both must already hold such values. Only the text argument has been evaluated.
void EvaluateSubstring(const TExpToken* node, const TExpToken& arg, TExpToken& result) {
    const std::string_view text = StringOf(arg);
    const std::size_t from = static_cast<std::size_t>(ReadInt32(node->Right->Value()));
    const TExpToken* count = node->Right->Right;
    // Positions count from 1. A negative start turns into a huge unsigned number in the cast, so
    // this one test sends zero, negative and too large starts to the empty, and thus NULL, result.
    if (from == 0 || from > text.size()) {
        SetStringResult(result, {});
        return;
    }
    // For "abcdef" from 3 with count 2, 4 characters are left from the start, the minimum with the
    // count is 2, and substr(2, 2) gives "cd". Without a count the rest, "cdef", is taken.
    std::size_t length = text.size() - (from - 1);
    if (count != nullptr)
        length = std::min(length, static_cast<std::size_t>(ReadInt32(count->Value())));
    SetStringResult(result, text.substr(from - 1, length));
}

// Works in two passes: the first counts the hits so that the buffer is sized once, the second
// writes. For "aXbX" with "X" replaced by "--", 2 hits give 4 - 2 + 4 = 6 characters, "a--b--".
void EvaluateReplace(const TExpToken* node, const TExpToken& arg, TExpToken& result) {
    const std::string_view text = StringOf(arg);
    const std::string_view search = StringOf(*node->Right);
    const std::string_view with = StringOf(*node->Right->Right);
    // An empty search text would match at every position without moving the scan forward, so it
    // has to leave before the loops. Equal texts merely save the work.
    if (search.empty() || search == with) {
        SetStringResult(result, text);
        return;
    }
    std::size_t hits = 0;
    for (std::size_t at = text.find(search); at != std::string_view::npos;
         at = text.find(search, at + search.size()))
        ++hits;
    // 64-bit: a short text can grow past the largest value, which raises.
    const std::uint64_t size = std::uint64_t{text.size()} - std::uint64_t{hits} * search.size() +
                               std::uint64_t{hits} * with.size();
    // The buffer must have its final size before the pointer into it is taken, because the loop
    // below writes through that pointer without further checks.
    result.ResizeValueBuffer(size + 1);
    char* out = reinterpret_cast<char*>(result.Value());
    std::size_t from = 0;
    for (std::size_t at = text.find(search); at != std::string_view::npos;
         at = text.find(search, from)) {
        out = std::copy(text.begin() + from, text.begin() + at, out);
        out = std::copy(with.begin(), with.end(), out);
        // Both the next search and the next copy start behind the hit in the source, so inserted
        // text is never searched again: replacing "a" by "aa" ends.
        from = at + search.size();
    }
    out = std::copy(text.begin() + from, text.end(), out);
    *out = 0;
    result.DataSize = static_cast<std::uint32_t>(std::max<std::uint64_t>(result.DataSize, size + 1));
    result.IsNull = size == 0;
}

// POS gives the position of the first hit counted from 1, or 0 for none. OCCURS counts hits that
// do not overlap, so "aaaa" holds "aa" twice, not three times.
std::int32_t SearchCount(const TExpToken* node, const TExpToken& arg) {
    const std::string_view text = StringOf(arg);
    const std::string_view search = StringOf(*node->Right);
    if (node->Operator == eoPOS) {
        const std::size_t at = text.find(search);
        return at == std::string_view::npos ? 0 : static_cast<std::int32_t>(at + 1);
    }
    // With an empty search text the loop would find the same place forever, since it moves on by
    // the length of the search text.
    if (search.empty()) return 0;
    std::int32_t hits = 0;
    for (std::size_t at = text.find(search); at != std::string_view::npos;
         at = text.find(search, at + search.size()))
        ++hits;
    return hits;
}

// Only the first character of the trim text counts: "xxabx" trimmed by "xy" on both sides gives
// "ab". The view is narrowed without copying, and a text trimmed away completely becomes NULL
// through SetStringResult.
void EvaluateTrim(const TExpToken* node, const TExpToken& arg, TExpToken& result) {
    std::string_view text = StringOf(arg);
    const std::string_view trim = StringOf(*node->Right);
    const char c = trim.empty() ? '\0' : trim.front();
    // Each side is skipped only for the operator that names the other side, so eoTRIMBOTH passes
    // both tests.
    if (node->Operator != eoTRIMTRAILING)
        while (!text.empty() && text.front() == c) text.remove_prefix(1);
    if (node->Operator != eoTRIMLEADING)
        while (!text.empty() && text.back() == c) text.remove_suffix(1);
    SetStringResult(result, text);
}

// Copies the text into the result and converts it there in place. The null flag comes from the
// argument, so unlike with SetStringResult an empty text that is not NULL stays not NULL.
void EvaluateCase(const TExpToken* node, const TExpToken& arg, TExpToken& result,
                  const TExpEvaluateContext& e) {
    const std::string_view source = StringOf(arg);
    result.ResizeValueBuffer(std::uint64_t{source.size()} + 1);
    if (!source.empty()) std::memcpy(result.Value(), source.data(), source.size());
    // The conversion below gets pointers without a length, so the terminator must be in place
    // before it runs.
    result.Value()[source.size()] = 0;
    result.DataSize = std::max<std::uint32_t>(
        {result.DataSize, arg.DataSize, static_cast<std::uint32_t>(source.size() + 1)});
    result.IsNull = arg.IsNull;
    char* text = reinterpret_cast<char*>(result.Value());
    if (node->Operator == eoUPPER)
        UpperString(e.language, e.sort, text, text);
    else
        LowerString(e.language, e.sort, text, text);
}

// The source of a failed conversion as the error names it.
std::string SourceText(const TExpToken& arg, const TLanguageSettings& settings) {
    switch (arg.DataType) {
    case ft::kString:
        return std::string(StringOf(arg));
    case ft::kFloat:
    case ft::kTimestamp:
        return FloatToText(ReadDouble(arg.Value()), settings);
    case ft::kBcd:
        return CurrencyToText(ValueAsCurrency(arg), settings);
    default:
        return IntegerToText(ValueAsInt64(arg));
    }
}

// Texts are read and written with the formats of the language evaluated
// under, never the process-wide settings.
void EvaluateCast(const TExpToken* node, const TExpToken& arg, TExpToken& result,
                  const TExpEvaluateContext& e) {
    // NULL leaves before any conversion, so ConvertValue sees only real values and the result can
    // be marked as not NULL at the end.
    if (arg.IsNull) {
        SetNullResult(result);
        return;
    }
    if (arg.DataType == ft::kBlob) {
        CopyValue(arg, result);
        return;
    }
    const std::uint32_t bytes = arg.ValueBytes();
    // ConvertValue works in place: the same buffer holds the source first and the target
    // afterwards, so it needs room for the larger of the two and at least 8 bytes. A 4-byte source
    // cast to a 21-byte target gets 21.
    const std::uint32_t room = std::max({bytes, node->DataSize, 8u});
    result.ResizeValueBuffer(room);
    std::memset(result.Value(), 0, room);
    std::memcpy(result.Value(), arg.Value(), bytes);
    const TLanguageSettings& settings = DefaultLanguageSettings(e.language, e.sort);
    const TConvertResult converted = ConvertValue(arg.DataType, bytes, node->DataType,
                                                  node->DataSize, node->Scale, result.Value(),
                                                  settings);
    if (converted == crOutOfRange) RaiseConversionError(SourceText(arg, settings), node->DataType);
    result.IsNull = false;
}

// Dates hold a day number, times the milliseconds of a day, and other types are read as a
// timestamp in milliseconds. The caller must keep NULL out, since the bytes are read unchecked. A
// part the type lacks comes from default parts, and the weekday is then 0.
std::int32_t ExtractPart(std::uint8_t op, const TExpToken& arg) {
    std::int64_t day = 0;
    std::int64_t ms = 0;
    bool hasDate = true;
    bool hasTime = true;
    if (arg.DataType == ft::kDate) {
        day = ReadInt32(arg.Value());
        hasTime = false;
    } else if (arg.DataType == ft::kTime) {
        ms = ReadInt32(arg.Value());
        hasDate = false;
    } else {
        const double ts = ReadDouble(arg.Value());
        // Rounding down, not toward zero, keeps the time part from going negative before day 0: a
        // timestamp of -1 is day -1 with the last millisecond of that day.
        day = TruncateToInt64(std::floor(ts / kMillisecondsPerDay));
        ms = TruncateToInt64(ts - static_cast<double>(day) * kMillisecondsPerDay);
    }
    const TDateParts date = hasDate ? DecodeDate(static_cast<std::int32_t>(day)) : TDateParts{};
    const TTimeParts time = hasTime ? DecodeTime(static_cast<std::int32_t>(ms)) : TTimeParts{};
    switch (op) {
    case eoEXTRACTYEAR:
        return date.year;
    case eoEXTRACTMONTH:
        return date.month;
    case eoEXTRACTDAY:
        return date.day;
    case eoEXTRACTDAYOFWEEK:
        return hasDate ? DayOfWeek(static_cast<std::int32_t>(day)) : 0;
    case eoEXTRACTHOUR:
        return time.hour;
    case eoEXTRACTMINUTE:
        return time.minute;
    default:
        return time.second;
    }
}

// Half away from zero: q = v / 0.1^places, r = trunc(q ± 0.5), result r * 0.1^places.
double RoundValue(double value, std::int32_t places) {
    // With 1.26 and 1 place, q is 12.6, r is trunc(13.1) = 13 and the result about 1.3. With -2.5
    // and 0 places, r is trunc(-3.0) = -3. Negative places never enter the loop and act like 0.
    if (value == 0) return 0;
    double f = 1;
    for (std::int32_t i = 0; i < places; ++i) f *= 0.1;
    const double q = value / f;
    const double r = std::trunc(value > 0 ? q + 0.5 : q - 0.5);
    return r * f;
}

void EvaluateNumeric(const TExpToken* node, const TExpToken& arg, TExpToken& result) {
    if (arg.IsNull) {
        SetNullResult(result);
        return;
    }
    result.IsNull = false;
    if (node->Operator == eoABS) {
        // The integer result must hold the magnitude (a float beyond it is
        // out of range, not wrapped).
        const bool isFloat = arg.DataType == ft::kFloat;
        const double real = isFloat ? std::fabs(ReadDouble(arg.Value())) : 0;
        const std::int64_t v = ValueAsInt64(arg);
        // The negation is done unsigned because the smallest 64-bit integer has no positive
        // counterpart in the signed type.
        const std::uint64_t magnitude =
            v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
        // An argument of -2147483648 raises, since its magnitude is one above the largest 32-bit
        // integer. The float test is written as a negated "less than" so that NaN, which fails
        // every ordering comparison, raises too.
        if (magnitude > INT32_MAX || (isFloat && !(real < 2147483648.0)))
            RaiseConversionError(SourceText(arg, EngineTextSettings()), ft::kInteger);
        PutInteger(result, static_cast<std::int32_t>(magnitude));
        return;
    }
    const std::int32_t places = node->Right != nullptr ? ReadInt32(node->Right->Value()) : 0;
    PutFloat(result, RoundValue(ValueAsDouble(arg), places));
}

}  // namespace

// Evaluates the first argument into its own token and hands it to the helper for the operator,
// while the helpers read further arguments directly from the tree. An operator that no branch
// matches leaves the result as it was.
void EvaluateFunction(const TExpToken* node, TExpToken& result, const TExpEvaluateContext& e) {
    const std::uint8_t op = node->Operator;
    // IF is handled before the common argument is evaluated, so that the condition is evaluated
    // once and only the chosen branch after it. The branch not taken can therefore not raise an
    // error.
    if (op == eoIF) {
        TExpTokenPtr condition = EvaluateExpressionToken(node->Left, e);
        TExpTokenPtr value =
            EvaluateExpressionToken(IsTrue(*condition) ? node->Right : node->Third, e);
        CopyValue(*value, result);
        return;
    }
    TExpTokenPtr arg = EvaluateExpressionToken(node->Left, e);
    if (op == eoCOUNT) {
        // COUNT is typed integer: it passes 1 for a value and NULL for none.
        PutInteger(result, arg->IsNull ? 0 : 1);
        result.IsNull = arg->IsNull;
    } else if (IsAggregate(op)) {
        // Other aggregates hand on the value of their argument for this record; nothing is
        // accumulated here.
        CopyValue(*arg, result);
    } else if (op == eoUPPER || op == eoLOWER) {
        EvaluateCase(node, *arg, result, e);
    } else if (op == eoSUBSTRING) {
        EvaluateSubstring(node, *arg, result);
    } else if (op == eoREPLACE) {
        EvaluateReplace(node, *arg, result);
    } else if (op == eoPOS || op == eoOCCURS) {
        PutInteger(result, SearchCount(node, *arg));
        result.IsNull = false;
    } else if (op >= eoTRIMLEADING && op <= eoTRIMBOTH) {
        EvaluateTrim(node, *arg, result);
    } else if (op == eoCAST) {
        EvaluateCast(node, *arg, result, e);
    } else if (IsExtract(op)) {
        // ExtractPart does not look at the null flag and would take a date apart from the bytes of
        // a NULL.
        if (arg->IsNull) {
            SetNullResult(result);
        } else {
            PutInteger(result, ExtractPart(op, *arg));
            result.IsNull = false;
        }
    } else if (op == eoABS || op == eoROUND) {
        EvaluateNumeric(node, *arg, result);
    }
}

namespace {

// The values hang in a chain over Right and are tried in order up to the first match, so later
// items are not evaluated. Constants are compared directly, which saves taking a node for each of
// them.
bool InList(const TExpToken* node, const TExpToken& left, const TExpEvaluateContext& e) {
    for (const TExpToken* value = node->Right; value != nullptr; value = value->Right) {
        if (value->NodeClass == enCONST) {
            if (EqualValues(left, *value, e.language, e.sort)) return true;
            continue;
        }
        // List items never use Right for themselves (the parser ensures it),
        // so evaluating one does not follow the chain.
        TExpTokenPtr evaluated = EvaluateExpressionToken(value, e);
        if (EqualValues(left, *evaluated, e.language, e.sort)) return true;
    }
    return false;
}

// The high bound hangs on the Right of the low one. A value under the low bound returns before the
// high one is evaluated: for 2 BETWEEN 3 AND 7 only the 3 is looked at. Both bounds are inclusive.
bool Between(const TExpToken* node, const TExpToken& left, const TExpEvaluateContext& e) {
    const TExpToken* low = node->Right;
    const TExpToken* high = low->Right;
    TExpTokenPtr lowValue = EvaluateExpressionToken(low, e);
    if (CompareValues(left, *lowValue, e.language, e.sort) < 0) return false;
    if (high->NodeClass == enCONST) return CompareValues(left, *high, e.language, e.sort) <= 0;
    TExpTokenPtr highValue = EvaluateExpressionToken(high, e);
    return CompareValues(left, *highValue, e.language, e.sort) <= 0;
}

}  // namespace

// The answer is always true or false, never NULL, and each NOT form is the plain negation of its
// counterpart.
void EvaluatePredicate(const TExpToken* node, TExpToken& result, const TExpEvaluateContext& e) {
    TExpTokenPtr left = EvaluateExpressionToken(node->Left, e);
    bool value = false;
    switch (node->Operator) {
    case eoLIKE:
    case eoNOTLIKE: {
        const TExpToken* pattern = node->Right;
        // The pattern is read from its node without evaluation. A NULL on either side counts as no
        // match, so LIKE gives false and NOT LIKE true.
        const bool match = !left->IsNull && !pattern->IsNull &&
                           LikeString(e.language, e.sort, left->AsStringView(), pattern->AsStringView());
        value = node->Operator == eoLIKE ? match : !match;
        break;
    }
    case eoIN:
        value = InList(node, *left, e);
        break;
    case eoNOTIN:
        value = !InList(node, *left, e);
        break;
    case eoBETWEEN:
        value = Between(node, *left, e);
        break;
    case eoNOTBETWEEN:
        value = !Between(node, *left, e);
        break;
    case eoSUBIN:
    case eoNOTSUBIN: {
        const TExpSubQuery* query = node->Right->SubQuery;
        // ContainsValue needs a non-const query, while the tree is const here, hence the cast. A
        // missing query counts as not found, which makes the negated form true.
        const bool found =
            query != nullptr && const_cast<TExpSubQuery*>(query)->ContainsValue(*left);
        value = node->Operator == eoSUBIN ? found : !found;
        break;
    }
    default:
        break;
    }
    SetBooleanResult(result, value);
}

}  // namespace veldor::engine
