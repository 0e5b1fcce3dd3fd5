// Naming of result columns.
#include "engine/sql/result_names.h"

#include "engine/storage/field_definition.h"
#include "engine/text/text_util.h"

#include <array>

namespace veldor::engine {

namespace {

// By calculation: rcNone, rcSum, rcMin, rcMax, rcAvg, rcCount.
constexpr std::array<const char*, 6> kCalculationPrefixes = {
    "", "Sum Of ", "Min Of ", "Max Of ", "Average Of ", "Count Of ",
};
constexpr std::array<const char*, 6> kExpressionNames = {
    "Expression", "Sum Of Expr", "Min Of Expr", "Max Of Expr", "Average Of Expr", "Count Of Expr",
};

// Keeps the end of the text: "Quantity" cut to 3 gives "ity", and a text no longer than count
// comes back whole.
std::string LastCharacters(std::string_view text, std::size_t count) {
    return std::string(text.size() > count ? text.substr(text.size() - count) : text);
}

}  // namespace

bool IsHiddenResultName(std::string_view name) {
    return IsHiddenFieldName(name);
}

// A name that is not the default wins over everything, then the kind of expression, then the plain
// column, then prefix plus field name.
std::string GetResultBaseName(const TResultField& field) {
    std::size_t calculation = field.Calculation;
    // The value indexes two six-entry tables, so one outside them falls back to the rcNone entry.
    if (calculation >= kCalculationPrefixes.size()) calculation = rcNone;
    std::string name;
    if (!field.DefaultName)
        name = field.ColumnName;
    else if (field.IsExpression)
        name = kExpressionNames[calculation];
    else if (field.Calculation == rcNone)
        name = field.ColumnName.empty() ? field.FieldName : field.ColumnName;
    else
        name = kCalculationPrefixes[calculation] + field.FieldName;
    return LastCharacters(name, kMaxFieldNameLength);
}

bool TResultNames::IsTaken(std::string_view name) const {
    // Hidden names count as taken though they are not in names_.
    if (IsHiddenResultName(name)) return true;
    for (const std::string& taken : names_)
        if (SameText(taken, name)) return true;
    return false;
}

std::string TResultNames::GetUniqueResultName(std::string_view base) {
    std::string name = LastCharacters(base, kMaxFieldNameLength);
    const std::string stem = name;
    // Each suffix is put on the stem, not on the previous try, so the second clash gives "Qty_2"
    // and not "Qty_1_2".
    for (std::size_t n = 1; IsTaken(name); ++n) {
        const std::string suffix = "_" + std::to_string(n);
        // The stem gives up as many leading characters as the suffix needs: with a limit of 30,
        // "_1" leaves 28 and "_10" leaves 27.
        name = LastCharacters(stem, kMaxFieldNameLength - suffix.size()) + suffix;
    }
    names_.push_back(name);
    return name;
}

}  // namespace veldor::engine
