// TDataCursor: how far a filter expression can use the table's indexes.
// A term is indexed (olFull) only when an index has its field first and
// its constants are stored exactly as given; everything else is evaluated
// record by record (olNone), and AND mixes the two (olPartial).
#include "engine/cursor/data_cursor.h"

#include "engine/storage/data_file.h"
#include "engine/storage/field_types.h"

#include <array>
#include <cmath>
#include <cstring>

namespace veldor::engine {

namespace {

// Terms matching more than this share of the table are read record by
// record inside compound expressions (when counts are checked).
constexpr double kCountCheckShare = 0.9;
constexpr int kMaxCountRestarts = 3;

const TExpToken* TermField(const TExpToken* operand, bool& upper) {
    upper = IsUpperField(operand);
    if (upper) return operand->Left;
    return operand != nullptr && operand->NodeClass == enFIELD ? operand : nullptr;
}

// Upper-casing leaves the text as it is (ASCII only: the key builder's
// upper case and the evaluator's agree there).
bool IsUpperAscii(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || (byte >= 'a' && byte <= 'z')) return false;
    }
    return true;
}

bool IsLeafTerm(const TExpToken* node) {
    if (node->NodeClass == enUNARY)
        return node->Operator == eoISBLANK || node->Operator == eoNOTBLANK;
    return node->NodeClass == enCOMPARE || node->NodeClass == enEXTBINARY ||
           (node->NodeClass == enBINARY && IsComparison(node->Operator));
}

}  // namespace

// Whether a record holding the constant gives back exactly the constant:
// only then is the constant's key the key of the records it names.
bool TDataCursor::ConstantFitsField(const TExpToken& constant, std::uint16_t field) {
    if (constant.IsNull) return !constant.IsParameter;
    const TFieldDefinition& definition = GetPhysicalFieldDefinitionByPos(field);
    if (constant.IsParameter || constant.NodeClass != enCONST ||
        constant.DataType != definition.GetType())
        return false;
    const std::uint32_t size = definition.GetStorageSize();
    const bool text = definition.GetType() == fldString;
    if (!text && constant.ValueCapacity() < size) return false;
    if (text && constant.AsStringView().size() >= size) return false;
    std::vector<std::uint8_t> record(std::max<std::size_t>(recordSize_, GetPhysicalRecordSize()),
                                     0);
    ClearRecord(record.data());
    PutPhysicalField(field, record.data(), constant.Value());
    std::array<std::uint8_t, kFieldValueBufferSize + 1> value{};
    bool blank = true;
    GetPhysicalField(field, record.data(), blank, value.data());
    if (blank) return false;
    if (text) return constant.AsStringView() == reinterpret_cast<const char*>(value.data());
    return std::memcmp(value.data(), constant.Value(), size) == 0;
}

TOptimizeLevel TDataCursor::ComparisonLevel(TExpToken* node, const TExpToken* operand,
                                            bool noCase) {
    bool upper = false;
    const TExpToken* field = TermField(operand, upper);
    if (field == nullptr || field->FieldNumber < 1 || field->FieldNumber > GetPhysicalFieldCount())
        return olNone;
    const TFieldDefinition& definition = GetPhysicalFieldDefinitionByPos(field->FieldNumber);
    if (definition.GetType() == fldBlob || definition.IsAutoIncrement()) return olNone;
    if (upper && definition.GetType() != fldString) return olNone;
    const bool list = node->NodeClass == enEXTBINARY;
    if (node->Right == nullptr || (!list && node->Right->Right != nullptr)) return olNone;
    // Ordering comparisons see a NULL constant as zero: left to evaluation.
    const bool equality = node->Operator == eoEQ || node->Operator == eoNE ||
                          node->Operator == eoIN || node->Operator == eoNOTIN;
    for (const TExpToken* value = node->Right; value != nullptr; value = value->Right) {
        if (value->IsNull && !equality) return olNone;
        if (!ConstantFitsField(*value, field->FieldNumber)) return olNone;
        if (upper && !IsUpperAscii(value->AsStringView())) return olNone;
    }
    std::uint8_t slot = 0;
    return ChangeToIndexForField(field->FieldNumber, upper || noCase, false, slot) ? olFull
                                                                                   : olNone;
}

bool TDataCursor::IsFilterField(const TExpToken* node) const {
    return node != nullptr && node->NodeClass == enFIELD && node->FieldNumber >= 1 &&
           node->FieldNumber <= GetPhysicalFieldCount();
}

// IS NULL and IS NOT NULL: any index with the field first.
TOptimizeLevel TDataCursor::BlankLevel(const TExpToken* node) {
    std::uint8_t slot = 0;
    const TExpToken* field = node->Left;
    if (!IsFilterField(field) ||
        GetPhysicalFieldDefinitionByPos(field->FieldNumber).IsAutoIncrement())
        return olNone;
    return ChangeToIndexForField(field->FieldNumber, false, true, slot) ? olFull : olNone;
}

// Partial and case-free comparisons follow the byte order only.
TOptimizeLevel TDataCursor::CompareNodeLevel(TExpToken* node) {
    if (languageId_ != 0 || node->NoCase || (node->Operator != eoEQ && node->Operator != eoNE) ||
        !IsFilterField(node->Left))
        return olNone;
    const TFieldDefinition& field = GetPhysicalFieldDefinitionByPos(node->Left->FieldNumber);
    if (node->PartialLength >= field.GetStorageSize()) return olNone;
    return ComparisonLevel(node, node->Left, false);
}

// AND is partial when one side is indexed, and puts the better side left;
// OR is indexed only when both sides are.
TOptimizeLevel TDataCursor::CombinedLevel(TExpToken* node, bool checkCounts) {
    const auto op = static_cast<TExpOperator>(node->Operator);
    const TOptimizeLevel left = GetExpressionOptimizeLevel(op, node->Left, checkCounts);
    const TOptimizeLevel right = GetExpressionOptimizeLevel(op, node->Right, checkCounts);
    if (op == eoAND && right < left) std::swap(node->Left, node->Right);
    if (left == olFull && right == olFull) return olFull;
    if (op == eoOR || (left == olNone && right == olNone)) return olNone;
    return olPartial;
}

// A term inside a compound expression that matches most of the table is
// cheaper to evaluate on the records its siblings leave.
TOptimizeLevel TDataCursor::CountCheckedLevel(TExpToken* node) {
    node->OptimizeLevel = olFull;
    std::int64_t count = -1;
    for (int tries = 0; count < 0 && tries <= kMaxCountRestarts; ++tries)
        count = GetOptimizationCount(node);
    const double limit = std::round(kCountCheckShare * table_->IndexFile().GetActualRecordCount());
    return count > limit ? olNone : olFull;
}

TOptimizeLevel TDataCursor::GetExpressionOptimizeLevel(TExpOperator parent, TExpToken* node,
                                                       bool checkCounts) {
    if (node == nullptr) return olNone;
    const bool enabled = filterOptimization_ && !(isResultSet_ && !isSourceTable_) &&
                         table_ != nullptr && table_->IndexFile().GetIsOpen();
    TOptimizeLevel level = olNone;
    const TExpOperator op = static_cast<TExpOperator>(node->Operator);
    if (!enabled) {
        level = olNone;
    } else if (node->NodeClass == enUNARY && (op == eoISBLANK || op == eoNOTBLANK)) {
        level = BlankLevel(node);
    } else if (node->NodeClass == enUNARY && (op == eoNOT || op == eoMINUS || op == eoPLUS)) {
        level = GetExpressionOptimizeLevel(op, node->Left, checkCounts);
    } else if (node->NodeClass == enBINARY && (op == eoAND || op == eoOR)) {
        level = CombinedLevel(node, checkCounts);
    } else if (node->NodeClass == enBINARY && IsComparison(op)) {
        level = ComparisonLevel(node, node->Left, false);
    } else if (node->NodeClass == enCOMPARE) {
        level = CompareNodeLevel(node);
    } else if (node->NodeClass == enEXTBINARY &&
               (op == eoIN || op == eoNOTIN || op == eoBETWEEN || op == eoNOTBETWEEN)) {
        level = ComparisonLevel(node, node->Left, false);
    }
    if (level == olFull && checkCounts && parent != eoNOTDEFINED && IsLeafTerm(node))
        level = CountCheckedLevel(node);
    node->OptimizeLevel = level;
    return level;
}

}  // namespace veldor::engine
