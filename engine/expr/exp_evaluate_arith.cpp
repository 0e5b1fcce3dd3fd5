// Arithmetic: numbers, BCD through currency values, date and time
// arithmetic and string concatenation.
#include "engine/text/date_time_text.h"
#include "engine/expr/exp_evaluate_internal.h"
#include "engine/expr/exp_values.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace veldor::engine {

namespace {

// 32-bit two's complement arithmetic without undefined behaviour.
std::int32_t Wrap32(std::uint32_t a, std::uint32_t b, std::uint8_t op) {
    // Unsigned sums wrap by definition, so 2147483647 + 1 comes out as -2147483648. Any operator
    // other than eoADD and eoSUB multiplies, so a division has to arrive with a float or BCD
    // result type.
    switch (op) {
    case eoADD:
        return static_cast<std::int32_t>(a + b);
    case eoSUB:
        return static_cast<std::int32_t>(a - b);
    default:
        return static_cast<std::int32_t>(a * b);
    }
}

// Keeps the low 32 bits: -1 becomes 4294967295, which Wrap32 turns back into a signed result.
std::uint32_t AsU32(const TExpToken& node) {
    return static_cast<std::uint32_t>(ValueAsInt64(node));
}

// Works on scaled integers. A product carries the scale twice, so it is divided out once; a
// quotient loses it, so the dividend is multiplied first. The 128-bit intermediate holds either
// without overflow, and division truncates toward zero. `b` must not be zero when dividing, which
// EvaluateArithmetic ensures.
std::int64_t CurrencyArithmetic(std::uint8_t op, std::int64_t a, std::int64_t b) {
    __extension__ using Wide = __int128;
    Wide value;
    switch (op) {
    case eoADD:
        value = static_cast<Wide>(a) + b;
        break;
    case eoSUB:
        value = static_cast<Wide>(a) - b;
        break;
    case eoMUL:
        value = static_cast<Wide>(a) * b / kCurrencyScale;
        break;
    default:
        value = static_cast<Wide>(a) * kCurrencyScale / b;
        break;
    }
    // A result beyond 64 bits keeps its low 64 bits.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(value));
}

double FloatArithmetic(std::uint8_t op, double a, double b) {
    switch (op) {
    case eoADD:
        return a + b;
    case eoSUB:
        return a - b;
    case eoMUL:
        return a * b;
    default:
        return a / b;
    }
}

bool IsZero(const TExpToken& node) {
    // A float is tested as a double, so a divisor too small for a currency value still counts as
    // nonzero.
    if (node.DataType == ft::kFloat) return ValueAsDouble(node) == 0.0;
    return ValueAsCurrency(node) == 0;
}

// The buffer holds the two values only; the declared size (capped at the
// largest value) is kept for the caller, never allocated.
void Concatenate(const TExpToken& l, const TExpToken& r, TExpToken& result) {
    const std::size_t left = strnlen(l.AsCString(), l.ValueBytes());
    const std::size_t right = strnlen(r.AsCString(), r.ValueBytes());
    const std::uint64_t actual = std::uint64_t{left} + right + 1;
    result.ResizeValueBuffer(actual);
    std::memmove(result.Value(), l.Value(), left);
    std::memmove(result.Value() + left, r.Value(), right);
    result.Value()[left + right] = 0;
    // Each declared size includes a terminator and the result needs one: sizes 11 and 11 give 21.
    // With "AB" and "C" in them the buffer takes only 4 bytes.
    const std::uint64_t declared = std::uint64_t{l.DataSize} + r.DataSize;
    const std::uint64_t size = std::max(declared > 0 ? declared - 1 : 0, actual);
    result.DataSize = static_cast<std::uint32_t>(std::min(size, kMaxValueSize));
    // One NULL operand joins as empty text; only two make the result NULL.
    result.IsNull = l.IsNull && r.IsNull;
}

// Date, time and timestamp arithmetic; true when handled.
bool DateTimeArithmetic(std::uint8_t op, const TExpToken& l, const TExpToken& r,
                        TExpToken& result) {
    const std::uint8_t lt = l.DataType;
    const std::uint8_t rt = r.DataType;
    if (!IsDateTimeType(lt) && !IsDateTimeType(rt)) return false;
    const double dayMs = static_cast<double>(kMillisecondsPerDay);
    if (lt == ft::kTimestamp || rt == ft::kTimestamp) {
        const TExpToken& stamp = lt == ft::kTimestamp ? l : r;
        const TExpToken& other = lt == ft::kTimestamp ? r : l;
        const double ts = ReadDouble(stamp.Value());
        if (op == eoSUB && rt == ft::kTimestamp) {
            StoreDouble(result, ReadDouble(l.Value()) - ReadDouble(r.Value()));
        } else if (op == eoSUB && rt == ft::kDate) {
            // Subtracting a date compares whole days: noon on day 3 minus day 1 gives 2.
            StoreInt64(result, TruncateToInt64(std::floor(ts / dayMs)) - ValueAsInt64(r));
        } else if (op == eoSUB && rt == ft::kTime) {
            // Subtracting a time uses only the part within the day: noon minus 01:00 is 43,200,000
            // - 3,600,000 = 39,600,000 ms.
            StoreInt64(result, TruncateToInt64(std::fmod(ts, dayMs)) - ValueAsInt64(r));
        } else {
            // The other operand counts as days. The signed cast keeps -1 as one day back, and
            // adding 2 adds 172,800,000 ms.
            const double days = static_cast<double>(static_cast<std::int32_t>(AsU32(other)));
            StoreDouble(result, op == eoSUB ? ts - days * dayMs : ts + days * dayMs);
        }
        return true;
    }
    // Date and time as their 32-bit counts: date ± days, time ± ms, date - date, time - time.
    StoreInt64(result, Wrap32(AsU32(l), AsU32(r), op));
    return true;
}

}  // namespace

// Text is joined before the NULL check because a NULL string joins as empty text. NULL operands
// and zero divisors end in NULL before any division. Dates go by their operand types; the
// remaining numbers follow the result type, which must be set beforehand.
void EvaluateArithmetic(std::uint8_t op, const TExpToken& l, const TExpToken& r,
                        TExpToken& result) {
    if (op == eoADD && IsStringOrMemo(l.DataType, l.SubType)) {
        Concatenate(l, r, result);
        return;
    }
    if (l.IsNull || r.IsNull || (op == eoDIV && IsZero(r))) {
        SetNullResult(result);
        return;
    }
    result.IsNull = false;
    result.ResizeValueBuffer(8);
    if (DateTimeArithmetic(op, l, r, result)) return;
    switch (result.DataType) {
    case ft::kFloat:
        StoreDouble(result, FloatArithmetic(op, ValueAsDouble(l), ValueAsDouble(r)));
        break;
    case ft::kBcd:
        StoreCurrency(result, CurrencyArithmetic(op, ValueAsCurrency(l), ValueAsCurrency(r)));
        break;
    default:
        StoreInt64(result, Wrap32(AsU32(l), AsU32(r), op));
        break;
    }
}

}  // namespace veldor::engine
