// TVELDORTable: whole-table operations. The cursor operations that rebuild
// tables are not all there yet: those answer "not supported yet" from one
// place until they are.
#include "engine/components/veldor_table.h"

#include "engine/components/component_messages.h"
#include "engine/components/veldor_field_mapping.h"
#include "engine/components/veldor_table_stream.h"
#include "engine/storage/data_table.h"

namespace veldor::engine {

namespace {

constexpr char kNotSupportedYet[] = "Table operation %s is not supported yet.";

[[noreturn]] void RaiseNotSupportedYet(const char* operation) {
    RaiseDatabaseError(kNotSupportedYet, operation);
}

}  // namespace

void TVELDORTable::CreateTable() {
    CheckInactive();
    static_cast<void>(BuildTableDefinition());
    RaiseNotSupportedYet("CreateTable");
}
void TVELDORTable::DeleteTable() { RaiseNotSupportedYet("DeleteTable"); }
void TVELDORTable::RenameTable(const std::string&) { RaiseNotSupportedYet("RenameTable"); }
void TVELDORTable::CopyTable(const std::string&) { RaiseNotSupportedYet("CopyTable"); }
void TVELDORTable::OptimizeTable(const std::string&) { RaiseNotSupportedYet("OptimizeTable"); }
void TVELDORTable::RepairTable() { RaiseNotSupportedYet("RepairTable"); }
bool TVELDORTable::VerifyTable() { RaiseNotSupportedYet("VerifyTable"); }
void TVELDORTable::UpgradeTable() { RaiseNotSupportedYet("UpgradeTable"); }
void TVELDORTable::AddIndex(const std::string& name, const std::string& fields, platform::TIndexOptions options) {
    static_cast<void>(EncodeIndexDefinition(name, options, GetActive() ? FieldNumbers(fields) : std::vector<std::uint16_t>{}));
    RaiseNotSupportedYet("AddIndex");
}
// Field numbers of the index fields are positions in the new field list.
void TVELDORTable::RestructureTable(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t, bool,
                                    const std::string&, const std::string&, std::uint32_t, std::int32_t) {
    std::vector<TFieldDefinition> fields;
    for (std::size_t i = 0; i < RestructureFieldDefs().Count(); ++i)
        fields.push_back(EncodeRestructureFieldDefinition(restructureFields_.Items(i)));
    std::vector<TIndexDefinition> indexes;
    for (std::size_t i = 0; i < RestructureIndexDefs().Count(); ++i) {
        const TRestructureIndexDef& index = restructureIndexes_.Items(i);
        std::vector<std::uint16_t> numbers;
        for (const std::string& name : platform::SplitFieldNames(index.Fields)) {
            const int position = restructureFields_.IndexOf(name);
            if (position < 0) throw platform::EDatabaseError("Field '" + name + "' not found");
            numbers.push_back(static_cast<std::uint16_t>(position + 1));
        }
        indexes.push_back(EncodeRestructureIndexDefinition(index, numbers));
    }
    RaiseNotSupportedYet("RestructureTable");
}

void TVELDORTable::DeleteIndex(const std::string&) { RaiseNotSupportedYet("DeleteIndex"); }
void TVELDORTable::DeleteAllIndexes() { RaiseNotSupportedYet("DeleteAllIndexes"); }
void TVELDORTable::EmptyTable() { RaiseNotSupportedYet("EmptyTable"); }

// The table's image copied into `stream` at its position.
void TVELDORTable::SaveToStream(platform::TStream& stream) {
    CheckBrowseMode();
    FlushBuffers();
    TVELDORTableStream image(*cursor_, msRead);
    image.SetPosition(0);
    const std::int64_t size = image.GetSize();
    if (size > 0) stream.CopyFrom(image, size);
    image.Finish();
}

// The rest of `stream` becomes the table, without range. The cursor is
// made again: what it cached of the old table is gone with it.
void TVELDORTable::LoadFromStream(platform::TStream& stream) {
    CheckBrowseMode();
    ResetCursorRange();
    {
        TVELDORTableStream image(*cursor_, msWrite);
        const std::int64_t size = stream.GetSize() - stream.GetPosition();
        if (size > 0) image.CopyFrom(stream, size);
        image.Finish();
    }
    ReplaceHandle();
    SelectIndex();
    First();
}

}  // namespace veldor::engine
