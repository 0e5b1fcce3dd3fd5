// TDataCursor: calculated fields, worked out from the record's physical
// fields whenever a stored field is written or a record is read.
#include "engine/cursor/data_cursor.h"

#include "engine/expr/exp_evaluate.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/field_types.h"

#include <cstring>

namespace veldor::engine {

// Positions count from 1 and the array from 0. The cursor takes over the tree; a null one leaves
// the field out of later evaluations.
void TDataCursor::SetCalculatedFieldTree(std::uint16_t position, TExpTokenPtr tree) {
    const TFieldDefinition& field = GetFieldDefinitionByPos(position);
    if (!field.GetNotStored()) Raise(ec::kInvalidField, field.GetName());
    calculatedTrees_[position - 1] = std::move(tree);
}

// Called by the evaluator for a field the expression reads: `context` is the cursor, and the value
// and null flag go into `node`.
bool TDataCursor::EvaluateCalculatedFieldData(void* context, const void* record,
                                              TExpToken& node) {
    auto& cursor = *static_cast<TDataCursor*>(context);
    // The const is cast away because OpenBlob writes a handle into the record; FreeBlob puts the
    // reference back.
    auto* bytes = static_cast<std::uint8_t*>(const_cast<void*>(record));
    const TFieldDefinition& field = cursor.GetPhysicalFieldDefinitionByPos(node.FieldNumber);
    bool blank = true;
    if (field.GetType() == fldBlob) {
        // Without a destination this call is wanted for `blank` alone.
        cursor.GetPhysicalField(node.FieldNumber, bytes, blank, nullptr);
        // A buffer the caller has open stays open; only one opened here is freed.
        const bool wasOpen = cursor.ValidBlobHandle(node.FieldNumber, bytes, true);
        Check(cursor.OpenBlob(node.FieldNumber, bytes, true, bomRead));
        std::int32_t size = 0;
        std::int32_t read = 0;
        cursor.GetBlobSize(node.FieldNumber, bytes, true, size);
        // The extra zeroed byte ends the value: a BLOB of 10 bytes gives 11, the last one 0.
        node.ResizeValueBuffer(static_cast<std::uint64_t>(size) + 1);
        node.ZeroValue();
        cursor.GetBlob(node.FieldNumber, bytes, true, read, size, node.Value(), 0);
        node.SetDataSize(static_cast<std::uint64_t>(size) + 1);
        if (!wasOpen) Check(cursor.FreeBlob(node.FieldNumber, bytes, true));
    } else {
        node.ResizeValueBuffer(kFieldValueBufferSize);
        node.ZeroValue();
        cursor.GetPhysicalField(node.FieldNumber, bytes, blank, node.Value());
    }
    node.IsNull = blank;
    return true;
}

// Evaluates the tree of each calculated field that has one and writes the result into `record`.
void TDataCursor::CalculateExpressionFields(std::uint8_t* record) {
    // The BLOB loads of an evaluation write the record too: they start no
    // second evaluation.
    if (!hasCalculatedFields_ || evaluatingCalculated_) return;
    evaluatingCalculated_ = true;
    try {
        for (std::uint16_t position = 1; position <= fieldCount_; ++position) {
            const TExpToken* tree = calculatedTrees_[position - 1].get();
            if (tree == nullptr || !fields_[position - 1].GetNotStored()) continue;
            TExpTokenPtr result = EvaluateExpressionToken(
                tree, record, this, &TDataCursor::EvaluateCalculatedFieldData,
                static_cast<TLanguageID>(languageId_), sortId_);
            // The result is cut to the buffer's size, and a shorter one is followed by zeros.
            std::array<std::uint8_t, kFieldValueBufferSize> value{};
            std::memcpy(value.data(), result->Value(),
                        std::min<std::size_t>(result->ValueBytes(), value.size()));
            PutField(position, record, true, result->IsNull ? nullptr : value.data());
        }
    } catch (...) {
        // Without this reset, one failed expression would make later calls return at once and
        // leave old values in the records.
        evaluatingCalculated_ = false;
        throw;
    }
    evaluatingCalculated_ = false;
}

}  // namespace veldor::engine
