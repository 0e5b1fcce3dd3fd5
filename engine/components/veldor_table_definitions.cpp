// TVELDORTable: the definition collections of the platform and the engine's
// definition records.
#include "engine/components/veldor_field_mapping.h"
#include "engine/components/veldor_table.h"

#include "engine/storage/field_types.h"
#include "engine/storage/index_file.h"

namespace veldor::engine {

using namespace veldor::platform;

// Translates index and field definitions between the platform's collections and the engine's
// records. UpdateIndexDefs and the two restructure readers fill collections from a cursor's table,
// while BuildTableDefinition goes the other way for creating a table. Engine indexes refer to
// fields by number and the collections by name, so field lists are converted in both directions.
// The restructure lists are read on first request and then kept, with any edits, until
// RestructureTable succeeds and clears their flags.
void TVELDORTable::UpdateIndexDefs() {
    IndexDefs().Clear();
    TIndexFile& file = cursor_->GetTable()->IndexFile();
    if (!file.GetIsOpen()) return;
    // Slot 0 belongs to the primary index and the upper bound is inclusive. With a count of 2 the
    // loop visits slots 0, 1 and 2, or only 1 and 2 when there is no primary index.
    for (std::uint8_t slot = file.GetNoPrimaryIndex() ? 1 : 0; slot <= file.GetIndexCount(); ++slot) {
        const TIndexDefinition index = file.GetIndexDefinition(slot);
        if (index.GetFieldCount() == 0) continue;
        std::string fields;
        // Names are joined in index order: fields named A and B give "A;B".
        for (std::uint8_t i = 0; i < index.GetFieldCount(); ++i)
            fields += (i > 0 ? ";" : "") + cursor_->GetFieldDefinition(index.GetField(i)).GetName();
        IndexDefs().Add(index.GetName(), fields, DecodeIndexOptions(index, slot == 0));
    }
}

// Field numbers are positions in FieldDefs.
std::vector<std::uint16_t> TVELDORTable::DefinedFieldNumbers(const std::string& names) {
    std::vector<std::uint16_t> numbers;
    for (const std::string& name : SplitFieldNames(names)) {
        const int position = FieldDefs().IndexOf(name);
        if (position < 0) throw EDatabaseError("Field '" + name + "' not found");
        // IndexOf counts from 0 and field numbers from 1, so the first entry of FieldDefs becomes
        // 1.
        numbers.push_back(static_cast<std::uint16_t>(position + 1));
    }
    return numbers;
}

TTableDefinition TVELDORTable::BuildTableDefinition() {
    TTableDefinition definition;
    for (std::size_t i = 0; i < FieldDefs().Count(); ++i) {
        const TFieldDef& field = FieldDefs().Items(i);
        TFieldDefinition encoded = EncodeFieldDefinition(field.Name, field.Size, field.DataType);
        encoded.SetRequired(field.Required);
        // Must stay in step with DefinedFieldNumbers, which numbers index fields by the same
        // positions.
        encoded.SetNumber(static_cast<std::uint16_t>(i + 1));
        definition.data.fields.push_back(encoded);
    }
    definition.data.blobBlockSize = kDefaultBlobBlockSize;
    // Reserves the front entry for the primary index, wherever that stands in IndexDefs. A
    // secondary index X followed by a primary P gives P, X; X alone gives an empty definition,
    // then X.
    definition.indexes.emplace_back();
    for (std::size_t i = 0; i < IndexDefs().Count(); ++i) {
        const TIndexDef& index = IndexDefs().Items(i);
        TIndexDefinition encoded = EncodeIndexDefinition(index.Name, index.Options, DefinedFieldNumbers(index.Fields));
        if (index.Options & ixPrimary) definition.indexes.front() = encoded;
        else definition.indexes.push_back(encoded);
    }
    return definition;
}

}  // namespace veldor::engine

namespace veldor::engine {

TRestructureFieldDefs& TVELDORTable::RestructureFieldDefs() {
    if (!restructureFieldsRead_) UpdateRestructureFieldDefs();
    return restructureFields_;
}

TRestructureIndexDefs& TVELDORTable::RestructureIndexDefs() {
    if (!restructureIndexesRead_) UpdateRestructureIndexDefs();
    return restructureIndexes_;
}

void TVELDORTable::UpdateRestructureFieldDefs() {
    restructureFields_.Clear();
    restructureOriginals_.clear();
    // The lists were cleared above and the flag is set only after this call returns, so a failed
    // read is started afresh by the next request.
    FromCursor([this](TDataCursor& cursor) {
        for (std::uint16_t position = 1; position <= cursor.GetPhysicalFieldCount(); ++position) {
            const TFieldDefinition& field = cursor.GetPhysicalFieldDefinitionByPos(position);
            TRestructureFieldDef definition;
            // EncodeKeptField uses this number to find the field's original definition; 0 there
            // stands for a field without one.
            definition.FieldNo = field.GetNumber();
            definition.Name = field.GetName();
            definition.DataType = PlatformFieldType(field);
            const bool sized = field.GetType() == fldString || field.GetType() == fldBytes || field.GetType() == fldVarBytes;
            // Size depends on the type: a string of 30 gives 30, a BCD field with 4 decimals gives
            // 4, and an integer gives 0.
            definition.Size = sized ? field.GetSize() : (field.GetType() == fldBCD ? field.GetDecimals() : 0);
            definition.Required = field.GetRequired();
            definition.CharCase = field.GetCharCase();
            definition.Description = field.GetDescription();
            definition.Minimum = field.GetMinimum();
            definition.Maximum = field.GetMaximum();
            definition.Default = field.GetDefault();
            restructureFields_.Add(definition);
            // The engine's own definition is kept beside the converted one, because the platform
            // type alone cannot restore the engine type and subtype.
            restructureOriginals_.push_back(field);
        }
        // FromCursor stores the answer in a variable, so the function has to return something; the
        // value is not used.
        return true;
    });
    restructureFieldsRead_ = true;
}

void TVELDORTable::UpdateRestructureIndexDefs() {
    restructureIndexes_.Clear();
    FromCursor([this](TDataCursor& cursor) {
        TIndexFile& file = cursor.GetTable()->IndexFile();
        // The open test is part of the loop condition, so a closed index file leaves the list
        // empty.
        for (std::uint8_t slot = file.GetNoPrimaryIndex() ? 1 : 0; file.GetIsOpen() && slot <= file.GetIndexCount(); ++slot) {
            const TIndexDefinition index = file.GetIndexDefinition(slot);
            if (index.GetFieldCount() == 0) continue;
            TRestructureIndexDef definition;
            definition.Name = index.GetName();
            // Names come from the physical definitions, as in UpdateRestructureFieldDefs, so
            // RestructureTable can find them in the field list.
            for (std::uint8_t i = 0; i < index.GetFieldCount(); ++i)
                definition.Fields += (i > 0 ? ";" : "") + cursor.GetPhysicalFieldDefinitionByPos(index.GetField(i)).GetName();
            definition.Options = DecodeIndexOptions(index, slot == 0);
            definition.Compression = static_cast<TIndexCompression>(index.GetCompression());
            restructureIndexes_.Add(definition);
        }
        return true;
    });
    restructureIndexesRead_ = true;
}

}  // namespace veldor::engine
