// TVELDORTable: whole-table operations. Each runs a cursor operation with
// the component's events connected to the cursor's callbacks; a cursor
// forgets its callbacks when it closes, so every call connects them again.
// Operations that replace or rename the table's files need the table closed
// and run on a cursor of their own; the others use the open cursor or a
// temporary one.
#include "engine/components/veldor_table.h"

#include "engine/components/component_messages.h"
#include "engine/components/veldor_field_mapping.h"
#include "engine/components/veldor_table_stream.h"
#include "engine/storage/data_table.h"

namespace veldor::engine {

namespace {

// A verification logs its start and its end and nothing else when it finds
// nothing wrong.
constexpr std::size_t kCleanVerificationLines = 2;

TTableStructure StructureOf(const TTableDefinition& definition) {
    TTableStructure structure;
    structure.blobBlockSize = definition.data.blobBlockSize;
    structure.fields = definition.data.fields;
    structure.indexes = definition.indexes;
    return structure;
}

TProgressCallback ProgressBridge(TVELDORTable& table, const TVELDORTable::TProgressEvent& event) {
    return [&table, &event](void*, std::int32_t current, std::uint16_t percent) {
        if (event) event(table, current, percent);
    };
}

TLogCallback LogBridge(TVELDORTable& table, const TVELDORTable::TLogEvent& event) {
    return [&table, &event](void*, const std::string& line) {
        if (event) event(table, line);
    };
}

}  // namespace

// Without an OnDataLost handler the cursor gets no data-lost callback, so a
// loss stops the work instead of being accepted unasked.
void TVELDORTable::ConnectEvents(TDataCursor& cursor) {
    cursor.SetRepairProgressCallback(this, ProgressBridge(*this, OnRepairProgress));
    cursor.SetIndexProgressCallback(this, ProgressBridge(*this, OnIndexProgress));
    cursor.SetCopyProgressCallback(this, ProgressBridge(*this, OnCopyProgress));
    cursor.SetOptimizeProgressCallback(this, ProgressBridge(*this, OnOptimizeProgress));
    cursor.SetRestructureProgressCallback(this, ProgressBridge(*this, OnRestructureProgress));
    cursor.SetRepairLogCallback(this, LogBridge(*this, OnRepairLog));
    cursor.SetUpgradeLogCallback(this, LogBridge(*this, OnUpgradeLog));
    cursor.SetUpgradeProgressCallback(this, [this](void*, const std::string& step, std::uint16_t percent) {
        if (OnUpgradeProgress) OnUpgradeProgress(*this, step, percent);
    });
    if (!OnDataLost) {
        cursor.SetDataLostCallback(nullptr, nullptr);
        return;
    }
    cursor.SetDataLostCallback(this, [this](void*, TDataLossCause cause, const std::string& info,
                                            bool& continueRestructure, bool& stopAsking) {
        OnDataLost(*this, cause, info, continueRestructure, stopAsking);
    });
}

void TVELDORTable::RunWithDatabase(const std::function<void()>& work) {
    const bool opened = Database() == nullptr;
    if (opened) OpenDatabase();
    try {
        work();
    } catch (...) {
        if (opened) CloseDatabase();
        throw;
    }
    if (opened) CloseDatabase();
}

// An exclusive cursor, not opened: the operation opens and closes it.
void TVELDORTable::RunOnClosedTable(const std::function<void(TDataCursor&)>& work) {
    CheckInactive();
    RunWithDatabase([&] {
        std::unique_ptr<TDataCursor> cursor = NewCursor(true, true);
        ConnectEvents(*cursor);
        work(*cursor);
    });
}

// The open cursor, or a temporary one on the closed table.
void TVELDORTable::RunOnCursor(bool exclusive, const std::function<void(TDataCursor&)>& work) {
    if (cursor_) {
        CheckBrowseMode();
        ConnectEvents(*cursor_);
        work(*cursor_);
        return;
    }
    RunWithDatabase([&] {
        std::unique_ptr<TDataCursor> cursor = GetTempCursor(exclusive);
        ConnectEvents(*cursor);
        work(*cursor);
        cursor->CloseCursor(true);
    });
}

void TVELDORTable::CreateTable() {
    CheckInactive();
    TTableStructure structure = StructureOf(BuildTableDefinition());
    RunOnClosedTable([&](TDataCursor& cursor) { cursor.CreateTable(structure, false); });
}

void TVELDORTable::DeleteTable() {
    RunOnClosedTable([](TDataCursor& cursor) { cursor.DeleteTable(); });
}

// The component follows the table to its new name.
void TVELDORTable::RenameTable(const std::string& newName) {
    RunOnClosedTable([&](TDataCursor& cursor) { cursor.RenameTable(newName); });
    tableName_ = newName;
}

void TVELDORTable::EmptyTable() {
    RunOnCursor(true, [](TDataCursor& cursor) { cursor.EmptyTable(); });
    if (GetActive()) First();
}

void TVELDORTable::CopyTable(const std::string& destination) {
    RunOnCursor(false, [&](TDataCursor& cursor) { cursor.CopyTable(destination, true); });
}

void TVELDORTable::OptimizeTable(const std::string& indexName) {
    RunOnClosedTable([&](TDataCursor& cursor) { cursor.OptimizeTable(indexName, true); });
}

void TVELDORTable::RepairTable() {
    RunOnClosedTable([](TDataCursor& cursor) { cursor.RepairTable(false, false); });
}

// True when the verification logged nothing between its start and its end.
bool TVELDORTable::VerifyTable() {
    std::size_t lines = 0;
    RunOnClosedTable([&](TDataCursor& cursor) {
        cursor.SetRepairLogCallback(this, [this, &lines](void*, const std::string& line) {
            ++lines;
            if (OnRepairLog) OnRepairLog(*this, line);
        });
        cursor.RepairTable(true, false);
    });
    return lines <= kCleanVerificationLines;
}

void TVELDORTable::UpgradeTable() {
    RunOnClosedTable([](TDataCursor& cursor) { cursor.UpgradeTable(); });
}

// Several engine types share a platform type (unsigned and 64-bit integers,
// BLOB subtypes): a kept field whose platform type did not change keeps its
// engine type, so an unchanged field is never converted.
TFieldDefinition TVELDORTable::EncodeKeptField(const TRestructureFieldDef& field) const {
    TFieldDefinition encoded = EncodeRestructureFieldDefinition(field);
    for (const TFieldDefinition& original : restructureOriginals_) {
        if (field.FieldNo == 0 || original.GetNumber() != field.FieldNo) continue;
        if (PlatformFieldType(original) != field.DataType) break;
        encoded.SetType(original.GetType());
        encoded.SetSubtype(original.GetSubtype());
        break;
    }
    return encoded;
}

// Field numbers of the index fields are positions in the new field list;
// kept fields carry their existing numbers, so their data moves over.
void TVELDORTable::RestructureTable(std::uint16_t languageId, std::uint16_t sortId, std::uint16_t userMajor,
                                    std::uint16_t userMinor, bool encrypted, const std::string& password,
                                    const std::string& description, std::uint32_t blobBlockSize,
                                    std::int32_t lastAutoIncValue) {
    CheckInactive();
    TTableStructure structure;
    structure.languageId = languageId;
    structure.sortId = sortId;
    structure.userMajorVersion = userMajor;
    structure.userMinorVersion = userMinor;
    structure.encrypted = encrypted;
    structure.password = password;
    structure.description = description;
    structure.blobBlockSize = blobBlockSize;
    structure.lastRecordId = lastAutoIncValue;
    for (std::size_t i = 0; i < RestructureFieldDefs().Count(); ++i)
        structure.fields.push_back(EncodeKeptField(restructureFields_.Items(i)));
    bool primary = false;
    for (std::size_t i = 0; i < RestructureIndexDefs().Count(); ++i) {
        const TRestructureIndexDef& index = restructureIndexes_.Items(i);
        std::vector<std::uint16_t> numbers;
        for (const std::string& name : platform::SplitFieldNames(index.Fields)) {
            const int position = restructureFields_.IndexOf(name);
            if (position < 0) throw platform::EDatabaseError("Field '" + name + "' not found");
            numbers.push_back(static_cast<std::uint16_t>(position + 1));
        }
        TIndexDefinition encoded = EncodeRestructureIndexDefinition(index, numbers);
        if (!(index.Options & platform::ixPrimary)) {
            structure.indexes.push_back(encoded);
            continue;
        }
        structure.indexes.insert(structure.indexes.begin(), encoded);
        primary = true;
    }
    // The first definition is the primary index's, empty when there is none.
    if (!primary) structure.indexes.insert(structure.indexes.begin(), TIndexDefinition());
    RunOnClosedTable([&](TDataCursor& cursor) { cursor.RestructureTable(structure, true); });
    restructureFieldsRead_ = restructureIndexesRead_ = false;
}

// Index fields by their names in the table.
void TVELDORTable::AddIndex(const std::string& name, const std::string& fields, platform::TIndexOptions options) {
    RunOnCursor(true, [&](TDataCursor& cursor) {
        std::vector<std::uint16_t> numbers;
        for (const std::string& field : platform::SplitFieldNames(fields))
            numbers.push_back(cursor.GetPhysicalFieldDefinitionByName(field).GetNumber());
        const TIndexDefinition definition = EncodeIndexDefinition(name, options, numbers);
        if (options & platform::ixPrimary) cursor.AddPrimaryIndex(definition);
        else cursor.AddSecondaryIndex(definition);
    });
    if (GetActive()) IndexesChanged();
}

void TVELDORTable::DeleteIndex(const std::string& name) {
    RunOnCursor(true, [&](TDataCursor& cursor) { cursor.DeleteIndex(name); });
    if (!GetActive()) return;
    if (SameComponentName(indexName_, name)) indexName_.clear();
    IndexesChanged();
}

void TVELDORTable::DeleteAllIndexes() {
    RunOnCursor(true, [](TDataCursor& cursor) { cursor.DeleteAllIndexes(); });
    if (!GetActive()) return;
    indexName_.clear();
    indexFieldNames_.clear();
    IndexesChanged();
}

// The open dataset takes the table's indexes again and reselects its own;
// without one named (or when no index has the named fields any more) it
// stays on the index the operation left the cursor on.
void TVELDORTable::IndexesChanged() {
    if (!storeDefs_) UpdateIndexDefs();
    try {
        if (!indexName_.empty() || !indexFieldNames_.empty()) {
            SwitchToIndex(indexName_, indexFieldNames_);
            First();
            return;
        }
    } catch (const platform::EDatabaseError&) {
        if (indexFieldNames_.empty()) throw;
        indexFieldNames_.clear();
    }
    cursor_->ResetRange();
    SwitchedIndex();
    First();
}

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
