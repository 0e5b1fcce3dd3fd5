/*
 * Drives one input through the expression engine and sorts the outcome into true, false or a
 * crash. RunExpressionFuzzInput decodes the control byte and calls Walk, which builds a token tree
 * and hands it from step to step. The engine reaches the fixed record through two callbacks:
 * Resolve binds a name to a row of kColumns during verification, and Value later loads that row's
 * bytes, relying on the field number Resolve stored. The evaluated results are discarded, since
 * the steps are run only to see whether they fail.
 */
#include "tools/fuzz/expression_fuzz_entry.h"

#include "engine/expr/exp_evaluate.h"
#include "engine/expr/exp_filter.h"
#include "engine/expr/exp_parser.h"
#include "engine/expr/exp_values.h"
#include "engine/expr/exp_verify.h"
#include "engine/storage/engine_error.h"
#include "engine/text/language_settings.h"
#include "engine/text/text_util.h"
#include "platform/data/database_error.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

namespace veldor::fuzz {
namespace {

using namespace veldor::engine;

// Indexed by control & 3, so exactly four entries are needed for each index to be valid.
constexpr std::array<TLanguageID, 4> kLanguages = {0, 0x0407, 0x040e, 0x0409};
constexpr std::size_t kMaxText = 4096;

struct TColumn {
    const char* name;
    std::uint8_t type;
    std::uint8_t subType;
    std::uint32_t size;
    std::uint8_t scale;
    // Bytes the initializer leaves out are zero, so a shorter text is followed by zeros.
    std::array<std::uint8_t, 16> value;  // little-endian bytes or text
    bool isNull;
};

// Every column type once, some NULL: Name 'Alice', Qty 5, Small -5, Units 7,
// Price 25.5, Born 2020-03-01, At 10:30:15, Stamp both, Active true, Notes
// (memo) 'memo text', Data bytes, Amount 12.34 (BCD, scale 2).
const TColumn kColumns[] = {
    {"Name", ft::kString, 0, 21, 0, {'A', 'l', 'i', 'c', 'e'}, false},
    {"Qty", ft::kInteger, 0, 4, 0, {5}, false},
    {"Small", ft::kSmallInt, 0, 2, 0, {0xFB, 0xFF}, false},
    {"Units", ft::kWord, 0, 2, 0, {7}, false},
    {"Price", ft::kFloat, 0, 8, 0, {0, 0, 0, 0, 0, 0x80, 0x39, 0x40}, false},
    {"Born", ft::kDate, 0, 4, 0, {0xCD, 0x40, 0x0B, 0x00}, false},
    {"At", ft::kTime, 0, 4, 0, {0xD8, 0x02, 0x41, 0x02}, false},
    {"Stamp", ft::kTimestamp, 0, 8, 0, {0x00, 0x6C, 0x57, 0x7C, 0xD6, 0xF9, 0xCC, 0x42}, false},
    {"Active", ft::kBoolean, 0, 2, 0, {1}, false},
    {"Notes", ft::kBlob, fst::kMemo, 8, 0, {'m', 'e', 'm', 'o', ' ', 't', 'e', 'x', 't'}, false},
    {"Data", ft::kBytes, 0, 4, 0, {1, 2, 3, 4}, false},
    {"Amount", ft::kBcd, 0, 8, 2, {0x36, 0x30}, false},
    {"NullInt", ft::kInteger, 0, 4, 0, {}, true},
    {"NullName", ft::kString, 0, 11, 0, {}, true},
};

// Field numbers are the row index plus one, which leaves 0 for an unbound token: Qty is row 1 and
// gets number 2. An unknown name returns false and leaves the token untouched.
bool Resolve(void*, TExpToken& node) {
    for (std::size_t i = 0; i < std::size(kColumns); ++i) {
        const TColumn& c = kColumns[i];
        if (!SameText(node.FieldName, c.name)) continue;
        node.FieldNumber = static_cast<std::uint16_t>(i + 1);
        node.DataType = c.type;
        node.SubType = c.subType;
        node.DataSize = c.size;
        node.Scale = c.scale;
        return true;
    }
    return false;
}

// Undoes the numbering of Resolve, so number 2 reads row 1. Number 0 has to be refused first,
// because subtracting one from it would index outside the table.
bool Value(void*, const void*, TExpToken& node) {
    if (node.FieldNumber == 0 || node.FieldNumber > std::size(kColumns)) return false;
    const TColumn& c = kColumns[node.FieldNumber - 1];
    // One byte more than the 16 copied, and the whole buffer is cleared, so even a value that
    // fills all 16 bytes is followed by a zero.
    node.ResizeValueBuffer(c.value.size() + 1);
    std::memset(node.Value(), 0, node.ValueCapacity());
    if (!c.isNull) std::memcpy(node.Value(), c.value.data(), c.value.size());
    node.IsNull = c.isNull;
    // Resolve gave the memo its column size of 8; here the size becomes that of the content, nine
    // characters of 'memo text' plus one.
    if (c.type == ft::kBlob) node.DataSize = 10;
    return true;
}

void Walk(const std::string& text, TLanguageID language, TParseOptions options, bool noCase,
          bool noPartial) {
    // Declared outside the block because the tree outlives the language switch; the later steps
    // get the language as an argument instead.
    TExpTokenPtr tree;
    {
        // As a cursor or statement does: parse and verify under the language.
        TLanguageSettingsSwitch settings(language, kSortDefault);
        TExpressionParser parser;
        parser.ErrorCode = ec::kFilterError;
        parser.ErrorName = "fuzz";
        parser.Context = "filter expression";
        parser.SetExpression(text);
        parser.NextToken();
        tree = parser.ParseExpression1(options);
        VerifyExpressionToken(ec::kFilterError, "fuzz", "filter expression", nullptr, tree.get(),
                              nullptr, &Resolve, true);
    }
    TExpTokenPtr copy(CopyExpressionTokens(tree.get()));
    // Traps rather than throws, so the handler in RunExpressionFuzzInput cannot turn a mismatch
    // into an ordinary false.
    if (!CompareExpressionTokens(tree.get(), copy.get())) __builtin_trap();
    TExpTokenPtr result = EvaluateExpressionToken(tree.get(), nullptr, nullptr, &Value, language,
                                                  kSortDefault);
    // Held as a raw pointer because the result of StripNullComparisons at the end decides whether
    // the tree is still to be freed here.
    TExpToken* filter =
        BuildNextFilterExpression(tree.get(), nullptr, &Value, language, kSortDefault, noCase,
                                  noPartial)
            .release();
    ContainsOrs(filter);
    ContainsFields(filter);
    ContainsAggregates(filter);
    GetFieldToken(filter);
    TExpTokenPtr filtered =
        EvaluateExpressionToken(filter, nullptr, nullptr, &Value, language, kSortDefault);
    if (!StripNullComparisons(filter)) FreeExpressionTokens(filter);
}

}  // namespace

// Bits 0-1 of the control byte pick the language, bit 2 the options, bit 3 noCase and bit 4
// noPartial. For example 13 (binary 01101) gives language 0x0407, extended predicates only, noCase
// true and noPartial false. A single byte is a valid input with empty text.
bool RunExpressionFuzzInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return false;
    const std::uint8_t control = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1),
                           std::min(size - 1, kMaxText));
    const TLanguageID language = kLanguages[control & 3];
    const TParseOptions options = (control & 4) != 0
                                      ? TParseOptions(pmAllowExtPredicates)
                                      : TParseOptions(pmAllowAggregates | pmAllowAllFields |
                                                      pmAllowExtPredicates | pmAllowParameters);
    try {
        Walk(text, language, options, (control & 8) != 0, (control & 16) != 0);
        return true;
    } catch (const platform::EDatabaseError&) {
        return false;  // engine errors and conversion errors: bad text, not a fault
    }
}

}  // namespace veldor::fuzz
