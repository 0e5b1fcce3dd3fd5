// TVELDORTable: whole-table operations. The cursor operations that rebuild
// tables are not all there yet: those answer "not supported yet" from one
// place until they are.
#include "engine/components/veldor_table.h"

#include "engine/components/component_messages.h"
#include "engine/components/veldor_table_stream.h"
#include "engine/storage/data_table.h"

namespace veldor::engine {

namespace {

constexpr char kNotSupportedYet[] = "Table operation %s is not supported yet.";

[[noreturn]] void RaiseNotSupportedYet(const char* operation) {
    RaiseDatabaseError(kNotSupportedYet, operation);
}

}  // namespace

void TVELDORTable::CreateTable() { RaiseNotSupportedYet("CreateTable"); }
void TVELDORTable::DeleteTable() { RaiseNotSupportedYet("DeleteTable"); }
void TVELDORTable::RenameTable(const std::string&) { RaiseNotSupportedYet("RenameTable"); }
void TVELDORTable::CopyTable(const std::string&) { RaiseNotSupportedYet("CopyTable"); }
void TVELDORTable::OptimizeTable(const std::string&) { RaiseNotSupportedYet("OptimizeTable"); }
void TVELDORTable::RepairTable() { RaiseNotSupportedYet("RepairTable"); }
bool TVELDORTable::VerifyTable() { RaiseNotSupportedYet("VerifyTable"); }
void TVELDORTable::UpgradeTable() { RaiseNotSupportedYet("UpgradeTable"); }
void TVELDORTable::AddIndex(const std::string&, const std::string&, platform::TIndexOptions) {
    RaiseNotSupportedYet("AddIndex");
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

// The rest of `stream` becomes the table, without filters or range.
void TVELDORTable::LoadFromStream(platform::TStream& stream) {
    CheckBrowseMode();
    ResetCursorRange();
    {
        TVELDORTableStream image(*cursor_, msWrite);
        const std::int64_t size = stream.GetSize() - stream.GetPosition();
        if (size > 0) image.CopyFrom(stream, size);
        image.Finish();
    }
    RemakeFilters();
    First();
}

}  // namespace veldor::engine
