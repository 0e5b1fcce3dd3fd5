// TDataCursor: the filter list, and preparing a filter text (parse, verify,
// normalise) under the table's language.
#include "engine/cursor/data_cursor.h"
#include "engine/cursor/cursor_read_unlock.h"

#include "engine/expr/exp_filter.h"
#include "engine/expr/exp_parser.h"
#include "engine/expr/exp_verify.h"
#include "engine/storage/engine_error.h"
#include "engine/text/language_settings.h"
#include "engine/text/text_util.h"

#include <algorithm>

namespace veldor::engine {

namespace {

// Keeps the cursor's list of filters and turns a filter text into an expression tree the cursor
// can evaluate. A text is parsed, verified against the table's fields and normalised, and a new
// tree is built from the result; a ready tree or a callback skips those steps. Each change to an
// existing filter goes through FindFilter or acts on the whole list. Activating, deactivating and
// dropping then recompute bitmapNavigation_ before the bitmaps are rebuilt, an order that matters
// because the flag depends on which filters are still active.
constexpr std::size_t kMaxFilters = 64;
constexpr TParseOptions kFilterParseOptions = pmAllowExtPredicates;
constexpr const char* kFilterContext = "filter expression";
constexpr const char* kNotBoolean = "filter expression must be a boolean expression";

// Gives the operator that keeps a comparison true when its sides are swapped, which is not its
// negation: > becomes <, not <=. Operators such as equality read the same both ways and come back
// unchanged.
TExpOperator Mirrored(TExpOperator op) {
    switch (op) {
    case eoGT:
        return eoLT;
    case eoLT:
        return eoGT;
    case eoGE:
        return eoLE;
    case eoLE:
        return eoGE;
    default:
        return op;
    }
}

// Covers just the four operators Mirrored can change; nullptr tells NormalizeFilter to leave the
// node's text alone.
const char* OperatorText(TExpOperator op) {
    switch (op) {
    case eoGT:
        return ">";
    case eoLT:
        return "<";
    case eoGE:
        return ">=";
    case eoLE:
        return "<=";
    default:
        return nullptr;
    }
}

}  // namespace

// The text wins over the tree and the tree over the callback; with none of them nothing is added
// and the result is null. The returned pointer belongs to filters_ and dangles once the filter is
// dropped.
TFilter* TDataCursor::AddFilter(void* context, const std::string& text, TExpToken* tree,
                                bool ownsExpression, TFilterCallback callback,
                                TFilterOptions options, bool caseInsensitive,
                                bool noPartialCompare) {
    // The 64th filter is still accepted; the next call raises before any parsing.
    if (filters_.size() >= kMaxFilters) Raise(ec::kTooManyFilters);
    if (!text.empty()) {
        TExpTokenPtr parsed = ParseFilter(text);
        VerifyFilter(parsed.get());
        NormalizeFilter(parsed.get());
        // The parsed tree is freed at the end of this block, so only the tree returned here
        // reaches the filter.
        TExpTokenPtr prepared = BuildNextFilterExpression(
            parsed.get(), this, &TDataCursor::EvaluateFilterFieldData,
            static_cast<TLanguageID>(languageId_), sortId_, caseInsensitive, noPartialCompare);
        tree = prepared.release();
        ownsExpression = true;
        callback = nullptr;
    } else if (tree != nullptr) {
        callback = nullptr;
    } else if (!callback) {
        return nullptr;
    }
    // Frees an owned tree if creating the filter throws. It stays null for a borrowed tree, which
    // the caller keeps.
    TExpTokenPtr owned(ownsExpression ? tree : nullptr);
    auto filter = std::make_unique<TFilter>(*this, tree, ownsExpression, context,
                                            std::move(callback), options);
    // From here the filter owns the tree; without the release it would be deleted twice.
    static_cast<void>(owned.release());
    filters_.push_back(std::move(filter));
    return filters_.back().get();
}

TExpTokenPtr TDataCursor::ParseFilter(const std::string& text) {
    // The switch lives until the function returns, so the whole parse runs under the table's
    // language and sort order.
    TLanguageSettingsSwitch settings(static_cast<TLanguageID>(languageId_), sortId_);
    TExpressionParser parser;
    parser.ErrorCode = ec::kFilterError;
    parser.ErrorName = tableName_;
    parser.Context = kFilterContext;
    parser.SetExpression(text);
    parser.NextToken();
    TExpTokenPtr tree = parser.ParseExpression1(kFilterParseOptions);
    // ParseExpression1 stops where the expression ends, so leftover input has to be rejected here:
    // in "A = 1 B" the B raises.
    if (!parser.CheckToken(tkEnd)) parser.RaiseExpected("Unknown or unexpected symbol '");
    return tree;
}

void TDataCursor::VerifyFilter(TExpToken* tree) {
    TLanguageSettingsSwitch settings(static_cast<TLanguageID>(languageId_), sortId_);
    VerifyExpressionToken(ec::kFilterError, tableName_, kFilterContext, nullptr, tree, this,
                          &TDataCursor::VerifyFilterFieldData, true);
    // A well-formed expression can still yield a number, as "Price + 1" does, and could not decide
    // whether a record passes.
    if (tree->DataType != ft::kBoolean)
        RaiseError(ec::kFilterError, tableName_, {}, {}, kNotBoolean);
}

// Called back for field names, with the cursor as context. Positions count from 1, and false means
// that no field has the name.
bool TDataCursor::VerifyFilterFieldData(void* context, TExpToken& node) {
    const auto& cursor = *static_cast<const TDataCursor*>(context);
    const std::uint16_t count = cursor.GetPhysicalFieldCount();
    for (std::uint16_t position = 1; position <= count; ++position) {
        const TFieldDefinition& field = cursor.GetPhysicalFieldDefinitionByPos(position);
        if (!SameText(field.GetName(), node.FieldName)) continue;
        node.FieldNumber = position;
        node.DataType = field.GetType();
        node.SubType = field.GetSubtype();
        node.DataSize = field.GetStorageSize();
        node.Scale = field.GetDecimals();
        return true;
    }
    return false;
}

// Field side left, constant side right: descends through unary nodes and
// the operands of AND and OR.
void TDataCursor::NormalizeFilter(TExpToken* tree) {
    for (TExpToken* node = tree; node != nullptr;) {
        if (node->NodeClass == enUNARY) {
            node = node->Left;
            continue;
        }
        if (node->NodeClass != enBINARY) return;
        if (node->Operator == eoAND || node->Operator == eoOR) {
            // Only the left operand recurses; the right one continues the loop, so a long chain to
            // the right adds no stack depth.
            NormalizeFilter(node->Left);
            node = node->Right;
            continue;
        }
        // "5 < Price" becomes "Price > 5". Comparisons with fields on both sides, or on neither,
        // stay as written.
        if (IsComparison(node->Operator) && !ContainsFields(node->Left) &&
            ContainsFields(node->Right)) {
            std::swap(node->Left, node->Right);
            node->Operator = Mirrored(node->Operator);
            if (const char* text = OperatorText(node->Operator)) node->Text = text;
        }
        return;
    }
}

bool TDataCursor::EvaluateFilterFieldData(void* context, const void* record, TExpToken& node) {
    return EvaluateCalculatedFieldData(context, record, node);
}

// Compares addresses without dereferencing the argument, and raises instead of returning end(), so
// callers can use the iterator unchecked.
std::vector<std::unique_ptr<TFilter>>::iterator TDataCursor::FindFilter(const TFilter* filter) {
    const auto found = std::find_if(filters_.begin(), filters_.end(),
                                    [filter](const auto& f) { return f.get() == filter; });
    if (found == filters_.end()) Raise(ec::kInvalidFilterHandle);
    return found;
}

// The range and live bitmaps are kept only while navigation uses bitmaps:
// the filter that turns it on builds them with every filter's, or it would
// start from a range bitmap that was never marked.
void TDataCursor::ActivateFilter(TFilter* filter) {
    CheckForChangeDetection();
    TCursorReadUnlock unlock(*this);
    // Must be read before CheckForActiveFilters overwrites the flag. If it was false, a single
    // activated filter still causes a full rebuild.
    const bool bitmapsCurrent = bitmapNavigation_;
    if (filter == nullptr) {
        ActivateAllFilters();
    } else {
        (*FindFilter(filter))->Activate();
    }
    CheckForActiveFilters();
    RebuildFilters(filter == nullptr || !bitmapsCurrent, filter);
}

void TDataCursor::DeactivateFilter(TFilter* filter) {
    CheckForChangeDetection();
    TCursorReadUnlock unlock(*this);
    if (filter == nullptr) {
        DeactivateAllFilters();
    } else {
        (*FindFilter(filter))->Deactivate();
    }
    CheckForActiveFilters();
    RebuildAndReposition();
}

void TDataCursor::DropFilter(TFilter* filter) {
    CheckForChangeDetection();
    TCursorReadUnlock unlock(*this);
    if (filter == nullptr) {
        DropAllFilters();
    } else {
        // Destroys the filter, so the caller's pointer is invalid from here on.
        filters_.erase(FindFilter(filter));
    }
    CheckForActiveFilters();
    RebuildAndReposition();
}

void TDataCursor::ResetFilter(TExpToken* tree, TFilter* filter) {
    // Takes the tree first, so that it is freed if the filter is unknown or inactive.
    TExpTokenPtr owned(tree);
    if (tree == nullptr) return;
    const auto found = FindFilter(filter);
    if (!(*found)->GetActive()) Raise(ec::kInvalidFilterHandle);
    CheckForChangeDetection();
    TCursorReadUnlock unlock(*this);
    (*found)->ResetFilterExpression(owned.release());
    // The filter was already active, so bitmapNavigation_ cannot change and needs no recomputing.
    RebuildFilters(false, filter);
}

void TDataCursor::ActivateAllFilters() {
    for (const auto& filter : filters_) filter->Activate();
}

void TDataCursor::DeactivateAllFilters() {
    for (const auto& filter : filters_) filter->Deactivate();
}

void TDataCursor::DropAllFilters() {
    filters_.clear();
}

void TDataCursor::CheckForActiveFilters() {
    const bool active =
        std::any_of(filters_.begin(), filters_.end(), [](const auto& f) { return f->GetActive(); });
    bitmapNavigation_ = active || IsPhysicalNavigation();
    if (bitmapNavigation_) return;
    // Emptied bitmaps hold nothing to build on, which is why turning bitmap navigation on again
    // needs every filter rebuilt.
    navigation_->SetNumOfBits(0);
    range_->SetNumOfBits(0);
    ForgetLiveRecords();
}

TOptimizeLevel TDataCursor::GetFilterOptimizeLevel() const {
    // all_of is true for an empty list, so without this line a cursor with no filters would report
    // olFull.
    if (filters_.empty()) return olNone;
    const auto all = [this](TOptimizeLevel level) {
        return std::all_of(filters_.begin(), filters_.end(),
                           [level](const auto& f) { return f->GetOptimizeLevel() == level; });
    };
    if (all(olFull)) return olFull;
    if (all(olNone)) return olNone;
    // Reached by mixed lists, such as one olFull filter and one olNone; inactive filters count
    // too.
    return olPartial;
}

}  // namespace veldor::engine
